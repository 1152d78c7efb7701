// Integer and float values computed from small descriptions over the fake camera.
#include "infrakit/tests/log_lines.h"
#include "value_fixtures.h"

#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KLGenApi;
using namespace ValueTest;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;

namespace {

// Builds one register element with a fixed length of 4, access RW and the port Device. Nothing is
// escaped: `extra` goes in as raw XML just before the closing tag, so it must be well-formed.
std::string reg(char const* name, char const* type, char const* address, char const* extra = "")
{
    return std::string("<") + type + " Name=\"" + name + "\"><Address>" + address +
           "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>" + extra + "</" + type + ">\n";
}

}  // namespace

TEST(IntValue, RegistersReadAndWriteWithSignEndiannessAndBitFields)
{
    // The three masked nodes share address 0x10C, so a write through one shows in the others. MSB
    // 24 and LSB 31 select the lowest byte here, as big-endian registers count bits from the most
    // significant one: 0x12345678 gives 0x78.
    Description d(reg("Plain", "IntReg", "0x100") + reg("Signed", "IntReg", "0x104", "<Sign>Signed</Sign>") +
                  reg("Little", "IntReg", "0x108", "<Endianess>LittleEndian</Endianess>") +
                  reg("Far", "IntReg", "0x10000") +
                  reg("Field", "MaskedIntReg", "0x10C", "<MSB>24</MSB><LSB>31</LSB>") +
                  reg("SignedField", "MaskedIntReg", "0x10C", "<MSB>24</MSB><LSB>31</LSB><Sign>Signed</Sign>") +
                  reg("Reversed", "MaskedIntReg", "0x10C", "<MSB>31</MSB><LSB>24</LSB>"));
    Camera c;
    // 0xFFFFFFFB is 4294967291 unsigned and -5 signed, and 0x78563412 is 0x12345678 with its bytes
    // swapped. Address 0x10000 no longer fits 16 bits, so a shortened address would miss the 7.
    c.fake->registers = {
        {0x100, 0xFFFFFFFBu}, {0x104, 0xFFFFFFFBu}, {0x108, 0x78563412u}, {0x10000, 7}, {0x10C, 0x12345678u}};
    int64 v = 0;
    ASSERT_TRUE(c.value(d, "Plain")->getIntValue(v));
    EXPECT_EQ(v, 4294967291);
    ASSERT_TRUE(c.value(d, "Signed")->getIntValue(v));
    EXPECT_EQ(v, -5);
    // A negative value keeps its two's complement bits.
    ASSERT_TRUE(c.value(d, "Signed")->setIntValue(-5));
    EXPECT_EQ(c.fake->registers[0x104], 0xFFFFFFFBu);
    ASSERT_TRUE(c.value(d, "Little")->getIntValue(v));
    EXPECT_EQ(v, 0x12345678);
    ASSERT_TRUE(c.value(d, "Little")->setIntValue(0x01020304));
    EXPECT_EQ(c.fake->registers[0x108], 0x04030201u);
    ASSERT_TRUE(c.value(d, "Far")->getIntValue(v));
    EXPECT_EQ(v, 7);

    ASSERT_TRUE(c.value(d, "Field")->getIntValue(v));
    EXPECT_EQ(v, 0x78);
    ASSERT_TRUE(c.value(d, "Field")->setIntValue(0x1FF));  // clamped to the field, other bits kept
    EXPECT_EQ(c.fake->registers[0x10C], 0x123456FFu);
    // Reads the byte 0xFF left by the write to Field: -1 with a sign, 255 through Reversed without
    // one.
    ASSERT_TRUE(c.value(d, "SignedField")->getIntValue(v));
    EXPECT_EQ(v, -1);
    // Its ends named the other way round give the same field.
    ASSERT_TRUE(c.value(d, "Reversed")->getIntValue(v));
    EXPECT_EQ(v, 0xFF);
    ASSERT_TRUE(c.value(d, "Reversed")->setIntValue(5));
    EXPECT_EQ(c.fake->registers[0x10C], 0x12345605u);

    // A failing camera fails the read with error 1.
    c.fake->failingAddresses = {0x100};
    setLastError(0);
    LogLines log;
    EXPECT_FALSE(c.value(d, "Plain")->getIntValue(v));
    EXPECT_EQ(getLastError(), 1);
    EXPECT_TRUE(log.contains("fail to get register value for parameter:Plain"));
}

TEST(IntValue, ConstantsReferencesAndIndexTables)
{
    // Sel starts at 3, which matches neither index of Indexed. Offset names Base before Base is
    // declared, so references must resolve by name and not by order.
    Description d(R"(
      <Integer Name="Constant"><Value>-1</Value></Integer>
      <Integer Name="Hex"><Value>0x10</Value><Inc>0x4</Inc><Min>0x2</Min><Max>0x20</Max></Integer>
      <Integer Name="Pointer"><pValue>Constant</pValue></Integer>
      <Integer Name="Sel"><Value>3</Value></Integer>
      <Integer Name="Indexed">
        <pIndex>Sel</pIndex>
        <ValueIndexed Index="1">10</ValueIndexed>
        <ValueIndexed Index="2">20</ValueIndexed>
        <ValueDefault>7</ValueDefault>
      </Integer>
      <Integer Name="NoLimits"><Value>1</Value><Max>5</Max></Integer>
      <IntReg Name="Offset"><Address>0x100</Address><Length>4</Length><pAddress>Base</pAddress><pPort>Device</pPort></IntReg>
      <Integer Name="Base"><Value>0x20</Value></Integer>
    )");
    Camera c;
    int64 v = 0;
    ASSERT_TRUE(c.value(d, "Constant")->getIntValue(v));
    EXPECT_EQ(v, -1);
    // Written constants live on the host, with all 64 bits.
    int64 const big = (int64(1) << 40) + 3;
    // Pointer holds no value of its own: the write goes through to Constant. Cut to 32 bits, the
    // number would come back as 3.
    ASSERT_TRUE(c.value(d, "Pointer")->setIntValue(big));
    ASSERT_TRUE(c.value(d, "Constant")->getIntValue(v));
    EXPECT_EQ(v, big);
    EXPECT_TRUE(c.fake->accesses.empty());

    int64 inc = 0, max = 0, min = 0;
    ASSERT_TRUE(c.value(d, "Hex")->getIntValue(v));
    ASSERT_TRUE(c.value(d, "Hex")->getIntIncrement(inc));
    ASSERT_TRUE(c.value(d, "Hex")->getIntMaxMin(max, min));
    EXPECT_EQ(v, 16);
    EXPECT_EQ(inc, 4);
    EXPECT_EQ(max, 32);
    EXPECT_EQ(min, 2);
    EXPECT_FALSE(c.value(d, "Constant")->getIntIncrement(inc));
    // Cleared because it still holds 32 from Hex. The call fails as NoLimits has no Min, yet it
    // stores the 5, so a false return does not mean the outputs are untouched.
    max = 0;
    EXPECT_FALSE(c.value(d, "NoLimits")->getIntMaxMin(max, min));
    EXPECT_EQ(max, 5);

    IGenValue* indexed = c.value(d, "Indexed");
    ASSERT_TRUE(indexed->getIntValue(v));
    EXPECT_EQ(v, 7);  // no entry for index 3: the default
    // A write to an indexed node looks for the entry holding that value and stores its index in
    // the selector: 20 belongs to index 2, so Sel changes from 3 to 2.
    ASSERT_TRUE(indexed->setIntValue(20));
    ASSERT_TRUE(c.value(d, "Sel")->getIntValue(v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(indexed->getIntValue(v));
    EXPECT_EQ(v, 20);
    LogLines log;
    setLastError(0);
    // 7 is the default's value, but the default has no index that could go into Sel, so the write
    // is refused.
    EXPECT_FALSE(indexed->setIntValue(7));
    EXPECT_EQ(getLastError(), 0x10000004);
    EXPECT_TRUE(log.contains("no matched index found for this value(7), node=Indexed.\n"));

    uint32 address = 0;
    ASSERT_TRUE(c.value(d, "Offset")->getRegisterAddr(address));
    EXPECT_EQ(address, 0x120u);
    bool isUnsigned = false;
    ASSERT_TRUE(c.value(d, "Constant")->isUnsigned(isUnsigned));
    EXPECT_TRUE(isUnsigned);
}

TEST(IntValue, FormulasComputeFromTheirVariablesAndFailLoudly)
{
    // Huge is 2^60 + 1, which a double cannot hold: its 53 bits of precision would round it to
    // 2^60. Exact therefore shows that integer formulas keep full 64-bit integers.
    Description d(R"(
      <Integer Name="A"><Value>6</Value></Integer>
      <Float Name="F"><Value>2.5</Value></Float>
      <Integer Name="Huge"><Value>1152921504606846977</Value></Integer>
      <IntSwissKnife Name="Knife">
        <pVariable Name="A">A</pVariable><pVariable Name="F">F</pVariable>
        <Formula>A * 10 + F + (A &gt; 5)</Formula>
      </IntSwissKnife>
      <IntSwissKnife Name="Exact"><pVariable Name="H">Huge</pVariable><Formula>H</Formula></IntSwissKnife>
      <IntSwissKnife Name="Broken"><Formula>1 / 0</Formula></IntSwissKnife>
      <IntReg Name="Raw"><Address>0x40</Address><Length>4</Length><pPort>Device</pPort><Sign>Signed</Sign></IntReg>
      <IntConverter Name="Twice"><pValue>Raw</pValue><FormulaFrom>FROM * 2</FormulaFrom><FormulaTo>TO / 2</FormulaTo></IntConverter>
      <IntConverter Name="BadTo"><pValue>Raw</pValue><FormulaFrom>FROM</FormulaFrom><FormulaTo>TO $ 2</FormulaTo></IntConverter>
    )");
    Camera c;
    int64 v = 0;
    // A float variable reads as 0 through the integer reader.
    ASSERT_TRUE(c.value(d, "Knife")->getIntValue(v));
    // A is 6, F counts as 0 and the comparison gives 1: 6 * 10 + 0 + 1.
    EXPECT_EQ(v, 61);
    ASSERT_TRUE(c.value(d, "Exact")->getIntValue(v));
    EXPECT_EQ(v, (int64(1) << 60) + 1);

    LogLines log;
    setLastError(0);
    // A formula gives no way back from a result to its variables, so the write is refused. The log
    // quotes the formula as the XML spells it, with the entity not decoded.
    EXPECT_FALSE(c.value(d, "Knife")->setIntValue(1));
    EXPECT_EQ(getLastError(), 0x1000000A);
    EXPECT_TRUE(log.contains("can not set value for IntSwissKnife parameter. formula=A * 10 + F + (A &gt; 5)"));

    v = 99;
    EXPECT_FALSE(c.value(d, "Broken")->getIntValue(v));

    // -1 read from the camera is a value like any other for FROM.
    c.fake->registers[0x40] = 0xFFFFFFFFu;
    ASSERT_TRUE(c.value(d, "Twice")->getIntValue(v));
    EXPECT_EQ(v, -2);
    // TO stands for the written value: 10 / 2 stores 5 in Raw's register.
    ASSERT_TRUE(c.value(d, "Twice")->setIntValue(10));
    EXPECT_EQ(c.fake->registers[0x40], 5u);
    // Cleared so that the list shows the accesses of the next write alone. Its formula does not
    // parse, and that must be found before Raw's register is touched.
    c.fake->accesses.clear();
    EXPECT_FALSE(c.value(d, "BadTo")->setIntValue(10));
    EXPECT_TRUE(c.fake->accesses.empty());
}

TEST(FloatValue, RegistersConstantsConvertersAndIndexTables)
{
    // Rounded's FormulaTo calls the written value FROM, where Twice above calls it TO; both names
    // work. Sel is shared by Indexed and Indexed6, so a write to either moves the selector of
    // both.
    Description d(R"(
      <FloatReg Name="Single"><Address>0x200</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></FloatReg>
      <FloatReg Name="Double"><Address>0x300</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></FloatReg>
      <Float Name="Constant"><Value>1.25</Value><Min>0</Min><Max>fast</Max></Float>
      <Integer Name="Target"><Value>0</Value></Integer>
      <Converter Name="Rounded"><pValue>Target</pValue><FormulaFrom>FROM</FormulaFrom><FormulaTo>FROM</FormulaTo></Converter>
      <Integer Name="Sel"><Value>2</Value></Integer>
      <Float Name="Indexed"><pIndex>Sel</pIndex><ValueIndexed Index="2">2.5</ValueIndexed></Float>
      <Float Name="Indexed6"><pIndex>Sel</pIndex><ValueIndexed Index="4">2.500000</ValueIndexed></Float>
      <Float Name="Exposure"><Value>10</Value><Unit>us</Unit></Float>
      <Converter Name="ExposureView"><pValue>Exposure</pValue><FormulaFrom>FROM</FormulaFrom><FormulaTo>TO</FormulaTo></Converter>
      <SwissKnife Name="Knife"><Formula>1.5</Formula></SwissKnife>
    )");
    Camera c;
    // 0x3FC00000 is the IEEE 754 single 1.5, and 0xC0000000 is -2.0.
    c.fake->registers[0x200] = 0x3FC00000u;
    double v = 0;
    ASSERT_TRUE(c.value(d, "Single")->getFloatValue(v));
    EXPECT_EQ(v, 1.5);
    ASSERT_TRUE(c.value(d, "Single")->setFloatValue(-2.0));
    EXPECT_EQ(c.fake->registers[0x200], 0xC0000000u);

    // Eight bytes are a double, big-endian in camera memory.
    ASSERT_TRUE(c.value(d, "Double")->setFloatValue(0.1));
    // 0.1 as a double is 0x3FB999999999999A, so the first byte is 0x3F and the last 0x9A.
    EXPECT_EQ(c.fake->memory[0x300], 0x3F);
    EXPECT_EQ(c.fake->memory[0x307], 0x9A);
    ASSERT_TRUE(c.value(d, "Double")->getFloatValue(v));
    EXPECT_EQ(v, 0.1);

    ASSERT_TRUE(c.value(d, "Constant")->setFloatValue(0.1));
    ASSERT_TRUE(c.value(d, "Constant")->getFloatValue(v));
    EXPECT_EQ(v, 0.1);

    int64 target = 0;
    // The integer target takes the nearest whole number, and halves go away from zero. Truncating
    // would give 2 for 2.5, and floor(x + 0.5) would give -2 for -2.5.
    for (auto const& write : {std::make_pair(2.5, 3), std::make_pair(-2.5, -3), std::make_pair(-2.4, -2)}) {
        ASSERT_TRUE(c.value(d, "Rounded")->setFloatValue(write.first));
        ASSERT_TRUE(c.value(d, "Target")->getIntValue(target));
        EXPECT_EQ(target, write.second) << write.first;
    }

    ASSERT_TRUE(c.value(d, "Indexed")->getFloatValue(v));
    EXPECT_EQ(v, 2.5);
    // Entries are compared with the written value as numbers.
    LogLines log;
    ASSERT_TRUE(c.value(d, "Indexed")->setFloatValue(2.5));
    ASSERT_TRUE(c.value(d, "Sel")->getIntValue(target));
    EXPECT_EQ(target, 2);
    EXPECT_FALSE(c.value(d, "Indexed")->setFloatValue(3.5));
    EXPECT_TRUE(log.contains("no matched index found for this value(3.500000), node=Indexed."));
    ASSERT_TRUE(c.value(d, "Indexed6")->setFloatValue(2.5));
    ASSERT_TRUE(c.value(d, "Sel")->getIntValue(target));
    EXPECT_EQ(target, 4);

    std::string unit;
    // ExposureView has no Unit of its own and gives that of Exposure, the node its pValue names.
    // Knife has neither a Unit nor a pValue, so its call fails.
    ASSERT_TRUE(c.value(d, "ExposureView")->getUnit(unit));
    EXPECT_EQ(unit, "us");
    EXPECT_FALSE(c.value(d, "Knife")->getUnit(unit));

    // -1 marks an output that was not set. Max is no number, yet the call returns true and leaves
    // `max` alone, so a caller must give both arguments a start value.
    double max = -1, min = -1;
    EXPECT_TRUE(c.value(d, "Constant")->getFloatMaxMin(max, min));
    EXPECT_EQ(max, -1);  // present but not a number
    EXPECT_EQ(min, 0);

    setLastError(0);
    EXPECT_FALSE(c.value(d, "Knife")->setFloatValue(1));
    EXPECT_EQ(getLastError(), 0x1000000A);
}

TEST(ValueNumbers, ElementsReadDecimalAndHexadecimal)
{
    // `result` follows the sscanf convention: 1 for a number read, 0 for text that starts with
    // none, -1 for empty or blank text. For 0 and -1 the value stays at 99. Sixteen F digits wrap
    // to -1, 010 is decimal 10 and not octal 8, and a bare 0x counts as 0.
    struct Case {
        char const* text;
        int result;
        int64 value;
    } const cases[] = {
        {"16", 1, 16},   {"0x10", 1, 16},   {"0X1f", 1, 31},  {"-1", 1, -1},
        {" 42 ", 1, 42}, {"-0x10", 1, -16}, {"12abc", 1, 12}, {"0xFFFFFFFFFFFFFFFF", 1, -1},
        {"", -1, 99},    {"  ", -1, 99},    {"abc", 0, 99},   {"0x", 1, 0},
        {"010", 1, 10},
    };
    for (Case const& c : cases) {
        int64 value = 99;
        EXPECT_EQ(scanInt64(c.text, value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double real = 0;
    EXPECT_EQ(scanDouble("0x10", real), 1);
    EXPECT_EQ(real, 16.0);
    EXPECT_EQ(scanDouble("1.5e1", real), 1);
    EXPECT_EQ(real, 15.0);
    EXPECT_EQ(scanDouble("fast", real), 0);
    // Decoding makes one pass: the amp entity in the last part becomes an ampersand, and the gt
    // entity this forms is not decoded again.
    EXPECT_EQ(decodeEntities("a &gt; b &amp;&amp; c &lt;= d &amp;gt;"), "a > b && c <= d &gt;");
}
