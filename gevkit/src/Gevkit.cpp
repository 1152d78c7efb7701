// Registration of the GigE Vision factories under the class id "Gevkit".

#include "gevkit/GigEDevice.h"
#include "gevkit/GigEInterface.h"
#include "gevkit/GigEStream.h"

#include "GenTL/Config.h"

#include <cstdlib>
#include <new>

namespace Corvane {
namespace VQGenTL {

CGigeStream::CFactory::CFactory() { registerFactory(ITLStream::interfaceId()); }
CGigeStream::CFactory::~CFactory() { unregisterFactory(ITLStream::interfaceId()); }
char const* CGigeStream::CFactory::getClassID() { return gevkitClassId(); }
ITLStream* CGigeStream::CFactory::create(unsigned short channel) { return new (std::nothrow) CGigeStream(channel); }
Vedov::CVersion CGigeStream::getVersion() { return Vedov::CVersion("GevkitStream", 0, 0, 1, "", "Mar 30 2016"); }

CGigeFrameBuffer::CFactory::CFactory() { registerFactory(ITLFrameBuffer::interfaceId()); }
CGigeFrameBuffer::CFactory::~CFactory() { unregisterFactory(ITLFrameBuffer::interfaceId()); }
char const* CGigeFrameBuffer::CFactory::getClassID() { return gevkitClassId(); }
ITLFrameBuffer* CGigeFrameBuffer::CFactory::create(Component::TComPtr<ITLInterface> const& owner)
{
    return new (std::nothrow) CGigeFrameBuffer(owner);
}
Vedov::CVersion CGigeFrameBuffer::getVersion() { return Vedov::CVersion("GevkitStream", 0, 0, 1, "", "Mar 30 2016"); }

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

extern "C" GENTL_API void initGevkitComponentLibrary()
{
    using namespace Corvane::VQGenTL;
    registerOnce<CGigeSystem::CFactory>(1);
    registerOnce<CGigeInterface::CFactory>(2);
    registerOnce<CGigeDevice::CFactory>(4);
    registerOnce<CGigeStream::CFactory>(8);
    registerOnce<CGigeFrameBuffer::CFactory>(16);
}
