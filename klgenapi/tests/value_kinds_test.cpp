// Booleans, commands, registers, strings, raw event data, access rules,
// enumerations and the protocol object's register cache.
#include "infrakit/tests/log_lines.h"
#include "value_fixtures.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace KLGenApi;
using namespace ValueTest;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;

TEST(OtherValues, BooleansAndCommands)
{
    // One description serves both cameras below, so whatever differs between them is kept per
    // device and not in the nodes. Orphan has a value to write but no pValue to write it to.
    Description d(R"(
      <Boolean Name="Flag"><Value>1</Value></Boolean>
      <IntReg Name="FlagReg"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
      <Boolean Name="Linked"><pValue>FlagReg</pValue></Boolean>
      <IntReg Name="StartReg"><Address>0x20</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
      <Command Name="Start"><pValue>StartReg</pValue><CommandValue>1</CommandValue></Command>
      <Command Name="Orphan"><CommandValue>1</CommandValue></Command>
    )");
    Camera one, two;
    bool flag = false;
    ASSERT_TRUE(one.value(d, "Flag")->getBoolValue(flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(one.value(d, "Flag")->setBoolValue(false));
    ASSERT_TRUE(one.value(d, "Flag")->getBoolValue(flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(one.fake->accesses.empty());
    ASSERT_TRUE(two.value(d, "Flag")->getBoolValue(flag));
    EXPECT_TRUE(flag);  // each device keeps its own host values

    // A register value other than 1 can read as true, here 2. Writing true stores 1, and the
    // register is set to 0 first so that the 1 can come from that write alone.
    one.fake->registers[0x10] = 2;
    ASSERT_TRUE(one.value(d, "Linked")->getBoolValue(flag));
    EXPECT_TRUE(flag);
    one.fake->registers[0x10] = 0;
    ASSERT_TRUE(one.value(d, "Linked")->setBoolValue(true));
    EXPECT_EQ(one.fake->registers[0x10], 1u);

    // Executing writes CommandValue through pValue, so StartReg gets 1. Orphan fails because it
    // has no such target.
    ASSERT_TRUE(one.value(d, "Start")->execute());
    EXPECT_EQ(one.fake->registers[0x20], 1u);
    LogLines log;
    setLastError(0);
    EXPECT_FALSE(one.value(d, "Orphan")->execute());
    EXPECT_EQ(getLastError(), 0x10000004);

    // What the class does not offer fails with a warning, and the caller
    // learns it from the last error, which names the node.
    std::string unit;
    setLastError(0);
    EXPECT_FALSE(one.value(d, "Flag")->getUnit(unit));
    EXPECT_EQ(getLastError(), 0x10000004);
    EXPECT_NE(std::string(Corvane::Vedov::getErrMsg(0x10000004)).find("Flag is a boolean feature"), std::string::npos);
    EXPECT_TRUE(log.contains("getUnit: Flag is a boolean feature (Boolean), which this call does not read or write"));
}

TEST(OtherValues, RegisterBlocksAndStrings)
{
    // Block's length of 10 is no multiple of four, Long and Wide are longer than one 532-byte
    // transfer, and None has no bytes at all.
    Description d(R"(
      <Register Name="Block"><Address>0x1000</Address><Length>10</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></Register>
      <Register Name="Long"><Address>0x2000</Address><Length>1100</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></Register>
      <StringReg Name="Text"><Address>0x3000</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
      <StringReg Name="Offset"><Address>0x100</Address><Length>4</Length><pAddress>Base</pAddress><pPort>Device</pPort></StringReg>
      <Integer Name="Base"><Value>0x20</Value></Integer>
      <String Name="Host"><Value>hello</Value></String>
      <StringReg Name="Wide"><Address>0x4000</Address><Length>600</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
      <StringReg Name="None"><Address>0x4400</Address><Length>0</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
    )");
    Camera c;
    // Fills six bytes more than Block holds, so that anything read or written past its end would
    // be seen.
    for (unsigned i = 0; i < 16; ++i)
        c.fake->memory[0x1000 + i] = static_cast<unsigned char>(0xA0 + i);

    unsigned char buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    // The camera is read in multiples of four bytes, so 10 becomes 12, but ten bytes are copied
    // out. buffer[10] keeps its 0xEE, which shows that the two spare bytes stay inside.
    ASSERT_TRUE(c.value(d, "Block")->getRegBuffer(buffer, 10));
    EXPECT_EQ(c.fake->accesses, std::vector<std::string>{"readMemory 0x1000+12"});
    EXPECT_EQ(buffer[9], 0xA9);
    EXPECT_EQ(buffer[10], 0xEE);
    LogLines log;
    EXPECT_FALSE(c.value(d, "Block")->getRegBuffer(buffer, 11));
    EXPECT_TRUE(log.contains("read length too bigger for this register(Block)."));
    EXPECT_FALSE(c.value(d, "Block")->getRegBuffer(buffer, -1));

    // The bytes after a short write keep their values.
    unsigned char const five[5] = {1, 2, 3, 4, 5};
    // Five bytes reach one byte into the second group of four. 0x1004 becomes 5, while 0x1005 to
    // 0x1007 belong to the same group and must come out of the write as they were.
    ASSERT_TRUE(c.value(d, "Block")->setRegBuffer(five, 5));
    EXPECT_EQ(c.fake->memory[0x1004], 5);
    EXPECT_EQ(c.fake->memory[0x1005], 0xA5);
    EXPECT_EQ(c.fake->memory[0x1007], 0xA7);
    // `five` holds five bytes, so a length of 11 has to be refused before the source is read.
    EXPECT_FALSE(c.value(d, "Block")->setRegBuffer(five, 11));

    // Long blocks go in pieces of 532 bytes.
    std::vector<unsigned char> big(1100, 0x5A);
    c.fake->accesses.clear();
    // 532 is 0x214, so the pieces start at 0x2000, 0x2214 and 0x2428, and 1100 - 2 * 532 leaves
    // 36.
    ASSERT_TRUE(c.value(d, "Long")->setRegBuffer(big.data(), 1100));
    EXPECT_EQ(c.fake->accesses,
              (std::vector<std::string>{"writeMemory 0x2000+532", "writeMemory 0x2214+532", "writeMemory 0x2428+36"}));
    std::vector<unsigned char> back(1100, 0);
    ASSERT_TRUE(c.value(d, "Long")->getRegBuffer(back.data(), 1100));
    EXPECT_EQ(back, big);

    std::memcpy(buffer, "abc\0\0\0\0\0", 8);
    for (unsigned i = 0; i < 8; ++i)
        c.fake->memory[0x3000 + i] = buffer[i];
    std::string text;
    // The text ends at the first zero byte, though the register is eight bytes long.
    ASSERT_TRUE(c.value(d, "Text")->getStringValue(text));
    EXPECT_EQ(text, "abc");
    // Writing xy over abc must also clear the third byte, or the next read would give xyc.
    ASSERT_TRUE(c.value(d, "Text")->setStringValue("xy"));
    EXPECT_EQ(c.fake->memory[0x3001], 'y');
    EXPECT_EQ(c.fake->memory[0x3002], 0);
    // Nine characters do not fit the eight bytes. The maximum length is the register's full 8,
    // with no byte held back for a terminating zero.
    EXPECT_FALSE(c.value(d, "Text")->setStringValue("too long!"));
    uint32 length = 0;
    ASSERT_TRUE(c.value(d, "Text")->getMaxStringLen(length));
    EXPECT_EQ(length, 8u);

    std::string const wide(599, 'w');
    ASSERT_TRUE(c.value(d, "Wide")->setStringValue(wide));
    ASSERT_TRUE(c.value(d, "Wide")->getStringValue(text));
    EXPECT_EQ(text, wide);

    // A register of no length takes an empty text and holds nothing.
    ASSERT_TRUE(c.value(d, "None")->setStringValue(""));
    EXPECT_FALSE(c.value(d, "None")->setStringValue("x"));

    uint32 address = 0;
    ASSERT_TRUE(c.value(d, "Offset")->getRegisterAddr(address));
    EXPECT_EQ(address, 0x120u);

    ASSERT_TRUE(c.value(d, "Host")->getStringValue(text));
    EXPECT_EQ(text, "hello");
    ASSERT_TRUE(c.value(d, "Host")->setStringValue("bye"));
    ASSERT_TRUE(c.value(d, "Host")->getStringValue(text));
    EXPECT_EQ(text, "bye");
}

TEST(OtherValues, RawEventAndChunkData)
{
    // Nodes on the Chunk port take their bytes from a block handed over by the caller, and Address
    // is an offset into it. Before starts ahead of the block, Past would need bytes 2 to 5 of a
    // block that ends at 4, and Odd fits but has a length of 3, which is refused.
    Description d(R"(
      <Port Name="Chunk"><ChunkID>1234</ChunkID></Port>
      <IntReg Name="Big"><Address>0</Address><Length>4</Length><pPort>Chunk</pPort></IntReg>
      <IntReg Name="Little"><Address>0</Address><Length>4</Length><pPort>Chunk</pPort><Endianess>LittleEndian</Endianess></IntReg>
      <IntReg Name="Byte"><Address>4</Address><Length>1</Length><pPort>Chunk</pPort></IntReg>
      <IntReg Name="Before"><Address>-4</Address><Length>4</Length><pPort>Chunk</pPort></IntReg>
      <IntReg Name="Past"><Address>2</Address><Length>4</Length><pPort>Chunk</pPort></IntReg>
      <IntReg Name="Odd"><Address>0</Address><Length>3</Length><pPort>Chunk</pPort></IntReg>
    )");
    Camera c;
    unsigned char const data[5] = {0, 0, 1, 2, 0xFF};
    int64 v = 0;
    LogLines log;
    EXPECT_FALSE(c.value(d, "Big")->getIntValue(v));
    EXPECT_TRUE(log.contains("port is Chunk, parameter(Big) not available now."));
    for (char const* name : {"Big", "Little", "Byte", "Before", "Past", "Odd"})
        IGenValue::updateValueByRawData(d.node(name), &c.protocol, data, sizeof data);
    ASSERT_TRUE(c.value(d, "Big")->getIntValue(v));
    // Bytes 0, 0, 1, 2 are 0x00000102, or 258, in big-endian order and 0x02010000, or 33619968, in
    // little-endian order.
    EXPECT_EQ(v, 258);
    ASSERT_TRUE(c.value(d, "Little")->getIntValue(v));
    EXPECT_EQ(v, 33619968);
    ASSERT_TRUE(c.value(d, "Byte")->getIntValue(v));
    EXPECT_EQ(v, -1);
    for (char const* name : {"Before", "Past", "Odd"}) {
        setLastError(0);
        IGenValue::updateValueByRawData(d.node(name), &c.protocol, data, sizeof data);
        EXPECT_EQ(getLastError(), 9) << name;
        EXPECT_FALSE(c.value(d, name)->getIntValue(v)) << name;
    }
}

TEST(ValueObjects, DispatchAccessAndRepresentation)
{
    // The flags are nodes named by reference: One and Zero serve as true and false, and Word is a
    // String, which cannot serve as either. CurrentIP, MACHigh and Plain carry the same
    // Representation text and differ in name alone.
    Description d(R"(
      <Integer Name="WriteOnly"><Value>1</Value><AccessMode>WO</AccessMode></Integer>
      <Integer Name="ReadOnly"><Value>1</Value><AccessMode>RO</AccessMode></Integer>
      <Integer Name="Both"><Value>1</Value><AccessMode>RW</AccessMode></Integer>
      <Integer Name="Bare"><Value>1</Value></Integer>
      <Integer Name="Zero"><Value>0</Value></Integer>
      <Integer Name="One"><Value>1</Value></Integer>
      <String Name="Word"><Value>x</Value></String>
      <Integer Name="Locked"><Value>1</Value><AccessMode>RW</AccessMode><pIsLocked>One</pIsLocked></Integer>
      <Integer Name="Missing"><Value>1</Value><AccessMode>RW</AccessMode><pIsAvailable>Zero</pIsAvailable><pIsImplemented>One</pIsImplemented></Integer>
      <Integer Name="OddFlags"><Value>1</Value><AccessMode>RW</AccessMode><pIsAvailable>Word</pIsAvailable><pIsImplemented>Word</pIsImplemented><pIsLocked>Word</pIsLocked></Integer>
      <Integer Name="CurrentIP"><Value>1</Value><Representation>HexNumber</Representation></Integer>
      <Integer Name="MACHigh"><Value>1</Value><Representation>HexNumber</Representation></Integer>
      <Integer Name="Plain"><Value>1</Value><Representation>HexNumber</Representation></Integer>
      <Integer Name="ViaPointer"><pValue>CurrentIP</pValue></Integer>
      <Integer Name="Odd"><Value>1</Value></Integer>
      <Category Name="Group"><pFeature>Bare</pFeature></Category>
    )");
    Camera c;
    // How the rules combine: no AccessMode means both ways, a lock takes away writing, and a node
    // that is not available also loses writing but still counts as readable. A Category is
    // readable and not writable. Flags that point to a String are passed over, so OddFlags keeps
    // its RW.
    struct Access {
        char const* name;
        bool readable;
        bool writable;
    } const table[] = {{"WriteOnly", false, true}, {"ReadOnly", true, false}, {"Both", true, true},
                       {"Bare", true, true},       {"Locked", true, false},   {"Missing", true, false},
                       {"OddFlags", true, true},   {"Group", true, false}};
    LogLines log;
    for (Access const& a : table) {
        IGenValue* value = c.value(d, a.name);
        ASSERT_NE(value, nullptr) << a.name;
        EXPECT_EQ(value->isReadable(), a.readable) << a.name;
        EXPECT_EQ(value->isWriteable(), a.writable) << a.name;
    }
    EXPECT_FALSE(c.value(d, "Missing")->isAvailable());
    EXPECT_TRUE(c.value(d, "Missing")->isImplemented());
    EXPECT_TRUE(log.contains("unexpected type(1342177280) node(Word) found for label PISAVAILABLE."));
    EXPECT_TRUE(log.contains("unexpected type(1342177280) node(Word) found for label PISIMPLEMENTED."));
    EXPECT_TRUE(log.contains("unexpected type(1342177280) node(Word) found for label PISLOCKED."));
    EXPECT_TRUE(log.contains("(KLGenApi::IGenValue::isAvailable["));

    // Plain shows what HexNumber gives, 4; the names CurrentIP and MACHigh turn the same text into
    // 5 and 6. ViaPointer takes the 5 from the node it points to, and a node with no
    // Representation gives 7.
    EXPECT_EQ(c.value(d, "CurrentIP")->getRepresentation(), 5);
    EXPECT_EQ(c.value(d, "MACHigh")->getRepresentation(), 6);
    EXPECT_EQ(c.value(d, "Plain")->getRepresentation(), 4);
    EXPECT_EQ(c.value(d, "ViaPointer")->getRepresentation(), 5);
    EXPECT_EQ(c.value(d, "Odd")->getRepresentation(), 7);

    EXPECT_EQ(c.value(d, "Bare"), c.value(d, "Bare"));
    EXPECT_EQ(c.value(d, "Bare")->getInnerType(), 0x10000004u);
    setLastError(0);
    // Device is a Port, which has no value object; the result is null and the reason is in the
    // last error. A null node gives null as well.
    EXPECT_EQ(c.value(d, "Device"), nullptr);
    EXPECT_EQ(getLastError(), 0x10000007);
    EXPECT_TRUE(log.contains("invalid inner type(Port) found in node(Device)"));
    EXPECT_EQ(IGenValue::createGenValue(nullptr, &c.protocol), nullptr);
}

TEST(ValueObjects, UnknownKindsAndReferenceLoopsFailWithoutHarm)
{
    Description d(R"(
      <IntKey Name="Key"><Value>1</Value></IntKey>
    )");
    Camera c;
    LogLines log;
    setLastError(0);
    EXPECT_EQ(c.value(d, "Key"), nullptr);
    EXPECT_EQ(getLastError(), 0x10000007);
    // A loop never reaches the engine: the description is refused.
    EXPECT_THROW(Description(R"(
      <Integer Name="Ping"><pValue>Pong</pValue></Integer>
      <Integer Name="Pong"><pValue>Ping</pValue></Integer>
    )"),
                 ::GenIVoz::LogicalErrorException);
}

TEST(Enumeration, EntriesSymbolsAndValues)
{
    std::string const longName(70, 's');
    // TriggerMode covers the awkward entries: Off and On depend on the Gate register, Hidden on a
    // constant 0, Twin repeats On's value 1, and the last name is 70 characters long. Held has no
    // pValue and keeps its value on the host.
    Description d(R"(
      <IntReg Name="ModeReg"><Address>0x40</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
      <IntReg Name="Gate"><Address>0x44</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
      <Enumeration Name="TriggerMode">
        <EnumEntry Name="Off"><Description>No trigger</Description><Value>0</Value><pIsAvailable>Gate</pIsAvailable></EnumEntry>
        <EnumEntry Name="On"><Value>1</Value><pIsAvailable>Gate</pIsAvailable></EnumEntry>
        <EnumEntry Name="Hidden"><Value>2</Value><pIsAvailable>Zero</pIsAvailable></EnumEntry>
        <EnumEntry Name="Twin"><Value>1</Value></EnumEntry>
        <EnumEntry Name=")" +
                  longName + R"("><Value>9</Value></EnumEntry>
        <pValue>ModeReg</pValue>
      </Enumeration>
      <Integer Name="Zero"><Value>0</Value></Integer>
      <Enumeration Name="Held">
        <EnumEntry Name="A"><Value>1</Value></EnumEntry>
        <Value>1</Value>
      </Enumeration>
    )");
    Camera c;
    c.fake->registers[0x44] = 1;
    IGenValue* mode = c.value(d, "TriggerMode");
    std::vector<SEnumEntry> list;
    c.fake->accesses.clear();
    ASSERT_TRUE(mode->getEnumEntry(list));
    // The availability register of two entries is read once for the listing.
    EXPECT_EQ(std::count(c.fake->accesses.begin(), c.fake->accesses.end(), "getRegister 0x44"), 1);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[0].symbol, "Off");
    EXPECT_STREQ(list[0].description, "No trigger");
    EXPECT_STREQ(list[1].symbol, "On");
    EXPECT_STREQ(list[2].symbol, "Twin");
    EXPECT_EQ(list[1].value, list[2].value);
    // A 70-character symbol comes back cut to 63.
    EXPECT_EQ(std::string(list[3].symbol), longName.substr(0, 63));
    std::map<uint64, std::string> symbols;
    ASSERT_TRUE(mode->getEnumEntry(symbols));
    // The map is keyed by value, so On and Twin share key 1 and the later entry replaces the
    // earlier one: four entries leave the keys 0, 1 and 9.
    EXPECT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[1], "Twin");
    EXPECT_EQ(symbols.count(2), 0u);

    ASSERT_TRUE(mode->setEnumValueBySymbol("On"));
    EXPECT_EQ(c.fake->registers[0x40], 1u);
    setLastError(0);
    EXPECT_FALSE(mode->setEnumValueBySymbol("on"));
    // Nothing reached the camera, and the refusal names the symbol and the node.
    EXPECT_EQ(c.fake->registers[0x40], 1u);
    EXPECT_EQ(getLastError(), 0x10000004);
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x10000004),
                 "symbol(on) is no entry of the enumeration node(TriggerMode)\n");
    std::string symbol;
    // The register holds 1 after setting On, but the way back goes by value and finds Twin, the
    // later entry with that value. A symbol read back can thus differ from the one set.
    ASSERT_TRUE(mode->getEnumValueSymbol(symbol));
    EXPECT_EQ(symbol, "Twin");
    // A write by number does not check availability: 2 is accepted though Hidden is not available.
    // It then has no symbol to give, so the symbol read fails.
    ASSERT_TRUE(mode->setEnumValue(2));
    EXPECT_FALSE(mode->getEnumValueSymbol(symbol));

    // A host-held enumeration keeps all 64 bits and never asks the camera.
    IGenValue* held = c.value(d, "Held");
    c.fake->accesses.clear();
    uint64 value = 0;
    ASSERT_TRUE(held->setEnumValue((uint64(1) << 32) + 5));
    ASSERT_TRUE(held->getEnumValue(value));
    EXPECT_EQ(value, (uint64(1) << 32) + 5);
    EXPECT_TRUE(c.fake->accesses.empty());
}

// Registers of every length go through one cache: 4-byte ones as register
// reads, 8-byte ones as reads of memory.
TEST(Protocol, RegisterCacheAndReadBatches)
{
    for (unsigned int const length : {4u, 8u}) {
        SCOPED_TRACE(length);
        Camera c;
        // Sets the camera's side directly, behind the cache. Memory gets eight big-endian bytes:
        // for i = 0 the shift is 56 and gives the top byte, so the value 6 ends up at address + 7.
        auto put = [&](unsigned int address, uint64 value) {
            if (length == 4)
                c.fake->registers[address] = static_cast<uint32>(value);
            for (unsigned int i = 0; i < 8; ++i)
                c.fake->memory[address + i] = static_cast<unsigned char>(value >> (8 * (7 - i)));
        };
        // Counts how often the camera itself was asked for this address. A count that stays the
        // same across a read means the cache answered.
        auto reads = [&](unsigned int address) {
            char text[40];
            if (length == 4)
                std::snprintf(text, sizeof text, "getRegister 0x%x", address);
            else
                std::snprintf(text, sizeof text, "readMemory 0x%x+8", address);
            return std::count(c.fake->accesses.begin(), c.fake->accesses.end(), text);
        };
        uint64 const big = length == 8 ? 0x0102030405060708u : 0x05060708u;
        put(0x10, big);
        uint64 v = 0;
        ASSERT_TRUE(c.protocol.readRegister(0x10, length, v));
        EXPECT_EQ(v, big);
        ASSERT_TRUE(c.protocol.readRegister(0x10, length, v));
        EXPECT_EQ(reads(0x10), 2);
        // The last argument is the cache mode. With 1 the written value is kept, so the next read
        // gives 6 and the count stays at 2.
        ASSERT_TRUE(c.protocol.writeRegister(0x10, length, 6, 1));  // write-through
        ASSERT_TRUE(c.protocol.readRegister(0x10, length, v));
        EXPECT_EQ(v, 6u);
        EXPECT_EQ(reads(0x10), 2);
        c.protocol.invalidateRegister(0x10);
        // The camera's value changes behind the cache, so a stale entry would show as 6. Unlike
        // the plain reads at the start, a read of an invalidated register fills the cache again.
        put(0x10, 7);
        ASSERT_TRUE(c.protocol.readRegister(0x10, length, v));
        ASSERT_TRUE(c.protocol.readRegister(0x10, length, v));
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(reads(0x10), 3);  // read again once, then cached again

        put(0x20, 1);
        {
            // While a batch lives, a repeated read of the same address is answered from its first
            // result, though the register is not cached. When the scope ends that result is
            // dropped, so the third read asks the camera again.
            CReadBatch batch(&c.protocol);
            ASSERT_TRUE(c.protocol.readRegister(0x20, length, v));
            ASSERT_TRUE(c.protocol.readRegister(0x20, length, v));
            EXPECT_EQ(reads(0x20), 1);
        }
        ASSERT_TRUE(c.protocol.readRegister(0x20, length, v));
        EXPECT_EQ(reads(0x20), 2);

        // Write-around reads the register back for the cache.
        ASSERT_TRUE(c.protocol.writeRegister(0x30, length, 3, 2));
        EXPECT_EQ(reads(0x30), 1);
        // Makes the next camera access fail, which is the write. The read after it must go to the
        // camera, or it would give a 3 that the camera never took.
        c.fake->failNext = 1;
        EXPECT_FALSE(c.protocol.writeRegister(0x40, length, 3, 1));
        c.fake->accesses.clear();
        EXPECT_TRUE(c.protocol.readRegister(0x40, length, v));
        EXPECT_EQ(c.fake->accesses.size(), 1u);  // the failed write cached nothing

        // Other lengths and addresses beyond 32 bits reach nothing.
        c.fake->accesses.clear();
        // 0x10 is cached at this point, and a length of 2 is refused all the same. 2^32 cut to 32
        // bits would be address 0, so the refusal keeps a wrong register from being read or
        // written.
        EXPECT_FALSE(c.protocol.readRegister(0x10, 2, v));
        EXPECT_FALSE(c.protocol.readRegister(uint64(1) << 32, length, v));
        EXPECT_FALSE(c.protocol.writeRegister(uint64(1) << 32, length, 1, 1));
        EXPECT_TRUE(c.fake->accesses.empty());
    }

    // A feature on an 8-byte register reads what it wrote through from the
    // cache.
    Description d(R"(
      <IntReg Name="Big"><Address>0x60</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Cachable>WriteThrough</Cachable></IntReg>
    )");
    Camera c;
    IGenValue* big = c.value(d, "Big");
    ASSERT_TRUE(big->setIntValue(0x123456789A));
    c.fake->accesses.clear();
    int64 value = 0;
    ASSERT_TRUE(big->getIntValue(value));
    EXPECT_EQ(value, 0x123456789A);
    EXPECT_TRUE(c.fake->accesses.empty());
}

TEST(Protocol, TablesStoresAndReset)
{
    Description d(R"(
      <Integer Name="A"><Value>1</Value></Integer>
      <Integer Name="B"><Value>2</Value></Integer>
    )");
    Camera c;
    GenApi::INode* a = d.node("A");
    GenApi::INode* b = d.node("B");
    EXPECT_FALSE(c.protocol.addInvalidator(a, a));
    EXPECT_TRUE(c.protocol.addInvalidator(a, b));
    EXPECT_TRUE(c.protocol.addVariable(a, b));
    std::vector<GenApi::INode*> nodes;
    // These calls append to the list and do not clear it, and the failed call for b adds nothing.
    // b arrives once as invalidated by a and once as a formula user of a, which gives b twice.
    EXPECT_TRUE(c.protocol.getInvalidated(a, nodes));
    EXPECT_FALSE(c.protocol.getInvalidated(b, nodes));
    EXPECT_TRUE(c.protocol.getFormulaUsers(a, nodes));
    EXPECT_EQ(nodes, (std::vector<GenApi::INode*>{b, b}));
    // The first argument chooses between two separate tables, 0 and 1; 2 is refused, and so is a
    // null node. The same id 0x1234 can stand in both and lead to different nodes.
    EXPECT_FALSE(c.protocol.addIdNode(2, 1, a));
    EXPECT_FALSE(c.protocol.addIdNode(1, 1, nullptr));
    EXPECT_TRUE(c.protocol.addIdNode(1, 0x1234, a));
    EXPECT_TRUE(c.protocol.addIdNode(0, 0x1234, b));
    EXPECT_EQ(c.protocol.findIdNode(1, 0x1234), a);
    EXPECT_EQ(c.protocol.findIdNode(0, 0x1234), b);
    EXPECT_EQ(c.protocol.findIdNode(0, 1), nullptr);
    c.protocol.setPollingTime(a, 100);
    std::vector<SPollingEntry> polling;
    c.protocol.getPollingList(polling);
    ASSERT_EQ(polling.size(), 1u);
    EXPECT_EQ(polling[0].name, "A");
    EXPECT_EQ(polling[0].pollingTime, 100u);

    double real = -1;
    int64 integer = -1;
    bool flag = true;
    std::string text = "untouched";
    // No host value exists before the first write, even though the description gives A the value
    // 1. A failed call leaves its output as it was, which `real` and `text` show.
    EXPECT_FALSE(c.protocol.getHostDouble(a, real));
    EXPECT_FALSE(c.protocol.getHostInt64(a, integer));
    EXPECT_FALSE(c.protocol.getHostBool(a, flag));
    EXPECT_FALSE(c.protocol.getHostString(a, text));
    EXPECT_EQ(real, -1);
    EXPECT_EQ(text, "untouched");

    IGenValue* value = c.value(d, "A");
    IGenValue* found = nullptr;
    ASSERT_TRUE(c.protocol.findValue(a, found));
    EXPECT_EQ(found, value);
    EXPECT_TRUE(value->setIntValue(5));
    // After a reset nothing of the old node map is left behind.
    c.protocol.reset();
    EXPECT_FALSE(c.protocol.findValue(a, found));
    EXPECT_FALSE(c.protocol.getHostInt64(a, integer));
    EXPECT_EQ(c.protocol.findIdNode(1, 0x1234), nullptr);
    nodes.clear();
    EXPECT_FALSE(c.protocol.getInvalidated(a, nodes));
    polling.clear();
    c.protocol.getPollingList(polling);
    EXPECT_TRUE(polling.empty());
}

TEST(ValueObjects, AWriteFindsTheNodesItChangesAndInvalidatesTheirRegisters)
{
    Description d(R"(
      <IntReg Name="WidthReg"><Address>0x50</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Cachable>WriteThrough</Cachable></IntReg>
      <Integer Name="Width"><pValue>WidthReg</pValue></Integer>
      <IntReg Name="PayloadReg"><Address>0x54</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><pInvalidator>Width</pInvalidator></IntReg>
      <IntSwissKnife Name="Size"><pVariable Name="W">Width</pVariable><Formula>W * 2</Formula></IntSwissKnife>
    )");
    Camera c;
    // Enters into the protocol's tables the two links that the description spells as pInvalidator
    // and pVariable: a change of Width invalidates PayloadReg and changes Size.
    c.protocol.addInvalidator(d.node("Width"), d.node("PayloadReg"));
    c.protocol.addVariable(d.node("Width"), d.node("Size"));
    // Mode 1 keeps the 9 in the cache, although PayloadReg itself is RO, because this call works
    // on the address and not on the feature. Without a cached value the final count would prove
    // nothing.
    ASSERT_TRUE(c.protocol.writeRegister(0x54, 4, 9, 1));  // now cached
    std::set<GenApi::INode*> nodes;
    // The set takes in the register behind Width, Width itself, the node it invalidates and the
    // formula that uses it. The same call also drops the cached value of PayloadReg, so it is more
    // than a query.
    ASSERT_TRUE(c.value(d, "Width")->getReferenceParameter(nodes));
    EXPECT_EQ(nodes.count(d.node("WidthReg")), 1u);
    EXPECT_EQ(nodes.count(d.node("Width")), 1u);
    EXPECT_EQ(nodes.count(d.node("PayloadReg")), 1u);
    EXPECT_EQ(nodes.count(d.node("Size")), 1u);
    c.fake->accesses.clear();
    uint64 v = 0;
    ASSERT_TRUE(c.protocol.readRegister(0x54, 4, v));
    EXPECT_EQ(c.fake->accesses.size(), 1u);  // invalidated: read from the camera again
}

TEST(ValueObjects, AWriteAtTheEndOfALongChainReachesEveryNodeOfIt)
{
    // 20,000 nodes, each taking its value from the one listed before it:
    // deeper than the stack holds when the walk recurses.
    int const count = 20000;
    std::string nodes =
        R"(<IntReg Name="N0"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>)";
    for (int i = 1; i < count; ++i)
        nodes +=
            "<Integer Name=\"N" + std::to_string(i) + "\"><pValue>N" + std::to_string(i - 1) + "</pValue></Integer>";
    Description d(nodes);
    Camera c;
    std::set<GenApi::INode*> reached;
    std::vector<GenApi::INode*> added;
    // The walk starts at the register and runs towards the nodes that depend on it. `added`
    // collects those that were new to `reached`.
    ASSERT_TRUE(c.value(d, "N0")->getReferenceParameter(reached, nullptr, &added));
    EXPECT_EQ(reached.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(added.size(), static_cast<std::size_t>(count));
    // A second walk into the same set adds nothing.
    added.clear();
    // The set doubles as the record of visited nodes: N5 is already in it, so the walk has nothing
    // to add and still succeeds.
    ASSERT_TRUE(c.value(d, "N5")->getReferenceParameter(reached, nullptr, &added));
    EXPECT_TRUE(added.empty());
}

// Asks every node of a chain of `count` Integers each question a panel asks
// of it, and gives the value operations that took.
std::uint64_t WorkToAskEveryNodeOfAChain(int count)
{
    std::string nodes = R"(<Integer Name="N0"><Value>7</Value></Integer>)";
    for (int i = 1; i < count; ++i)
        nodes +=
            "<Integer Name=\"N" + std::to_string(i) + "\"><pValue>N" + std::to_string(i - 1) + "</pValue></Integer>";
    Description d(nodes);
    Camera c;
    // The counter is a running total, so the difference is what counts. It is taken after the
    // description is built, which leaves that work out.
    std::uint64_t const before = CDepthGuard::entered();
    // Node i has i nodes behind it. If each question walked them all, the work would grow with the
    // square of the count.
    for (int i = 0; i < count; ++i) {
        std::string const name = "N" + std::to_string(i);
        IGenValue* v = c.value(d, name.c_str());
        int64 value = 0;
        EXPECT_TRUE(v->getIntValue(value)) << name;
        EXPECT_EQ(value, 7) << name;
        EXPECT_TRUE(v->isReadable()) << name;
        EXPECT_TRUE(v->isWriteable()) << name;
        EXPECT_TRUE(v->isAvailable()) << name;
        EXPECT_TRUE(v->isImplemented()) << name;
        v->getRepresentation();
    }
    return CDepthGuard::entered() - before;
}

TEST(ValueObjects, EveryNodeOfALongChainAnswersInWorkThatGrowsWithTheNodeCount)
{
    // Every node answers, however deep, and four times the nodes cost
    // about four times the work.
    std::uint64_t const small = WorkToAskEveryNodeOfAChain(1000);
    std::uint64_t const large = WorkToAskEveryNodeOfAChain(4000);
    // Linear work gives a ratio near 4, and 5 leaves room for small fixed costs. Walking the whole
    // chain for every node would give about 16, as 4 squared.
    EXPECT_LE(large, 5 * small) << small << " then " << large;
}
