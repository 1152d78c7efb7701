#pragma once

// The receiver threads as the reactor sees them: made when it starts, freed
// when its last pool goes.

namespace Corvane {
namespace Netkit {
namespace Detail {

// Two sets of processors threads each (general and write); no thread runs
// until a receiver joins it.
void SetUpRecvThreads(unsigned int processors, int priority, int policy, int stackSize);
// Stops the threads and releases the receivers still listed.
void TearDownRecvThreads();
// Receive period of the general threads in microseconds (20000 at load);
// sets made later tick with it, and passive receivers pace by it at once.
void SetRecvPeriod(int microseconds);
int RecvPeriod();

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
