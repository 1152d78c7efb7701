#pragma once

// Parameters that both SDKs must answer alike through their public
// parameter classes: writes checked against the description's bounds, values
// as text (each SDK in its own style for floats and booleans), the children
// of a category and the commands. Each SDK's tests run the tables over a
// connected camera whose register at kFailingAddress answers no access.

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ParameterCases {

unsigned int const kFailingAddress = 0x4000;

// The node elements of the description, the category "Root" among them.
inline std::string nodes()
{
    return "<Category Name=\"Root\"><pFeature>Zeta</pFeature><pFeature>Width</pFeature><pFeature>Alpha</pFeature>"
           "<pFeature>Zeta</pFeature><pFeature>Gamma</pFeature><pFeature>Mode</pFeature><pFeature>Kind</pFeature>"
           "<pFeature>Flag</pFeature><pFeature>Reset</pFeature><pFeature>DeviceReset</pFeature>"
           "<pFeature>Broken</pFeature></Category>\n"
           "<Integer Name=\"Zeta\"><Value>1</Value></Integer>\n"
           "<Integer Name=\"Alpha\"><Value>2</Value></Integer>\n"
           "<Integer Name=\"Width\"><Value>256</Value><Min>8</Min><Max>640</Max></Integer>\n"
           "<Float Name=\"Gamma\"><Value>2.5</Value><Min>0.25</Min><Max>4</Max></Float>\n"
           "<Enumeration Name=\"Mode\"><EnumEntry Name=\"Off\"><Value>0</Value></EnumEntry>"
           "<EnumEntry Name=\"Continuous\"><Value>1</Value></EnumEntry><Value>1</Value></Enumeration>\n"
           // An entry whose name ends with its enumeration's is its own symbol.
           "<Enumeration Name=\"Kind\"><EnumEntry Name=\"EnumEntry_Kind\"><Value>3</Value></EnumEntry>"
           "<Value>3</Value></Enumeration>\n"
           "<Boolean Name=\"Flag\"><Value>1</Value></Boolean>\n"
           "<Command Name=\"Reset\"><pValue>Broken</pValue><CommandValue>1</CommandValue></Command>\n"
           "<Command Name=\"DeviceReset\"><pValue>Broken</pValue><CommandValue>1</CommandValue></Command>\n"
           "<IntReg Name=\"Broken\"><Address>0x4000</Address><Length>4</Length><AccessMode>RW</AccessMode>"
           "<pPort>Device</pPort><Cachable>NoCache</Cachable></IntReg>\n";
}

// A write outside the bounds: refused with the value code and this text,
// and the feature keeps its value.
struct Refused {
    std::string feature;
    bool isFloat;
    double value;
    std::string text;
};

inline std::vector<Refused> refusedWrites()
{
    return {
        {"Width", false, 641, "value(641) of feature(Width) is outside its bounds [8, 640]\n"},
        {"Width", false, 7, "value(7) of feature(Width) is outside its bounds [8, 640]\n"},
        {"Width", false, -1, "value(-1) of feature(Width) is outside its bounds [8, 640]\n"},
        {"Gamma", true, 4.5, "value(4.5) of feature(Gamma) is outside its bounds [0.25, 4]\n"},
        {"Gamma", true, 0.125, "value(0.125) of feature(Gamma) is outside its bounds [0.25, 4]\n"},
    };
}

// A value as text; the KLSDK and KLGenApi texts differ only in their style
// of floats and booleans. A refused call leaves the value code and a text.
struct Text {
    std::string feature;
    bool done;
    std::string klsdk;
    std::string klgenapi;
    std::string refusal;  // empty: the engine's own failure stands
};

inline std::vector<Text> texts()
{
    return {
        {"Width", true, "256", "256", ""},
        {"Gamma", true, "2.50000", "2.500000", ""},
        {"Mode", true, "Continuous", "Continuous", ""},
        {"Kind", true, "EnumEntry_Kind", "EnumEntry_Kind", ""},
        {"Flag", true, "True", "true", ""},
        {"Reset", false, "", "",
         "getValueAsString: Reset is a command (Command), which this call does not read or write\n"},
        {"Root", false, "", "",
         "getValueAsString: Root is a category (Category), which this call does not read or write\n"},
        // A read that fails is not a text of the starting value.
        {"Broken", false, "before", "before", ""},
    };
}

// An SDK's parameter of a feature wrapped in an accessor with getInt,
// setInt, getFloat, setFloat, text, children (names in order) and execute,
// each true on success.
enum ESdk { klsdk, klgenapi };

inline unsigned lastError(std::string& text)
{
    int const code = Corvane::Vedov::getLastError();
    text = Corvane::Vedov::getErrMsg(code);
    return static_cast<unsigned>(code);
}

template <class Open>
void checkBoundedWrites(Open open)
{
    for (Refused const& r : refusedWrites()) {
        SCOPED_TRACE(r.text);
        auto parameter = open(r.feature);
        Corvane::Vedov::setLastError(0);
        EXPECT_FALSE(r.isFloat ? parameter.setFloat(r.value) : parameter.setInt(static_cast<std::int64_t>(r.value)));
        std::string text;
        EXPECT_EQ(lastError(text), 0x10000004u);
        EXPECT_EQ(text, r.text);
    }
    std::int64_t width = 0;
    double gamma = 0;
    ASSERT_TRUE(open("Width").getInt(width));
    ASSERT_TRUE(open("Gamma").getFloat(gamma));
    EXPECT_EQ(width, 256);
    EXPECT_EQ(gamma, 2.5);
    // The ends themselves go through.
    ASSERT_TRUE(open("Width").setInt(640));
    ASSERT_TRUE(open("Gamma").setFloat(0.25));
    ASSERT_TRUE(open("Width").getInt(width));
    ASSERT_TRUE(open("Gamma").getFloat(gamma));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(gamma, 0.25);
}

template <class Open>
void checkTexts(Open open, ESdk sdk)
{
    for (Text const& t : texts()) {
        SCOPED_TRACE(t.feature);
        std::string text = "before";
        Corvane::Vedov::setLastError(0);
        EXPECT_EQ(open(t.feature).text(text), t.done);
        EXPECT_EQ(text, sdk == klsdk ? t.klsdk : t.klgenapi);
        if (!t.refusal.empty()) {
            std::string message;
            EXPECT_EQ(lastError(message), 0x10000004u);
            EXPECT_EQ(message, t.refusal);
        } else if (!t.done) {
            EXPECT_NE(Corvane::Vedov::getLastError(), 0);
        }
    }
}

template <class Open>
void checkChildrenAndCommands(Open open)
{
    std::vector<std::string> names;
    ASSERT_TRUE(open("Root").children(names));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Broken", "DeviceReset", "Flag", "Gamma", "Kind", "Mode",
                                               "Reset", "Width", "Zeta"}));
    ASSERT_TRUE(open("Width").children(names));
    EXPECT_TRUE(names.empty());
    // A camera that resets may never answer; any other command must.
    EXPECT_FALSE(open("Reset").execute());
    EXPECT_TRUE(open("DeviceReset").execute());
}

}  // namespace ParameterCases

// The three tests of an SDK's fixture, whose open(name) gives an accessor as
// above.
#define PARAMETER_CASES_TESTS(Fixture, sdk)                                                                            \
    TEST_F(Fixture, RefusesWritesOutsideTheBoundsAsTheOtherSdkDoes)                                                    \
    {                                                                                                                  \
        ParameterCases::checkBoundedWrites([this](std::string const& name) { return open(name); });                    \
    }                                                                                                                  \
    TEST_F(Fixture, GivesValuesAsTextAsTheOtherSdkDoes)                                                                \
    {                                                                                                                  \
        ParameterCases::checkTexts([this](std::string const& name) { return open(name); }, sdk);                       \
    }                                                                                                                  \
    TEST_F(Fixture, ListsChildrenAndRunsCommandsAsTheOtherSdkDoes)                                                     \
    {                                                                                                                  \
        ParameterCases::checkChildrenAndCommands([this](std::string const& name) { return open(name); });              \
    }
