/*
 * Carries out the 64-bit seek and the file status query of the default storage device with the
 * Windows run-time calls.
 */
#include "DefaultStorDevPlatform.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace Corvane {
namespace Netkit {
namespace Detail {

int seekStream(std::FILE* stream, Vedov::Int64 offset, int origin)
{
    return _fseeki64(stream, static_cast<__int64>(offset), origin);
}

bool statPath(char const* path, NFile_Info& info)
{
    struct _stat64 st;
    if (::_stat64(path, &st) != 0)
        return false;
    // In the Windows run-time library st_ctime is the creation time, not the time of the last
    // status change as on POSIX systems.
    info.creationTime = static_cast<Vedov::Int64>(st.st_ctime);
    info.accessTime = static_cast<Vedov::Int64>(st.st_atime);
    info.modificationTime = static_cast<Vedov::Int64>(st.st_mtime);
    info.size = static_cast<Vedov::Int64>(st.st_size);
    return true;
}

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
