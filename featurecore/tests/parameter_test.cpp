/*
 * Checks the parameter calls, the enumeration entry names and the attribute pairing, mostly
 * against tables of cases. The parameter tests put a Value behind the ParameterValue interface:
 * the call under test reads, writes or runs through it, and successful writes, announcements and
 * refusals go into one log. Comparing that log whole checks the order of the steps as well as
 * their outcome. Each table case builds its own Value, so no log or error code carries over to the
 * next. The last two tests need no such object and compare returned texts, maps and counts.
 */
#include "featurecore/Enumeration.h"
#include "featurecore/NodeKinds.h"
#include "featurecore/Parameter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace FeatureCore;

namespace {

// A value object in memory that records what the layer did with it.
struct Value : ParameterValue {
    // Bounds queries do not look at this flag; hasBounds alone decides their result, so a case can
    // have valid bounds and still a failing write.
    bool fails = false;  // every read, write and command
    bool hasBounds = true;
    std::int64_t integer = 12, maxInt = 100, minInt = 8;
    double real = 2.5, maxReal = 4, minReal = 0.25;
    std::vector<std::string> log;  // writes, announcements, refusals
    // Has to differ from the 99 that bounds() leaves, or a test could not tell whether the
    // caller's code was put back.
    int error = 7;

    bool readInt(std::int64_t& v) override { return read(v, integer); }
    bool writeInt(std::int64_t v) override { return write("int " + std::to_string(v)); }
    bool readIntBounds(std::int64_t& maximum, std::int64_t& minimum) override
    {
        return bounds(maximum, minimum, maxInt, minInt);
    }
    bool readFloat(double& v) override { return read(v, real); }
    bool writeFloat(double v) override { return write("float " + std::to_string(v)); }
    bool readFloatBounds(double& maximum, double& minimum) override
    {
        return bounds(maximum, minimum, maxReal, minReal);
    }
    bool readBool(bool& v) override { return read(v, true); }
    bool readSymbol(std::string& symbol) override { return read(symbol, std::string("Continuous")); }
    bool readString(std::string& text) override { return read(text, std::string("Acme")); }
    bool run() override { return write("run"); }
    void written() override { log.push_back("announced"); }
    void refuse(std::string const& text) override { log.push_back(text); }
    int lastError() override { return error; }
    void restoreLastError(int code) override { error = code; }

    template <typename T>
    bool read(T& to, T const& from)
    {
        // A failed read leaves the target untouched, so whatever the caller started with stays
        // visible.
        if (!fails)
            to = from;
        return !fails;
    }
    bool write(std::string const& what)
    {
        // A failed write or command leaves no entry, so a wrong announcement after it would stand
        // alone in the log.
        if (!fails)
            log.push_back(what);
        return !fails;
    }
    template <typename T>
    bool bounds(T& maximum, T& minimum, T high, T low)
    {
        error = 99;  // what a failed query leaves behind
        // Filled in even when the result is false: a caller that used the numbers without checking
        // the result would refuse 101 in the case without bounds.
        maximum = high;
        minimum = low;
        return hasBounds;
    }
};

}  // namespace

TEST(Parameter, WritesWithinTheBoundsGoThroughAndAreAnnouncedOnce)
{
    struct Case {
        bool hasBounds;
        bool fails;
        std::int64_t integer;
        double real;
        bool done;
        std::vector<std::string> log;
    } const cases[] = {
        {true, false, 8, 4.0, true, {"int 8", "announced", "float 4.000000", "announced"}},
        {true,
         false,
         101,
         0.125,
         false,
         {"value(101) of feature(Gain) is outside its bounds [8, 100]",
          "value(0.125) of feature(Gain) is outside its bounds [0.25, 4]"}},
        // Without bounds the write goes on.
        {false, false, 101, 0.125, true, {"int 101", "announced", "float 0.125000", "announced"}},
        // A write that fails is not announced.
        {true, true, 9, 1.0, false, {}},
    };
    // 8 is the lowest integer allowed and 4.0 the highest float, so both ends count as inside. 101
    // is above 100 and 0.125 below 0.25, and neither reaches a write. The failing case uses 9 and
    // 1.0, which are inside, so no refusal is due and its log stays empty.
    for (Case const& c : cases) {
        Value value;
        value.hasBounds = c.hasBounds;
        value.fails = c.fails;
        // Both setters share one Value, so the log holds the integer's steps first and then the
        // float's.
        EXPECT_EQ(setInt(value, "Gain", c.integer), c.done) << c.integer;
        EXPECT_EQ(setFloat(value, "Gain", c.real), c.done) << c.real;
        EXPECT_EQ(value.log, c.log) << c.integer;
        // A feature without bounds is no failure of the caller's.
        if (!c.hasBounds) {
            EXPECT_EQ(value.error, 7);
        }
    }
    // Bounds given the wrong way round, maximum 8 and minimum 100, still stand for 8 to 100, so 50
    // is accepted.
    Value reversed;
    reversed.maxInt = 8;
    reversed.minInt = 100;
    EXPECT_TRUE(setInt(reversed, "Gain", 50));
}

TEST(Parameter, ADeviceResetCountsAsDoneWhateverTheCameraAnswers)
{
    Value value;
    value.fails = true;
    EXPECT_TRUE(execute(value, "DeviceReset"));
    EXPECT_FALSE(execute(value, "TriggerSoftware"));
    // DeviceReset reports success above, but its failed command is not announced.
    EXPECT_TRUE(value.log.empty());
    value.fails = false;
    EXPECT_TRUE(execute(value, "TriggerSoftware"));
    EXPECT_EQ(value.log, (std::vector<std::string>{"run", "announced"}));
}

TEST(Parameter, ValuesAsTextInEachSdksStyle)
{
    // Three decimals turn 2.5 into 2.500. Value reads a boolean as true, so only the first word,
    // yes, appears in the table.
    TextStyle const style = {3, "yes", "no"};
    struct Case {
        std::uint32_t kind;
        bool fails;
        bool done;
        char const* text;
    } const cases[] = {
        {kindIntReg, false, true, "12"},
        {kindFloat, false, true, "2.500"},
        {kindEnumeration, false, true, "Continuous"},
        {kindBoolean, false, true, "yes"},
        {kindStringReg, false, true, "Acme"},
        // A read that fails is not a text of the starting value.
        {kindIntReg, true, false, "before"},
        {kindFloat, true, false, "before"},
        {kindBoolean, true, false, "before"},
        {kindCommand, false, false, ""},
        {kindCategory, false, false, ""},
        {kindRegister, false, false, ""},
    };
    // A false result comes in two forms: a failed read keeps the caller's text, while a kind with
    // no text form here, such as a category, empties it.
    for (Case const& c : cases) {
        Value value;
        value.fails = c.fails;
        std::string text = "before";
        EXPECT_EQ(valueText(value, "Feature", c.kind, style, text), c.done) << c.kind;
        EXPECT_EQ(text, c.text) << c.kind;
    }
    Value command;
    std::string text;
    EXPECT_FALSE(valueText(command, "Reset", kindCommand, style, text));
    EXPECT_EQ(command.log,
              (std::vector<std::string>{
                  "getValueAsString: Reset is a command (Command), which this call does not read or write"}));
}

TEST(Enumeration, EntrySymbols)
{
    struct Case {
        char const* entry;
        char const* enumeration;
        char const* symbol;
    } const cases[] = {
        {"EnumEntry_TriggerMode_On", "TriggerMode", "On"},
        // The entry's own name when it does not hold the enumeration's.
        {"EnumEntry_Other_On", "TriggerMode", "EnumEntry_Other_On"},
        {"Off", "TriggerMode", "Off"},
        {"Off", "", "Off"},
        // Nothing after the enumeration's name: the whole name, not an empty
        // symbol no caller could choose.
        {"EnumEntry_TriggerMode", "TriggerMode", "EnumEntry_TriggerMode"},
        {"EnumEntry_TriggerMode_", "TriggerMode", ""},
    };
    // The symbol is what follows the enumeration's name and one underscore. With that underscore
    // at the very end the symbol is empty; without it the whole entry name comes back.
    for (Case const& c : cases)
        EXPECT_EQ(entrySymbol(c.entry, c.enumeration), c.symbol) << c.entry;
    EXPECT_EQ(unknownSymbolText("on", "TriggerMode"), "symbol(on) is no entry of the enumeration node(TriggerMode)");
}

TEST(Attributes, PairedWithTheirValuesOrTwoByTwo)
{
    struct Case {
        char const* value;
        char const* attribute;
        bool ok;
        unsigned count;
        std::map<std::string, std::string> pairs;
    } const cases[] = {
        {"a\tb", "1\t2", true, 2, {{"1", "a"}, {"2", "b"}}},
        {"x", "k\tv", true, 2, {{"k", "v"}}},
        {"x", "k\tv\tw", false, 3, {}},
        {"", "", true, 0, {}},
        {"a\t\tb", "1\t2\t3", true, 3, {{"1", "a"}, {"2", ""}, {"3", "b"}}},
    };
    // With as many attributes as values, each attribute is the key of the value at the same place.
    // Otherwise the attributes pair among themselves: k and v give k=v and the value x is not
    // used, while a third one is left over and the call fails with an empty map.
    for (Case const& c : cases) {
        std::map<std::string, std::string> pairs;
        // 99 is no expected count, so the call has to set it on failure too. It counts attributes,
        // not pairs: k and v give 2 for one pair.
        unsigned count = 99;
        EXPECT_EQ(pairAttributes(c.value, c.attribute, pairs, count), c.ok) << c.attribute;
        EXPECT_EQ(count, c.count) << c.attribute;
        EXPECT_EQ(pairs, c.pairs) << c.attribute;
    }
}
