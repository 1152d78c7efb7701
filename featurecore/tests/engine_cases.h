#pragma once

// Descriptions that both SDKs' value objects must read alike: formulas with
// 64-bit values and masks, converters, long and deep expressions and bad
// formulas, and the refusals of calls a feature does not take. Each SDK's
// tests run the tables through its own value objects; the expected values
// and texts stand here once.

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace EngineCases {

struct Case {
    std::string name;  // of the feature read
    bool isFloat;      // read as a float, else as an integer
    bool refused;      // the read fails
    std::int64_t integer;
    double real;
};

inline std::string repeated(std::string const& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

inline std::string intKnife(std::string const& name, std::string const& formula, std::string const& variables = "")
{
    return "<IntSwissKnife Name=\"" + name + "\">" + variables + "<Formula>" + formula + "</Formula></IntSwissKnife>\n";
}

inline std::string floatKnife(std::string const& name, std::string const& formula, std::string const& variables = "")
{
    return "<SwissKnife Name=\"" + name + "\">" + variables + "<Formula>" + formula + "</Formula></SwissKnife>\n";
}

// The node elements of the description, beside the port "Device".
inline std::string nodes()
{
    std::string const a = "<pVariable Name=\"A\">A</pVariable>";
    std::string const longName(64, 'v');
    return "<Integer Name=\"A\"><Value>0x123456789ABCDEF7</Value></Integer>\n"
           "<Integer Name=\"Odd\"><Value>9007199254740993</Value></Integer>\n"
           "<Integer Name=\"One\"><Value>1</Value></Integer>\n"
           "<Integer Name=\"Raw\"><Value>0x4000000000000002</Value></Integer>\n"
           "<Float Name=\"X\"><Value>3</Value></Float>\n"
           "<Float Name=\"RawF\"><Value>10</Value></Float>\n"
           "<Float Name=\"Gain\"><Value>1</Value></Float>\n"
           "<Integer Name=\"Offset\"><Value>0</Value></Integer>\n"
           "<Integer Name=\"MinusOne\"><Value>-1</Value></Integer>\n"
           "<IntConverter Name=\"Doubled\"><pValue>MinusOne</pValue><FormulaFrom>TO * 2</FormulaFrom>"
           "<FormulaTo>FROM / 2</FormulaTo></IntConverter>\n"
           "<StringReg Name=\"Vendor\"><Address>0x200</Address><Length>16</Length><AccessMode>RO</AccessMode>"
           "<pPort>Device</pPort></StringReg>\n"
           "<StringReg Name=\"Secret\"><Address>0x300</Address><Length>16</Length><AccessMode>WO</AccessMode>"
           "<pPort>Device</pPort></StringReg>\n" +
           intKnife("Masked", "A &amp; 0xFFFFFFFFFFFFFFF0", a) +
           intKnife("HighBits", "(A &gt;&gt; 32) | (0xFF &lt;&lt; 56)", a) +
           intKnife("Shifted", "(1 &lt;&lt; 62) + 1") + intKnife("AllOnes", "0xFFFFFFFFFFFFFFFF") +
           intKnife("Exact", "O - 1", "<pVariable Name=\"O\">Odd</pVariable>") +
           intKnife("Tilde", "~O &amp; 3", "<pVariable Name=\"O\">One</pVariable>") +
           "<IntConverter Name=\"Halved\"><pValue>Raw</pValue><FormulaFrom>TO &gt;&gt; 1</FormulaFrom>"
           "<FormulaTo>FROM &lt;&lt; 1</FormulaTo></IntConverter>\n"
           "<Converter Name=\"Quarter\"><pValue>RawF</pValue><FormulaFrom>TO / 4</FormulaFrom>"
           "<FormulaTo>FROM * 4</FormulaTo></Converter>\n" +
           floatKnife("Half", "X * 0.5 + 1.5", "<pVariable Name=\"X\">X</pVariable>") +
           floatKnife("Upper", "SQRT(16) + Sin(0)") +
           floatKnife("Signs", "sin -X + sin(X)", "<pVariable Name=\"X\">X</pVariable>") +
           intKnife("Long", "1" + repeated("+1", 499)) + intKnife("TooLong", "1" + repeated("+1", 500)) +
           intKnife("Deep", repeated("(", 300) + "7" + repeated(")", 300)) +
           intKnife("StackFull", "(1" + repeated(",1", 128) + ")") +
           intKnife("LongName", longName + " + 1", "<pVariable Name=\"" + longName + "\">One</pVariable>") +
           intKnife("Unbalanced", "(1 + 2") + intKnife("Dangling", "1 +") + intKnife("Stray", "1 $ 2") +
           intKnife("ByZero", "A / 0", a) + floatKnife("Empty", " ");
}

inline std::vector<Case> cases()
{
    return {
        {"Masked", false, false, 0x123456789ABCDEF0, 0},
        {"HighBits", false, false, static_cast<std::int64_t>(0xFF00000012345678u), 0},
        {"Shifted", false, false, (std::int64_t(1) << 62) + 1, 0},
        {"AllOnes", false, false, -1, 0},
        {"Exact", false, false, 9007199254740992, 0},
        {"Tilde", false, false, 2, 0},
        {"Halved", false, false, 0x2000000000000001, 0},
        {"Doubled", false, false, -2, 0},  // -1 is a value like any other for TO
        {"Quarter", true, false, 0, 2.5},
        {"Half", true, false, 0, 3.0},
        {"Upper", true, false, 0, 4.0},
        {"Signs", true, false, 0, 0.0},
        {"Long", false, false, 500, 0},
        {"Deep", false, false, 7, 0},
        {"TooLong", false, true, 0, 0},
        {"StackFull", false, true, 0, 0},
        {"LongName", false, true, 0, 0},
        {"Unbalanced", false, true, 0, 0},
        {"Dangling", false, true, 0, 0},
        {"Stray", false, true, 0, 0},
        {"ByZero", false, true, 0, 0},
        {"Empty", true, true, 0, 0},
    };
}

// A value written to a feature kept on the host, and read back as written.
struct Write {
    std::string name;
    bool isFloat;
    std::int64_t integer;
    double real;
};

inline std::vector<Write> writes()
{
    return {
        {"Gain", true, 0, 0.1},
        {"Gain", true, 0, 1e-300},
        {"Offset", false, 0x7FFFFFFFFFFFFFFF, 0},
        {"Offset", false, -9007199254740993, 0},
        {"Doubled", false, -6, 0},  // writes -3 through FROM / 2
    };
}

// A call refused with its code and its whole text: the call, the feature
// and the cause, no inner numbers.
struct Refusal {
    std::string call;
    std::string feature;
    unsigned code;
    std::string text;
};

inline std::vector<Refusal> refusals()
{
    return {
        {"setFloatValue", "Masked", 0x10000004,
         "setFloatValue: Masked is an integer feature (IntSwissKnife), which this call does not read or write\n"},
        {"getIntValue", "X", 0x10000004,
         "getIntValue: X is a float feature (Float), which this call does not read or write\n"},
        {"getStringValue", "Masked", 0x10000004,
         "getStringValue: Masked is an integer feature (IntSwissKnife), which this call does not read or write\n"},
        {"setStringValue", "Vendor", 0x1000000A, "setStringValue: Vendor cannot be written\n"},
        {"getStringValue", "Secret", 0x10000004, "getStringValue: Secret cannot be read\n"},
    };
}

// The tables through one SDK. open(name) gives that SDK's value object of a
// feature wrapped in an accessor with getInt, setInt, getFloat, setFloat,
// getString and setString (each true on success) and refused(code) (the last
// error's code and text).
template <class Open>
void checkReads(Open open)
{
    for (Case const& expected : cases()) {
        auto value = open(expected.name);
        if (expected.isFloat) {
            double v = 0.0;
            EXPECT_EQ(value.getFloat(v), !expected.refused) << expected.name;
            if (!expected.refused) {
                EXPECT_DOUBLE_EQ(v, expected.real) << expected.name;
            }
        } else {
            std::int64_t v = 0;
            EXPECT_EQ(value.getInt(v), !expected.refused) << expected.name;
            if (!expected.refused) {
                EXPECT_EQ(v, expected.integer) << expected.name;
            }
        }
    }
}

template <class Open>
void checkWrites(Open open)
{
    for (Write const& w : writes()) {
        auto value = open(w.name);
        if (w.isFloat) {
            double v = 0.0;
            ASSERT_TRUE(value.setFloat(w.real)) << w.name;
            ASSERT_TRUE(value.getFloat(v)) << w.name;
            EXPECT_EQ(v, w.real) << w.name;
        } else {
            std::int64_t v = 0;
            ASSERT_TRUE(value.setInt(w.integer)) << w.name;
            ASSERT_TRUE(value.getInt(v)) << w.name;
            EXPECT_EQ(v, w.integer) << w.name;
        }
    }
}

template <class Open, class LastError>
void checkRefusals(Open open, LastError lastError)
{
    for (Refusal const& expected : refusals()) {
        auto value = open(expected.feature);
        std::string text;
        std::int64_t integer = 0;
        bool done = true;
        if (expected.call == "setFloatValue")
            done = value.setFloat(1.5);
        else if (expected.call == "getIntValue")
            done = value.getInt(integer);
        else if (expected.call == "getStringValue")
            done = value.getString(text);
        else if (expected.call == "setStringValue")
            done = value.setString("x");
        else
            ADD_FAILURE() << expected.call;
        std::string const where = expected.call + " " + expected.feature;
        EXPECT_FALSE(done) << where;
        std::string message;
        EXPECT_EQ(lastError(message), expected.code) << where;
        EXPECT_EQ(message, expected.text) << where;
    }
}

// An SDK's fixture: World holds the description and the camera and gives
// value(name), the SDK's value object of a feature; Access wraps it.
template <class World, class Access>
struct Fixture : ::testing::Test {
    World world;

    Access open(std::string const& name)
    {
        Corvane::Vedov::setLastError(0);
        auto* value = world.value(name);
        EXPECT_NE(value, nullptr) << name;
        return Access{value};
    }
};

}  // namespace EngineCases

// The three tests of an SDK's fixture, whose open(name) gives an accessor as
// above with the last error cleared.
#define ENGINE_CASES_TESTS(Fixture)                                                                                    \
    TEST_F(Fixture, ReadsTheTableAsTheOtherSdkDoes)                                                                    \
    {                                                                                                                  \
        EngineCases::checkReads([this](std::string const& name) { return open(name); });                               \
    }                                                                                                                  \
    TEST_F(Fixture, KeepsWrittenValuesAsTheOtherSdkDoes)                                                               \
    {                                                                                                                  \
        EngineCases::checkWrites([this](std::string const& name) { return open(name); });                              \
    }                                                                                                                  \
    TEST_F(Fixture, RefusesAsTheOtherSdkDoes)                                                                          \
    {                                                                                                                  \
        EngineCases::checkRefusals([this](std::string const& name) { return open(name); },                             \
                                   [](std::string& text) {                                                             \
                                       int const code = Corvane::Vedov::getLastError();                                \
                                       text = Corvane::Vedov::getErrMsg(code);                                         \
                                       return static_cast<unsigned>(code);                                             \
                                   });                                                                                 \
    }
