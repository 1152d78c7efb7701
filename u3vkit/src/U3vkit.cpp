// Registration of the USB3 Vision factories under the class id "U3vkit".

#include "u3vkit/U3VDevice.h"
#include "u3vkit/U3VInterface.h"
#include "u3vkit/U3VStream.h"

namespace Corvane {
namespace VQGenTL {
namespace {

unsigned int g_registered = 0;

// Each factory is a function-local static: built on the first call,
// destroyed (and so unregistered) when the library is unloaded.
template <class Factory>
void registerOnce(unsigned int bit)
{
    if (g_registered & bit)
        return;
    g_registered |= bit;
    static Factory factory;
    (void)factory;
}

}  // namespace
}  // namespace VQGenTL
}  // namespace Corvane

extern "C" void initU3vkitComponentLibrary()
{
    using namespace Corvane::VQGenTL;
    registerOnce<CU3VSystem::CFactory>(1);
    registerOnce<CU3VInterface::CFactory>(2);
    registerOnce<CU3VDevice::CFactory>(4);
    registerOnce<CU3VStream::CFactory>(8);
    registerOnce<CU3VFrameBuffer::CFactory>(16);
}
