// A description served by an outside GigE Vision camera simulator, checked
// against an outside XML reader: for every node element name, the number of
// elements that xmllint counts equals the number of nodes of that NodeType.
// peer_description.sh fetches the description and the counts; run alone,
// this test is skipped.
#include "genapi_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

using namespace GenApi;

namespace {

TEST(PeerDescription, NodeCountsMatchAnOutsideReader)
{
    const char* xml = std::getenv("GENAPI_PEER_XML");
    const char* counts = std::getenv("GENAPI_PEER_COUNTS");
    if (!xml || !counts)
        GTEST_SKIP() << "GENAPI_PEER_XML and GENAPI_PEER_COUNTS name the files peer_description.sh makes";

    std::map<std::string, long> expected;
    std::ifstream in(counts);
    std::string kind;
    long count;
    while (in >> kind >> count)
        expected[kind] = count;
    ASSERT_FALSE(expected.empty()) << counts;

    CNodeMapRef map("Device");
    map._LoadXMLFromFile(xml);
    node_vector nodes;
    map._GetNodes(nodes);
    std::map<std::string, long> got;
    for (INode* node : nodes) {
        GenIVoz::gcstring type, attribute;
        ASSERT_TRUE(node->GetProperty("NodeType", type, attribute));
        ++got[type.c_str()];
    }
    long total = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(got[e.first], e.second) << e.first;
        total += e.second;
    }
    // Every kind the map found was counted by the outside reader too.
    for (const auto& g : got)
        EXPECT_EQ(expected.count(g.first), 1u) << "NodeType " << g.first << " not counted";
    EXPECT_EQ(static_cast<long>(nodes.size()), total);

    // The same description zipped loads to the same node map.
    if (const char* zipped = std::getenv("GENAPI_PEER_ZIP")) {
        CNodeMapRef fromZip("Device");
        fromZip._LoadXMLFromZIPFile(zipped);
        EXPECT_EQ(GenApiTest::Dump(fromZip), GenApiTest::Dump(map));
    }
}

}  // namespace
