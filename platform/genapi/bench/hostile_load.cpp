// Hostile descriptions against a node map (hostile_descriptions.h): each
// loaded, or refused, and every node's access mode and value read.
//   genapi_hostile_load chain|ring|wide
// It reports and never fails on what it measures.
#include "GenApi/GenApi.h"
#include "hostile_descriptions.h"

#include <exception>

int main(int argc, char** argv)
{
    const char* kind = argc > 1 ? argv[1] : "chain";
    const std::string xml = HostileDescriptions::Text(kind);
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = "loaded";
    std::size_t listed = 0;
    try {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(xml.c_str());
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
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + std::string(e.what()).substr(0, 60);
    }
    HostileDescriptions::Report("node map", kind, xml.size(), outcome, listed, start);
    return 0;
}
