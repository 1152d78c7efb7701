/*
 * Pins the exact wording of the refusal texts and the number formats inside them. The comparisons
 * take whole strings, so a changed word or bracket has to be changed here too.
 */
#include "featurecore/NodeKinds.h"
#include "featurecore/Refusals.h"

#include <gtest/gtest.h>

using namespace FeatureCore;

TEST(Refusals, KindsInACallersWords)
{
    struct Case {
        char const* nodeType;
        char const* text;
    } const cases[] = {
        {"IntReg", "an integer feature (IntReg)"},
        {"StructReg", "an integer feature (StructReg)"},
        {"Converter", "a float feature (Converter)"},
        {"EnumEntry", "an enumeration (Enumeration)"},
        {"StringReg", "a string feature (StringReg)"},
        {"Command", "a command (Command)"},
        {"Port", "a port (Port)"},
        {"Unknown", "a node of no kind the engine computes"},
    };
    // Both steps are checked at once, type name to kind and kind to text: StructReg keeps its own
    // name in the brackets, while EnumEntry is reported as Enumeration.
    for (Case const& c : cases)
        EXPECT_EQ(kindText(nodeKindOf(c.nodeType)), c.text) << c.nodeType;
    // A number of a known family but outside the table still says its family.
    EXPECT_EQ(kindText(0x10000999u), "an integer feature");
    EXPECT_EQ(kindText(0xF0000001u), "a node of no kind the engine computes");

    EXPECT_EQ(wrongKindText("execute", "Width", kindIntReg),
              "execute: Width is an integer feature (IntReg), which this call does not read or write");
    EXPECT_EQ(notReadableText("getRegBuffer", "Lut"), "getRegBuffer: Lut cannot be read");
    EXPECT_EQ(notWritableText("setStringValue", "DeviceVendorName"),
              "setStringValue: DeviceVendorName cannot be written");
}

TEST(Refusals, ValuesOutsideTheirBounds)
{
    EXPECT_EQ(boundsRefusal("Width", std::int64_t(8), std::int64_t(16), std::int64_t(4096)),
              "value(8) of feature(Width) is outside its bounds [16, 4096]");
    // The bounds arrive as 4096 and 0 and are printed lowest first.
    EXPECT_EQ(boundsRefusal("Width", std::int64_t(-1), std::int64_t(4096), std::int64_t(0)),
              "value(-1) of feature(Width) is outside its bounds [0, 4096]");
    // An empty text means accepted, and a value equal to a bound is accepted.
    EXPECT_EQ(boundsRefusal("Width", std::int64_t(16), std::int64_t(16), std::int64_t(4096)), "");
    // Large floats are written out in digits, without an exponent.
    EXPECT_EQ(boundsRefusal("ExposureTime", 1e9, 10.0, 1e6),
              "value(1000000000) of feature(ExposureTime) is outside its bounds [10, 1000000]");
    EXPECT_EQ(boundsRefusal("Gain", 0.5, 0.5, 0.5), "");
}

TEST(Refusals, ValuesAsWholeTexts)
{
    EXPECT_EQ(fixedText(2.5, 5), "2.50000");
    EXPECT_EQ(fixedText(-0.125, 6), "-0.125000");
    // 1e300 has 301 digits before the point and no decimals are asked for, so a text cut to a
    // shorter buffer fails here.
    EXPECT_EQ(fixedText(1e300, 0).size(), 301u);
}
