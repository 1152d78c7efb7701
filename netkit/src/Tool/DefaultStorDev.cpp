/*
 * Gives stored media a device on top of a C stdio stream. Open must succeed before Write, Read or
 * Seek do any work; until then they return -1. Stat goes by the path that Open remembered, not by
 * the stream. Close ends the object itself, and the destructor then closes the stream.
 */
#include "Netkit/DefaultStorDev.h"

#include "DefaultStorDevPlatform.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"

#include <cerrno>
#include <cstring>

#define STORDEV_LOG(function, format, ...)                                                                             \
    ::Corvane::Vedov::logFilter(2, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] tid:%d, " format,      \
                                __FILE__, __LINE__, ::Corvane::Vedov::CThread::getCurrentThreadID(), ##__VA_ARGS__)

namespace Corvane {
namespace Netkit {

CDefaultStorDev::CDefaultStorDev() : m_stream(nullptr) { std::memset(m_path, 0, sizeof m_path); }

CDefaultStorDev::~CDefaultStorDev()
{
    if (m_stream != nullptr)
        std::fclose(m_stream);
}

int CDefaultStorDev::Open(char const* path, char const* mode)
{
    // One object serves one stream: a second Open while the first is still held fails like a null
    // argument.
    if (path == nullptr || mode == nullptr || m_stream != nullptr) {
        STORDEV_LOG("Corvane::Netkit::CDefaultStorDev::Open", "open file failed! %s\n", std::strerror(EINVAL));
        return -1;
    }
    std::strncpy(m_path, path, sizeof m_path - 1);
    // strncpy writes no terminator when the path fills the buffer.
    m_path[sizeof m_path - 1] = '\0';
    // After a failed fopen m_stream stays null, so Open may be called again.
    m_stream = std::fopen(path, mode);
    if (m_stream == nullptr) {
        STORDEV_LOG("Corvane::Netkit::CDefaultStorDev::Open", "open file failed! %s\n", std::strerror(errno));
        return -1;
    }
    return 0;
}

// The object must come from new, and nothing may touch it after this call.
void CDefaultStorDev::Close() { delete this; }

int CDefaultStorDev::Write(char const* buf, unsigned int len)
{
    if (m_stream == nullptr)
        return -1;
    return static_cast<int>(std::fwrite(buf, 1, len, m_stream));
}

int CDefaultStorDev::Read(char* buf, unsigned int len)
{
    if (m_stream == nullptr)
        return -1;
    // A short count is no error here; at the end of the file the result is 0.
    return static_cast<int>(std::fread(buf, 1, len, m_stream));
}

int CDefaultStorDev::Seek(Vedov::Int64 offset, int whence)
{
    if (m_stream == nullptr || (whence != 0 && whence != 1))
        return -1;
    // The whole 64-bit offset: a 32-bit long would wrap past 2 GiB.
    return Detail::seekStream(m_stream, offset, whence == 0 ? SEEK_SET : SEEK_CUR);
}

int CDefaultStorDev::Stat(NFile_Info* info)
{
    if (info == nullptr)
        return -1;
    // Filled on the side, so the caller's record is untouched on failure.
    NFile_Info status = {};
    if (!Detail::statPath(m_path, status)) {
        STORDEV_LOG("Corvane::Netkit::CDefaultStorDev::Stat", "get fstat failed! %s\n", std::strerror(errno));
        return -1;
    }
    status.attribute = 0;
    std::memcpy(status.name, m_path, sizeof status.name);
    *info = status;
    return 0;
}

}  // namespace Netkit
}  // namespace Corvane
