#include "peak_memory.h"

#include <fstream>
#include <string>

int64_t PeakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

void ResetPeakMemory()
{
    // Writing 5 sets the peak back to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}
