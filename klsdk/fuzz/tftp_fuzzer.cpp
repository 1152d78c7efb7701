// Datagrams as the cameras could send them, to one long-lived upgrader: as
// requests from the server socket and as acknowledgements, errors and anything
// else on its data socket, from its camera or from another port. The blocks go
// to a socket of this program on the loopback address only.
#include "klsdk/CameraUpgrader.h"

#include "Netkit/Sock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

using namespace Corvane::GenIVoz;
using namespace Corvane::Netkit;

namespace {

struct World {
    CSockDgram camera;
    CSockAddrIPv4 cameraAddr;
    std::string dir;
    std::unique_ptr<CCameraUpgrader> upgrader;
    World()
    {
        CSockAddrIPv4 local("127.0.0.1", 0);
        if (camera.Open(&local) != 0 || camera.GetLocalAddr(&cameraAddr) != 0)
            std::abort();
        dir = "/tmp/klsdk_tftp_fuzz_" + std::to_string(getpid());
        std::system(("mkdir -p " + dir).c_str());
        if (std::FILE* f = std::fopen((dir + "/voz.bin").c_str(), "wb")) {
            std::string bytes(1300, 'v');
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        fresh();
    }
    void fresh()
    {
        upgrader.reset(new CCameraUpgrader("127.0.0.1", "127.0.0.1"));
        upgrader->setUpgradeFile(dir.c_str());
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    if (size < 1)
        return 0;
    unsigned const how = data[0];
    char const* datagram = reinterpret_cast<char const*>(data + 1);
    unsigned const length = static_cast<unsigned>(size - 1);
    unsigned short const port = world.cameraAddr.GetPort();
    if (how & 1)
        world.upgrader->onFileRequest(datagram, length, port);
    else
        world.upgrader->onDataPacket(datagram, length, (how & 2) ? "127.0.0.1" : "127.0.0.2",
                                     (how & 4) ? port : static_cast<unsigned short>(port + 1));
    world.drain();
    if (world.upgrader->log().size() > (1u << 16))
        world.fresh();
    return 0;
}
