// The receive path on Linux: the stream receiver both stacks share (a poll
// over the channel's socket and a wake-up pipe, or a packet ring where the
// process may open one).

#include "klgenapi/GigEStream.h"
#include "gigecore/StreamReceiver.h"

namespace Corvane {
namespace VQGenTL {
namespace Detail {

struct ReceivePath {
    GigeCore::StreamReceiver receiver;
};

ReceivePath* receivePathCreate()
{
    ReceivePath* const path = new ReceivePath;
    path->receiver.open();
    return path;
}

bool receivePathAttach(ReceivePath* path, int socket, unsigned int cameraIp)
{
    path->receiver.attach(socket, cameraIp, kSocketBufferBytes);
    return true;
}

int receivePathBatch(ReceivePath* path, unsigned int length, SDatagram* datagrams, unsigned int count)
{
    return path ? path->receiver.receive(path->receiver.socket(), length, datagrams, count) : -1;
}

void receivePathWake(ReceivePath* path) { path->receiver.wake(); }

void receivePathDestroy(ReceivePath* path) { delete path; }

Vedov::UInt64 receivePathDrops(ReceivePath const* path) { return path->receiver.hostDrops(); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
