/*
 * Registers one factory for each GigE transport layer type under its interface name and arranges
 * for the cleanup at exit. The system object is made on first request and shared by later ones.
 * Exit handlers run in reverse order, so a system created after the registration is deleted before
 * the factories are unregistered.
 */
#include "klgenapi/GigEFactories.h"

#include "klgenapi/GigEDevice.h"
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEStream.h"
#include "klgenapi/GigEInterface.h"

#include <cstdlib>
#include <mutex>

namespace Corvane {
namespace VQGenTL {

namespace {

CGigeSystem* g_system = nullptr;

void destroySystem()
{
    delete g_system;
    g_system = nullptr;
}

// An exit handler takes no arguments, so the factory and its name are kept in statics, one pair
// for each factory type.
template <class Factory>
struct Registration {
    static Factory*& factory()
    {
        static Factory* instance = nullptr;
        return instance;
    }
    static char const*& iid()
    {
        static char const* id = nullptr;
        return id;
    }
    static void unregister()
    {
        if (factory()) {
            factory()->unregisterFactory(iid());
            delete factory();
            factory() = nullptr;
        }
    }
    static void registerOnce(bool& flag, char const* interfaceId)
    {
        if (flag)
            return;
        flag = true;
        // Only the pointer is kept and unregister reads it at exit, so the name must live that
        // long, as a string literal does.
        iid() = interfaceId;
        factory() = new Factory;
        factory()->registerFactory(interfaceId);
        std::atexit(&Registration::unregister);
    }
};

bool g_systemRegistered = false;
bool g_interfaceRegistered = false;
bool g_deviceRegistered = false;
bool g_streamRegistered = false;
bool g_frameBufferRegistered = false;

}  // namespace

ITLSystem* CGigeSystem::CFactory::create()
{
    static std::once_flag made;
    // Simultaneous first calls still make one system. Callers share it and must not delete it, as
    // destroySystem does so at exit.
    std::call_once(made, [] {
        g_system = new CGigeSystem;
        std::atexit(&destroySystem);
    });
    return g_system;
}

void registerGevkitFactories()
{
    Registration<CGigeSystem::CFactory>::registerOnce(g_systemRegistered, "VQGenTL::System");
    Registration<CGigeInterface::CFactory>::registerOnce(g_interfaceRegistered, "VQGenTL::Interface");
    Registration<CGigeDevice::CFactory>::registerOnce(g_deviceRegistered, "VQGenTL::Device");
    Registration<CGigeStream::CFactory>::registerOnce(g_streamRegistered, "VQGenTL::Stream");
    Registration<CGigeFrameBuffer::CFactory>::registerOnce(g_frameBufferRegistered, "VQGenTL::FrameBuffer");
}

}  // namespace VQGenTL
}  // namespace Corvane
