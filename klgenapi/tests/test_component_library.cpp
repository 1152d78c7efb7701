// A component library for the named-component loader's test. Its creator
// makes no object of its own: the test hands it, as the description's
// address text, the hexadecimal address of a function in the test program
// that makes one, so that the object lives in the program's own framework.

#include "klgenapi/Component/GenComponent.h"

#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#define KLG_COMPONENT_EXPORT extern "C" __declspec(dllexport)
#else
#define KLG_COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

typedef Corvane::Component::IUnknown* (*MakeObject)();

KLG_COMPONENT_EXPORT Corvane::Component::IUnknown* KLG_CREATOR_NAME(void const* argument)
{
    auto const* description = static_cast<Corvane::Component::ServerInfo const*>(argument);
    if (!description || !description->address)
        return nullptr;
    std::uintptr_t const address = std::strtoull(description->address, nullptr, 16);
    return address ? reinterpret_cast<MakeObject>(address)() : nullptr;
}
