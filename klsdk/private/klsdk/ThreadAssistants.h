#pragma once

// The register assistants of the calling thread, ended with it.

#include "klsdk/ParameterNode.h"

#include <memory>
#include <vector>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

// One for no camera, one for each camera asked for.
struct ThreadAssistants {
    struct Entry {
        CInternalCamera const* camera;
        std::unique_ptr<CInternalAssistant> assistant;
    };
    CInternalAssistant none{Memory::TSharedPtr<CInternalCamera>()};
    std::vector<Entry> entries;
};

ThreadAssistants& threadAssistants();

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
