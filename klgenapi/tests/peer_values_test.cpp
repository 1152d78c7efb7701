// The description an outside GigE Vision camera simulator serves: every node
// gets its value object, every formula parses, every enumeration lists its
// entries. platform/genapi/tests/peer_description.sh fetches the description
// and runs this; run alone, it is skipped.
#include "klgenapi/GenFormula.h"
#include "infrakit/tests/log_lines.h"
#include "value_fixtures.h"

#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace KLGenApi;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;

TEST(PeerDescription, EveryNodeGetsItsValueObject)
{
    char const* xml = std::getenv("GENAPI_PEER_XML");
    if (!xml)
        GTEST_SKIP() << "GENAPI_PEER_XML names the description peer_description.sh fetches";

    GenApi::CNodeMapRef map("Device");
    map._LoadXMLFromFile(xml);
    GenApi::node_vector nodes;
    map._GetNodes(nodes);
    ASSERT_FALSE(nodes.empty());

    ValueTest::Camera camera;
    LogLines log;
    int formulas = 0, enumerations = 0;
    for (GenApi::INode* node : nodes) {
        GenIVoz::gcstring type, attribute;
        node->GetProperty("NodeType", type, attribute);
        std::string const name = node->GetName(false).str();
        setLastError(0);
        IGenValue* value = IGenValue::createGenValue(node, &camera.protocol);
        if (type == "Port") {
            EXPECT_EQ(value, nullptr) << name;
            continue;
        }
        ASSERT_NE(value, nullptr) << name << " " << type.c_str();
        EXPECT_EQ(getLastError(), 0) << name;

        for (char const* element : {"Formula", "FormulaFrom", "FormulaTo"}) {
            std::string text;
            if (!value->getPropertyAsString(element, text))
                continue;
            ExprHandle expr = exprCreate(decodeEntities(text).c_str());
            exprEvalDouble(expr);
            // Variables are unset here, so a division may divide by zero.
            EXPECT_TRUE(exprState(expr) == exprOk || exprState(expr) == exprDivideByZero) << name << ": " << text;
            exprDestroy(expr);
            ++formulas;
        }
        if (value->getCategory() == categoryEnum && type == "Enumeration") {
            std::vector<SEnumEntry> entries;
            EXPECT_TRUE(value->getEnumEntry(entries)) << name;
            EXPECT_FALSE(entries.empty()) << name;
            ++enumerations;
        }
        // Reading every value against a camera of zero registers must not trip.
        value->isReadable();
        value->isWriteable();
        int64 i;
        double f;
        std::string s;
        switch (value->getCategory()) {
        case categoryInt: value->getIntValue(i); break;
        case categoryFloat: value->getFloatValue(f); break;
        case categoryString: value->getStringValue(s); break;
        case categoryBool: value->getIntValue(i); break;
        default: break;
        }
    }
    EXPECT_GT(formulas, 0);
    EXPECT_GT(enumerations, 0);
}
