// Hostile descriptions against a node map (hostile_descriptions.h): each
// loaded, or refused, and every node's access mode and value read.
//   genapi_hostile_load chain|ring|wide
// It reports and never fails on what it measures.
#include "GenApi/GenApi.h"
#include "hostile_descriptions.h"

int main(int argc, char** argv)
{
    return HostileDescriptions::Measure("node map", argc, argv, [](GenApi::CNodeMapRef& map, const char*) {
        std::size_t listed = 0;
        GenApi::node_vector nodes;
        map._GetNodes(nodes);
        for (GenApi::INode* node : nodes) {
            GenApi::CIntegerPtr integer(node);
            const GenApi::EAccessMode mode = node->GetAccessMode();
            if (integer.IsValid() && (mode == GenApi::RO || mode == GenApi::RW)) {
                integer->GetValue();
                ++listed;
            }
        }
        return listed;
    });
}
