// Feeds arbitrary bytes to the description loader, as a plain description or
// (GENAPI_FUZZ_ZIP) as a zip archive, and asks every node that loads every
// question the engines ask. Failures must be GenIVoz exceptions; nothing may
// crash, leak or read past its buffers.
#include "Description.h"
#include "GCBase/GCException.h"
#include "GenApi/Pointer.h"
#include "NodeMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace GenApi;

namespace {

void Walk(CNodeMap& map)
{
    node_vector nodes;
    map.GetNodes(nodes);
    for (INode* node : nodes) {
        if (map.GetNode(node->GetName()) != node)
            std::abort();
        gcstring_vector names;
        node->GetPropertyNames(names);
        for (const gcstring& name : names) {
            gcstring value, attribute;
            if (!node->GetProperty(name, value, attribute))
                std::abort();
        }
        node_vector links;
        node->GetChildren(links);
        node->GetParents(links);
        value_vector features;
        CPointer<ISelector> selector(node);
        selector->GetSelectedFeatures(features);
        selector->GetSelectingFeatures(features);
        (void)node->GetAccessMode();
        (void)node->GetCachingMode();
        (void)node->GetVisibility();
        (void)node->GetNameSpace();
        (void)node->IsFeature();
        try {
            if (CPointer<IInteger> integer = node)
                (void)integer->GetValue();
            if (CPointer<IEnumeration> enumeration = node)
                enumeration->GetEntries(links);
            if (CPointer<IEnumEntry> entry = node)
                (void)entry->GetValue();
        } catch (const GenIVoz::GenericException&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const char* bytes = reinterpret_cast<const char*>(data);
#if defined(GENAPI_FUZZ_ZIP)
        std::string text = Detail::ExtractDescriptionFromZip(bytes, size, "fuzz.zip");
#else
        std::string text(bytes, size);
#endif
        CNodeMap map("Device", Detail::ParseDescription(text.data(), text.size(), "fuzz.xml"));
        Walk(map);
    } catch (const GenIVoz::GenericException&) {
    }
    return 0;
}
