#pragma once

// The reference record behind every component object.

#include "klgenapi/Component/GenComponent.h"

#include <atomic>
#include <string>

namespace Corvane {
namespace Component {
namespace Detail {

struct UnknownInternal {
    std::atomic<int> count{1};
    // 1 once the object has been handed out as an instance.
    std::atomic<int> instance{0};
    unsigned char registered = 0;
    std::string name;
    CObjectTable* table = nullptr;

    static UnknownInternal& of(IUnknown* object) { return *object->m_internal; }
};

// Registers the framework's error texts once per process.
void registerComponentErrorTexts();

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
