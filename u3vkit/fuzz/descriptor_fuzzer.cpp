// The configuration-descriptor walk and the string descriptors, fed with
// what a USB device may answer.

#include "u3vkit/U3VInterface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace Corvane::VQGenTL;
    CU3VDescriptorWalk::SResult r = CU3VDescriptorWalk::walk(data, size);
    if (r.haveDeviceInfo) {
        u3vVersionText(r.genCP);
        u3vVersionText(r.u3v);
    }
    std::string text;
    u3vStringDescriptor(std::vector<std::uint8_t>(data, data + size), text);
    return 0;
}
