// Any bytes through the project file reader; what it accepts must write
// back to a file that reads the same, field by field.
#include "measure/elements/DTProjectFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Floats compared bit for bit: the writer must store exactly what it read.
bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An absent string differs from a present but empty one.
bool SameString(const DTProjectString& a, const DTProjectString& b)
{
    return a.present == b.present && a.text == b.text;
}

bool SameElement(const DTProjectElement& a, const DTProjectElement& b)
{
    if (a.kind != b.kind || a.unit != b.unit || a.name != b.name || a.fill != b.fill || a.lineCap != b.lineCap ||
        a.penWeight != b.penWeight || a.color != b.color || a.textSize != b.textSize || a.textColor != b.textColor ||
        a.labelX != b.labelX || a.labelY != b.labelY || a.points.size() != b.points.size())
        return false;
    // The point counts were found equal above, so i is in range for both lists.
    for (size_t i = 0; i < a.points.size(); ++i)
        if (!SameFloat(a.points[i].x, b.points[i].x) || !SameFloat(a.points[i].y, b.points[i].y))
            return false;
    return SameString(a.font, b.font) && SameString(a.file, b.file) && SameString(a.text, b.text) &&
           SameFloat(a.scaleX, b.scaleX) && SameFloat(a.scaleY, b.scaleY);
}

bool SameProject(const DTProject& a, const DTProject& b)
{
    if (a.width != b.width || a.height != b.height || !SameDouble(a.scale, b.scale) ||
        !SameDouble(a.magnification, b.magnification) || a.elements.size() != b.elements.size())
        return false;
    for (size_t i = 0; i < a.elements.size(); ++i)
        if (!SameElement(a.elements[i], b.elements[i]))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DTProject project;
    // Refused input is a normal outcome, not a failure. Dimensions below 1 have to go before the
    // casts below, which would turn a negative one into a huge unsigned number.
    if (!DTReadProject(data, size, project) || project.width <= 0 || project.height <= 0)
        return 0;
    // Caps the picture at 2^20 pixels, a 4 MiB buffer; 1024 x 1024 still passes. The product is
    // taken in 64 bits because 65536 x 65536 would wrap to 0 in 32.
    if (static_cast<uint64_t>(project.width) * static_cast<uint64_t>(project.height) > (1u << 20))
        return 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(project.width) * project.height * 4);
    std::vector<uint8_t> again;
    // The writer must take whatever the reader accepted; abort makes the fuzzer report the input.
    // The blank pixels only satisfy the writer and are not compared afterwards.
    if (!DTWriteProject(project, pixels.data(), project.width * 4, again))
        abort();
    DTProject back;
    if (!DTReadProject(again.data(), again.size(), back) || !SameProject(project, back))
        abort();
    return 0;
}
