// Datagrams a camera (or anyone on its network) sends to the upgrade: read
// requests as the server hands them over, and acknowledgements, errors and
// anything else on the transfer's socket, from the camera's port or another.
//
// The input is a run of records: a kind byte (its low two bits: 0 request,
// 1 from the camera's port, 2 from another port), a length byte, then that
// many bytes of datagram.

#include "klsdk/CameraUpgrader.h"

#include "Netkit/NetThread.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace Corvane::GenIVoz;
using namespace Corvane::Netkit;

namespace {

struct Setting {
    std::string dir;
    CSockDgram camera;  // takes the blocks, so that no port-unreachable comes back
    unsigned short port = 0;

    Setting()
    {
        CNetThread::CreateThreadPool(2, false);
        char pattern[] = "/tmp/upgrade_fuzz_XXXXXX";
        char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        std::string bytes;
        for (int i = 0; i < 1500; ++i)
            bytes += static_cast<char>(i * 7);
        std::ofstream(dir + "/voz.bin", std::ios::binary) << bytes;
        CSockAddrIPv4 local("127.0.0.1", 0);
        camera.Open(&local);
        CSockAddrIPv4 bound;
        camera.GetLocalAddr(&bound);
        port = bound.GetPort();
    }
    void drain()
    {
        char buf[2048];
        CSockAddrIPv4 from;
        while (camera.Recv(buf, sizeof buf, &from) > 0) {
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Setting setting;
    CCameraUpgrader upgrader("127.0.0.1", "127.0.0.1");
    upgrader.setUpgradeFile(setting.dir.c_str());
    std::size_t at = 0;
    while (at + 2 <= size) {
        unsigned const kind = data[at] & 3;
        std::size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        std::string const datagram(reinterpret_cast<char const*>(data + at), length);
        at += length;
        unsigned const n = static_cast<unsigned>(datagram.size());
        if (kind == 0)
            upgrader.onFileRequest(datagram.data(), n, setting.port);
        else
            upgrader.onDataPacket(datagram.data(), n, "127.0.0.1",
                                  kind == 1 ? setting.port : static_cast<unsigned short>(setting.port + 1));
    }
    setting.drain();
    return 0;
}
