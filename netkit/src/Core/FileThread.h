#pragma once

// The file threads "Netkit::FileThread": they run the disk passes of the
// asynchronous files and deliver the messages sent with NotifyIO, so that
// no pool thread waits on a disk.

#include "Vedov/Config.h"

namespace Corvane {
namespace Netkit {

class CNFile;

class CFileThread {
public:
    enum Kind { kWrite = 0, kRead = 1, kClose = 3, kMessage = 4 };

    // Two threads per processor.
    static void Start(unsigned int processors);
    static void Stop();
    // Queues an event for a file (null for a message); dropped when no file
    // thread runs. A write event's flag is also the pass's notify argument;
    // an event whose pass returns 0 runs again when its flag is 1. Returns 0.
    static int Post(CNFile* file, int kind, Vedov::Int64 flag);
    static bool IsRunning();

private:
    CFileThread() = delete;
};

}  // namespace Netkit
}  // namespace Corvane
