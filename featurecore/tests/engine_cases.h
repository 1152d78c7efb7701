/*
 * Builds the XML elements of a camera description, lists what each feature in it should read,
 * write or refuse, and runs those lists through templated checks. A row names its feature; a check
 * passes that name to the caller's open, works on the accessor it gets back and compares the
 * result with the row. The elements refer to one another across the two node builders, so both
 * belong in one description. Rows of one check share the host values and camera bytes of one
 * World, so earlier writes persist. The last error must be read before the next open, which clears
 * it.
 */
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

// One read of one feature. isFloat picks whether real or integer is compared; a refused row
// compares neither, so the zeros in it carry no expectation.
struct Case {
    std::string name;  // of the feature read
    bool isFloat;      // read as a float, else as an integer
    bool refused;      // the read fails
    std::int64_t integer;
    double real;
};

// Joins count copies of piece; a count of zero or less gives an empty string. It builds the
// formulas whose length or nesting is the point of the case.
inline std::string repeated(std::string const& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Both strings go into the XML as they are, so a formula must arrive already escaped: & as
// &amp;amp; and << as &amp;lt;&amp;lt;. The variables are complete pVariable elements, placed
// ahead of the formula; without them the formula can use constants only.
inline std::string intKnife(std::string const& name, std::string const& formula, std::string const& variables = "")
{
    return "<IntSwissKnife Name=\"" + name + "\">" + variables + "<Formula>" + formula + "</Formula></IntSwissKnife>\n";
}

// Same layout and same escaping rule as intKnife, under the element whose result the tables read
// as a float.
inline std::string floatKnife(std::string const& name, std::string const& formula, std::string const& variables = "")
{
    return "<SwissKnife Name=\"" + name + "\">" + variables + "<Formula>" + formula + "</Formula></SwissKnife>\n";
}

// The node elements of the description, beside the port "Device".
inline std::string nodes()
{
    // Binds the formula's name A to the node A, for the formulas that work on its 64-bit value.
    std::string const a = "<pVariable Name=\"A\">A</pVariable>";
    // A 64-character variable name. The formula using it is short and its variable points to an
    // existing node, so the length of the name is what sets that case apart.
    std::string const longName(64, 'v');
    // Several values are chosen because a double cannot hold them: 9007199254740993 is 2^53 + 1,
    // and a detour through double would make it 2^53 before the formula runs. The long formulas
    // straddle a limit: "1" with 499 times "+1" is 999 characters and must read, with 500 times it
    // is 1001 and must fail. Deep nests 300 parentheses around one number, while StackFull puts
    // 129 operands into one pair of parentheses in only 259 characters, so its refusal is not
    // about length.
    return "<Integer Name=\"A\"><Value>0x123456789ABCDEF7</Value></Integer>\n"
           "<Integer Name=\"Odd\"><Value>9007199254740993</Value></Integer>\n"
           "<Integer Name=\"One\"><Value>1</Value></Integer>\n"
           "<Integer Name=\"Raw\"><Value>0x4000000000000002</Value></Integer>\n"
           "<Float Name=\"X\"><Value>3</Value></Float>\n"
           "<Float Name=\"RawF\"><Value>10</Value></Float>\n"
           "<Float Name=\"Gain\"><Value>1</Value></Float>\n"
           "<Float Name=\"GainLink\"><pValue>Gain</pValue></Float>\n"
           "<Integer Name=\"Offset\"><Value>0</Value></Integer>\n"
           "<Integer Name=\"NoNumber\"><Value>ten</Value></Integer>\n"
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

// Expected reads of the features from nodes(), valid for their initial values. A row that depends
// on a node another check writes, such as Doubled on MinusOne, holds because each test builds its
// own World.
inline std::vector<Case> cases()
{
    // HighBits joins 0x12345678, the upper half of A, with 0xFF in the top byte; the result
    // exceeds the signed range, hence the cast, which brace initialization requires. Exact is 2^53
    // + 1 - 1 = 2^53, where rounding to double first would give 2^53 - 1. Tilde is ~1 & 3 = 2.
    // Signs needs sin to take just -X as its argument: sin(-3) + sin(3) = 0, whereas sin over the
    // whole rest would not be 0. Upper shows that function names are matched in either case: 4 +
    // 0.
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
        {"NoNumber", false, true, 0, 0},  // a value that is no number is no 0
    };
}

// A value written to a feature kept on the host, and read back as written.
struct Write {
    // The feature that is both written and read back; the check does not look at the node behind
    // it.
    std::string name;
    bool isFloat;
    std::int64_t integer;
    double real;
};

// Rows run in order on the same nodes, and each write stays in place for the rows after it.
inline std::vector<Write> writes()
{
    // The values expose lossy storage: 1e-300 would come back as 0 from text with a fixed number
    // of decimals, and -9007199254740993 is -(2^53 + 1), which a double cannot hold. For Doubled,
    // -6 / 2 stores -3 in MinusOne, and reading gives -3 * 2 = -6 again.
    return {
        {"Gain", true, 0, 0.1},
        {"Gain", true, 0, 1e-300},
        {"Offset", false, 0x7FFFFFFFFFFFFFFF, 0},
        {"Offset", false, -9007199254740993, 0},
        {"Doubled", false, -6, 0},    // writes -3 through FROM / 2
        {"GainLink", true, 0, 2.25},  // written to the float it links to
    };
}

// A call refused with its code and its whole text: the call, the feature
// and the cause, no inner numbers.
struct Refusal {
    // Selects the accessor method in checkRefusals, so it must be one of the names handled there;
    // any other is reported as a failure.
    std::string call;
    std::string feature;
    // Unsigned, as the checks convert the last error from int before comparing.
    unsigned code;
    // Compared in full, including the line break at the end.
    std::string text;
};

inline std::vector<Refusal> refusals()
{
    // A type mismatch and a read of a write-only register share the code 0x10000004, so only the
    // text tells them apart. A write to a read-only register has a code of its own.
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

// Registers of the camera read and written as integers: byte order, sign,
// 8-byte registers and bit fields (either end named first, in a register of
// 4 or 8 bytes, of a StructReg entry, counted from the low end in a
// little-endian register).
struct RegisterCase {
    std::string name;
    unsigned address;
    // Its size also sets how many bytes are fetched after the write, so it should cover the whole
    // register.
    std::vector<unsigned char> before;  // the register's bytes in the camera
    bool readable;
    // Compared only when readable is true.
    std::int64_t read;
    // May be wider than the field; the surplus high bits are then dropped, and the write still
    // succeeds.
    std::int64_t written;              // then written with this value
    std::vector<unsigned char> after;  // the bytes then; empty: the write is refused
};

// Extra elements, such as bit positions, sign or byte order, are placed last inside the node. All
// registers built here are readable and writable, so a refusal in the tables does not come from
// the access mode.
inline std::string registerNode(char const* type, char const* name, unsigned address, int length,
                                std::string const& extra = "")
{
    // std::to_string writes the address in decimal, so 0x100 appears as 256 in the XML.
    return std::string("<") + type + " Name=\"" + name + "\"><Address>" + std::to_string(address) +
           "</Address><Length>" + std::to_string(length) + "</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>" +
           extra + "</" + type + ">\n";
}

// Depends on nodes(): GoBy takes its command value from One, and AtFloat points to X, both defined
// there.
inline std::string registerNodes()
{
    // The StructReg address 280 is 0x118, the address its two entries have in registerCases().
    // Switch, Plain and the commands with a target other than X all act on Mode, which the checks
    // therefore set before each row. The text 2.500000 under Chosen differs from "2.5", so that
    // entry is found only by comparing numbers.
    return registerNode("MaskedIntReg", "SignedTop", 0x100, 4, "<MSB>0</MSB><LSB>7</LSB><Sign>Signed</Sign>") +
           registerNode("MaskedIntReg", "LowByteLE", 0x104, 4,
                        "<LSB>0</LSB><MSB>7</MSB><Endianess>LittleEndian</Endianess>") +
           registerNode("IntReg", "Wide", 0x108, 8) +
           registerNode("MaskedIntReg", "WideTop", 0x110, 8, "<MSB>0</MSB><LSB>7</LSB>") +
           "<StructReg Comment=\"s\"><Address>280</Address><Length>4</Length><AccessMode>RW</AccessMode>"
           "<pPort>Device</pPort><StructEntry Name=\"Entry\"><MSB>24</MSB><LSB>31</LSB></StructEntry>"
           "<StructEntry Name=\"Flag\"><Bit>7</Bit></StructEntry></StructReg>\n" +
           registerNode("MaskedIntReg", "Reversed", 0x11C, 4, "<MSB>31</MSB><LSB>24</LSB>") +
           registerNode("MaskedIntReg", "Outside", 0x120, 4, "<MSB>0</MSB><LSB>40</LSB>") +
           registerNode("IntReg", "SignedReg", 0x124, 4, "<Sign>Signed</Sign>") +
           registerNode("FloatReg", "Single", 0x130, 4) + registerNode("FloatReg", "Double", 0x138, 8) +
           registerNode("FloatReg", "SingleLE", 0x140, 4, "<Endianess>LittleEndian</Endianess>") +
           "<Integer Name=\"RoundTarget\"><Value>0</Value></Integer>\n"
           "<Converter Name=\"Rounded\"><pValue>RoundTarget</pValue><FormulaFrom>FROM</FormulaFrom>"
           "<FormulaTo>FROM</FormulaTo></Converter>\n"
           "<Integer Name=\"Choice\"><Value>0</Value></Integer>\n"
           "<Float Name=\"Chosen\"><pIndex>Choice</pIndex><ValueIndexed Index=\"1\">1.5</ValueIndexed>"
           "<ValueIndexed Index=\"2\">2.500000</ValueIndexed></Float>\n"
           "<Integer Name=\"Stepped\"><Value>10</Value><Min>0</Min><Max>100</Max><Inc>5</Inc></Integer>\n"
           "<Integer Name=\"Linked\"><pValue>Stepped</pValue></Integer>\n"
           "<Integer Name=\"Mode\"><Value>0</Value></Integer>\n"
           "<Boolean Name=\"Switch\"><pValue>Mode</pValue><OnValue>3</OnValue><OffValue>2</OffValue></Boolean>\n"
           "<Boolean Name=\"Plain\"><pValue>Mode</pValue></Boolean>\n"
           "<Boolean Name=\"Held\"><Value>1</Value></Boolean>\n"
           "<Command Name=\"Go\"><pValue>Mode</pValue><CommandValue>7</CommandValue></Command>\n"
           "<Command Name=\"GoBy\"><pValue>Mode</pValue><pCommandValue>One</pCommandValue></Command>\n"
           "<Command Name=\"Aimless\"><CommandValue>7</CommandValue></Command>\n"
           "<Command Name=\"AtFloat\"><pValue>X</pValue><CommandValue>7</CommandValue></Command>\n"
           "<Command Name=\"Bare\"><pValue>Mode</pValue></Command>\n" +
           registerNode("Register", "Block", 0x150, 6);
}

// Each row puts its own bytes before reading, so the rows do not depend on what an earlier one
// left in the camera.
inline std::vector<RegisterCase> registerCases()
{
    // Without a byte order element, bit 0 is the highest bit of the first byte. Bit 7 of Flag is
    // therefore the lowest bit of 0x12: it reads 0, and writing 1 gives 0x13. In LowByteLE the
    // bytes 44 33 22 11 form 0x11223344, whose low byte is 0x44; writing 0x1FF keeps the low eight
    // bits, 0xFF. Reversed names its ends the other way round and still covers the last byte.
    // Outside asks for bit 40 of a 32-bit register, so both read and write fail.
    return {
        {"SignedTop", 0x100, {0xFE, 0, 0, 1}, true, -2, -1, {0xFF, 0, 0, 1}},
        {"LowByteLE", 0x104, {0x44, 0x33, 0x22, 0x11}, true, 0x44, 0x1FF, {0xFF, 0x33, 0x22, 0x11}},
        {"Wide",
         0x108,
         {1, 2, 3, 4, 5, 6, 7, 8},
         true,
         0x0102030405060708,
         -2,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"WideTop", 0x110, {0xAB, 0, 0, 0, 0, 0, 0, 1}, true, 0xAB, 0x12, {0x12, 0, 0, 0, 0, 0, 0, 1}},
        {"Entry", 0x118, {0x12, 0x34, 0x56, 0x78}, true, 0x78, 0x9A, {0x12, 0x34, 0x56, 0x9A}},
        // The entry beside it in the same register, as the write above left it.
        {"Flag", 0x118, {0x12, 0x34, 0x56, 0x9A}, true, 0, 1, {0x13, 0x34, 0x56, 0x9A}},
        {"Reversed", 0x11C, {0x12, 0x34, 0x56, 0x78}, true, 0x78, 5, {0x12, 0x34, 0x56, 5}},
        {"Outside", 0x120, {0x12, 0x34, 0x56, 0x78}, false, 0, 5, {}},
        {"SignedReg", 0x124, {0xFF, 0xFF, 0xFF, 0xFB}, true, -5, -6, {0xFF, 0xFF, 0xFF, 0xFA}},
    };
}

// Float registers: a single in 4 bytes, a double in 8, in either byte order.
struct FloatRegisterCase {
    // Unlike the integer rows there is no refused form: both the read and the write must succeed.
    std::string name;
    unsigned address;
    std::vector<unsigned char> before;
    double read;
    double written;
    std::vector<unsigned char> after;
};

inline std::vector<FloatRegisterCase> floatRegisterCases()
{
    // The bytes are IEEE 754 patterns: 1.5 as a single is 0x3FC00000, stored as 3F C0 00 00 or, in
    // little-endian order, 00 00 C0 3F. 0.1 is not exact in binary, so its row needs all eight
    // bytes in the right order.
    return {
        {"Single", 0x130, {0x3F, 0xC0, 0, 0}, 1.5, -2.0, {0xC0, 0, 0, 0}},
        {"Double", 0x138, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, 0.1, 2.5, {0x40, 4, 0, 0, 0, 0, 0, 0}},
        {"SingleLE", 0x140, {0, 0, 0xC0, 0x3F}, 1.5, 2.0, {0, 0, 0, 0x40}},
    };
}

// A float written where an integer node takes it: rounded, halves away
// from zero; an index chosen by the entry that holds the value as a number.
struct Landing {
    std::string feature;
    double written;
    // The integer node that is read afterwards, not the feature that was written.
    std::string target;
    std::int64_t landed;
};

inline std::vector<Landing> landings()
{
    // 2.5 and -2.5 land on 3 and -3; rounding halves to even would give 2 and -2. -2.4 gives -2,
    // which rules out rounding down. Each row lands on a value other than the one its target
    // already held, so a write without effect shows up.
    return {
        {"Rounded", 2.5, "RoundTarget", 3}, {"Rounded", -2.5, "RoundTarget", -3}, {"Rounded", -2.4, "RoundTarget", -2},
        {"Chosen", 1.5, "Choice", 1},       {"Chosen", 2.5, "Choice", 2},
    };
}

// Bounds and increments as a caller reads them: a field's from its width
// and sign, a link's from what it links to.
struct Limits {
    std::string name;
    std::int64_t maximum;
    std::int64_t minimum;
    // When false, the increment call itself must fail, and the increment in the row is not
    // compared.
    bool hasIncrement;
    std::int64_t increment;
};

inline std::vector<Limits> limits()
{
    // An 8-bit field spans -128 to 127 when signed and 0 to 255 otherwise; the single bit of Flag
    // spans 0 to 1. Linked has no bounds of its own and reports the 0, 100 and 5 of Stepped.
    return {
        {"SignedTop", 127, -128, false, 0}, {"WideTop", 255, 0, false, 0},
        {"Flag", 1, 0, false, 0},           {"SignedReg", 2147483647, -2147483648LL, false, 0},
        {"Linked", 100, 0, true, 5},
    };
}

// Booleans over an integer, with and without the values they name for on
// and off, and one held on the host: read with the integer at mode, then
// written, leaving the integer at written (a host-held one keeps it).
struct Switch {
    // Also the name of the feature; the struct shares its name with one of the nodes but has no
    // other tie to it.
    std::string name;
    std::int64_t mode;
    bool read;
    bool write;
    // The value of Mode after the write, not the value of the boolean.
    std::int64_t written;
};

inline std::vector<Switch> switches()
{
    // Switch reads true only for its on value 3; 5 is neither 3 nor 2 and reads false, and writing
    // true stores 3. Plain names no values: nonzero 5 reads true, and writing stores 0 or 1. Held
    // has its own value, so Mode stays 9. Its write leaves it false, so a second Held row would
    // start from false.
    return {
        {"Switch", 3, true, false, 2}, {"Switch", 5, false, true, 3}, {"Plain", 5, true, false, 0},
        {"Plain", 0, false, true, 1},  {"Held", 9, true, false, 9},
    };
}

// Commands: the value each writes to "Mode" (from 0), or its refusal.
struct Command {
    std::string name;
    // Since negative means refused, the table cannot describe a command that writes a negative
    // value.
    std::int64_t written;  // -1: refused
    unsigned code;
    std::string text;
};

inline std::vector<Command> commands()
{
    // Go writes its constant 7, GoBy the value 1 of the node One. The refusal of AtFloat names
    // setIntValue, not the command, because the text comes from the integer write to the float X.
    return {
        {"Go", 7, 0, ""},
        {"GoBy", 1, 0, ""},
        {"Aimless", -1, 0x10000004, "no pValue label found in this node Aimless.\n"},
        {"AtFloat", -1, 0x10000004,
         "setIntValue: X is a float feature (Float), which this call does not read or write\n"},
        {"Bare", -1, 0x10000004, "no commandValue or pCommandValue label found in this node Bare.\n"},
    };
}

// The tables through one SDK. open(name) gives that SDK's value object of a
// feature wrapped in an accessor with getInt, setInt, getFloat, setFloat,
// getString and setString (each true on success) and refused(code) (the last
// error's code and text).
template <class Open>
void checkReads(Open open)
{
    // Uses EXPECT throughout, so one failing feature does not hide the rest of the table.
    for (Case const& expected : cases()) {
        auto value = open(expected.name);
        if (expected.isFloat) {
            double v = 0.0;
            EXPECT_EQ(value.getFloat(v), !expected.refused) << expected.name;
            if (!expected.refused) {
                // Allows for a few units in the last place, as the value comes from evaluating a
                // formula.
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

// Writes and reads through the same accessor. A failed ASSERT leaves the function, so the
// remaining rows are then not tried.
template <class Open>
void checkWrites(Open open)
{
    for (Write const& w : writes()) {
        auto value = open(w.name);
        if (w.isFloat) {
            double v = 0.0;
            ASSERT_TRUE(value.setFloat(w.real)) << w.name;
            ASSERT_TRUE(value.getFloat(v)) << w.name;
            // Exact comparison on purpose: a stored value must come back bit for bit, not merely
            // close.
            EXPECT_EQ(v, w.real) << w.name;
        } else {
            std::int64_t v = 0;
            ASSERT_TRUE(value.setInt(w.integer)) << w.name;
            ASSERT_TRUE(value.getInt(v)) << w.name;
            EXPECT_EQ(v, w.integer) << w.name;
        }
    }
}

// lastError fills in the message and returns the code. It is called once per row, right after the
// refused call and before the next open resets the error.
template <class Open, class LastError>
void checkRefusals(Open open, LastError lastError)
{
    for (Refusal const& expected : refusals()) {
        auto value = open(expected.feature);
        std::string text;
        std::int64_t integer = 0;
        // Starts as true so that a call name matching no branch also fails the check for refusal
        // below.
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

// Besides open, needs a camera with put(address, bytes) and get(address, count). The fixture
// passes its World for this.
template <class Open, class Camera>
void checkRegisters(Open open, Camera& camera)
{
    for (RegisterCase const& c : registerCases()) {
        SCOPED_TRACE(c.name);
        camera.put(c.address, c.before);
        std::int64_t v = 0;
        EXPECT_EQ(open(c.name).getInt(v), c.readable);
        if (c.readable) {
            EXPECT_EQ(v, c.read);
        }
        // An empty after means that the write must report failure.
        EXPECT_EQ(open(c.name).setInt(c.written), !c.after.empty());
        // Compares the whole register, so a field write that disturbs the bits beside the field
        // fails. After a refused write the bytes must equal those from before.
        EXPECT_EQ(camera.get(c.address, static_cast<unsigned>(c.before.size())), c.after.empty() ? c.before : c.after);
    }
    for (FloatRegisterCase const& c : floatRegisterCases()) {
        SCOPED_TRACE(c.name);
        camera.put(c.address, c.before);
        double v = 0;
        ASSERT_TRUE(open(c.name).getFloat(v));
        EXPECT_EQ(v, c.read);
        ASSERT_TRUE(open(c.name).setFloat(c.written));
        EXPECT_EQ(camera.get(c.address, static_cast<unsigned>(c.before.size())), c.after);
    }
    for (Landing const& l : landings()) {
        SCOPED_TRACE(l.feature + " " + std::to_string(l.written));
        std::int64_t v = 0;
        ASSERT_TRUE(open(l.feature).setFloat(l.written));
        // Read from the target, since reading the written feature would go back through its
        // formula or index and could hide where the value landed.
        ASSERT_TRUE(open(l.target).getInt(v));
        EXPECT_EQ(v, l.landed);
    }
    for (Limits const& l : limits()) {
        SCOPED_TRACE(l.name);
        std::int64_t maximum = 0, minimum = 0, increment = 0;
        // The maximum comes first in this call, then the minimum.
        ASSERT_TRUE(open(l.name).getBounds(maximum, minimum));
        EXPECT_EQ(maximum, l.maximum);
        EXPECT_EQ(minimum, l.minimum);
        EXPECT_EQ(open(l.name).getIncrement(increment), l.hasIncrement);
        if (l.hasIncrement) {
            EXPECT_EQ(increment, l.increment);
        }
    }
}

// A register block whose end falls inside a word: read and written in
// pieces of whole words, the bytes after it kept.
template <class Open, class Camera>
void checkBlocks(Open open, Camera& camera)
{
    // Fills two bytes more than the 6-byte register holds; 7 and 8 are the neighbours that must
    // survive the write.
    camera.put(0x150, {1, 2, 3, 4, 5, 6, 7, 8});
    // Sized in advance to the length of the register, 6 bytes.
    std::vector<unsigned char> bytes(6);
    ASSERT_TRUE(open("Block").getBlock(bytes));
    // The outer parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(open("Block").setBlock({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
    EXPECT_EQ(camera.get(0x150, 8), (std::vector<unsigned char>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 7, 8}));
    // Longer than the register: refused, nothing written.
    std::vector<unsigned char> const tooLong(7, 0xEE);
    // One byte over the length. The filler 0xEE occurs nowhere in the expected bytes, so even a
    // partial write would be seen.
    EXPECT_FALSE(open("Block").setBlock(tooLong));
    EXPECT_EQ(camera.get(0x150, 8), (std::vector<unsigned char>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 7, 8}));
}

// Drives both tables through the shared node Mode: booleans start from the row's mode, commands
// from 0.
template <class Open, class LastError>
void checkSwitchesAndCommands(Open open, LastError lastError)
{
    for (Switch const& c : switches()) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.mode));
        ASSERT_TRUE(open("Mode").setInt(c.mode));
        // Starts as the opposite of the expected value, so a getBool that succeeds without setting
        // it is noticed. The second read works the same way, as each row writes the opposite of
        // what it read.
        bool on = !c.read;
        ASSERT_TRUE(open(c.name).getBool(on));
        EXPECT_EQ(on, c.read);
        ASSERT_TRUE(open(c.name).setBool(c.write));
        ASSERT_TRUE(open(c.name).getBool(on));
        EXPECT_EQ(on, c.write);
        std::int64_t mode = 0;
        ASSERT_TRUE(open("Mode").getInt(mode));
        EXPECT_EQ(mode, c.written);
    }
    for (Command const& c : commands()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open("Mode").setInt(0));
        // The error has to be fetched right after this call, because the open of Mode further down
        // clears it.
        bool const done = open(c.name).execute();
        std::string text;
        unsigned const code = lastError(text);
        // Neither a value in the table nor the 0 set before, so a read that leaves it untouched
        // fails.
        std::int64_t mode = -2;
        ASSERT_TRUE(open("Mode").getInt(mode));
        EXPECT_EQ(done, c.written >= 0);
        // A refused command must leave Mode at the 0 it was given.
        EXPECT_EQ(mode, c.written >= 0 ? c.written : 0);
        if (c.written < 0) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(text, c.text);
        }
    }
}

// An SDK's fixture: World holds the description and the camera and gives
// value(name), the SDK's value object of a feature; Access wraps it.
template <class World, class Access>
struct Fixture : ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so each starts with a World of its
    // own.
    World world;

    // Wraps the raw pointer from World without taking it over here; the wrapper is created anew on
    // each call.
    Access open(std::string const& name)
    {
        // Clears the last error first, so that a code read after the next call does not stem from
        // an earlier one.
        Corvane::Vedov::setLastError(0);
        auto* value = world.value(name);
        EXPECT_NE(value, nullptr) << name;
        return Access{value};
    }
};

}  // namespace EngineCases

// The tests of an SDK's fixture, whose open(name) gives an accessor as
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
    }                                                                                                                  \
    TEST_F(Fixture, ReadsAndWritesRegistersAsTheOtherSdkDoes)                                                          \
    {                                                                                                                  \
        EngineCases::checkRegisters([this](std::string const& name) { return open(name); }, world);                    \
    }                                                                                                                  \
    TEST_F(Fixture, MovesRegisterBlocksAsTheOtherSdkDoes)                                                              \
    {                                                                                                                  \
        EngineCases::checkBlocks([this](std::string const& name) { return open(name); }, world);                       \
    }                                                                                                                  \
    TEST_F(Fixture, SwitchesAndCommandsAsTheOtherSdkDoes)                                                              \
    {                                                                                                                  \
        EngineCases::checkSwitchesAndCommands([this](std::string const& name) { return open(name); },                  \
                                              [](std::string& text) {                                                  \
                                                  int const code = Corvane::Vedov::getLastError();                     \
                                                  text = Corvane::Vedov::getErrMsg(code);                              \
                                                  return static_cast<unsigned>(code);                                  \
                                              });                                                                      \
    }
