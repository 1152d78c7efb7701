/*
 * Gives a peak of 0, and resetting it does nothing.
 */
#include "peak_memory.h"

int64_t PeakMemoryBytes() { return 0; }
void ResetPeakMemory() {}
