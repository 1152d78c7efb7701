#pragma once

#include <cstdint>

// Peak resident memory of the process in bytes, and a way to start measuring
// it afresh; 0 where the system does not tell.
int64_t PeakMemoryBytes();
void ResetPeakMemory();
