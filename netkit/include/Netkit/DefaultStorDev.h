#pragma once

// The storage device over the run-time library's buffered streams; a
// CNFile uses it when its caller names no device. Offsets and sizes are
// 64-bit on every platform.

#include "Netkit/NFile.h"

#include <cstdio>

namespace Corvane {
namespace Netkit {

class CDefaultStorDev : public CNStorDev_IF {
public:
    CDefaultStorDev();
    ~CDefaultStorDev() override;

    int Open(char const* path, char const* mode) override;
    // Deletes the device.
    void Close() override;
    int Write(char const* buf, unsigned int len) override;
    int Read(char* buf, unsigned int len) override;
    int Seek(Vedov::Int64 offset, int whence) override;
    int Stat(NFile_Info* info) override;

private:
    std::FILE* m_stream;
    char m_path[256];
};

}  // namespace Netkit
}  // namespace Corvane
