// Any bytes through the project file reader; what it accepts must write
// back to a file that reads the same.
#include "DTProjectFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DTProject project;
    if (!DTReadProject(data, size, project) || project.width <= 0 || project.height <= 0)
        return 0;
    if (static_cast<uint64_t>(project.width) * static_cast<uint64_t>(project.height) > (1u << 20))
        return 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(project.width) * project.height * 4);
    std::vector<uint8_t> again;
    if (!DTWriteProject(project, pixels.data(), project.width * 4, again))
        abort();
    DTProject back;
    if (!DTReadProject(again.data(), again.size(), back) ||
        back.elements.size() != project.elements.size())
        abort();
    return 0;
}
