// Registration of the Camera Link factories under the class id "Clkit":
// system, interface and device only, since Camera Link has no stream here.

#include "ClkitExport.h"
#include "clkit/CLDevice.h"
#include "clkit/CLInterface.h"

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

extern "C" CLKIT_API void initClkitComponentLibrary()
{
    using namespace Corvane::VQGenTL;
    registerOnce<CCLSystem::CFactory>(1);
    registerOnce<CCLInterface::CFactory>(2);
    registerOnce<CCLDevice::CFactory>(4);
}
