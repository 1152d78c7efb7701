/*
 * Checks the two stores of NodeTable: register values cached in front of a RegisterPort, and host
 * values kept per node. The register test changes the port's map behind the table's back, so the
 * value a read returns tells whether it came from the cache or from the port. A registerState of
 * -1 means that the table holds no entry for the address.
 */
#include "featurecore/NodeTable.h"

#include <gtest/gtest.h>

#include <map>

using namespace FeatureCore;

namespace {

// Ignores the length and hands out all 64 bits stored. An address never written reads as 0 and
// succeeds, and failReads leaves writes working.
struct Port : RegisterPort {
    std::map<std::uint64_t, std::uint64_t> registers;
    int reads = 0;
    bool failReads = false;

    bool readPort(std::uint64_t address, std::uint64_t& value, unsigned int&) override
    {
        ++reads;
        if (failReads)
            return false;
        value = registers[address];
        return true;
    }
    bool writePort(std::uint64_t address, std::uint64_t value, unsigned int&) override
    {
        registers[address] = value;
        return true;
    }
};

std::uint64_t read(NodeTable& table, std::uint64_t address)
{
    std::uint64_t value = 0;
    unsigned int length = 8;
    EXPECT_TRUE(table.readRegister(address, value, length));
    return value;
}

}  // namespace

TEST(NodeTable, RegisterCacheFollowsBatchesWritesAndInvalidations)
{
    Port port;
    NodeTable table(port);
    port.registers[0x10] = 0xFFFFFFFF00000001u;
    unsigned int length = 8;

    // Outside a batch every read asks the camera and keeps nothing.
    EXPECT_EQ(read(table, 0x10), 0xFFFFFFFF00000001u);
    EXPECT_EQ(table.registerState(0x10), -1);
    // Inside one the value is kept until its end.
    table.beginBatch();
    read(table, 0x10);
    port.registers[0x10] = 2;
    EXPECT_EQ(read(table, 0x10), 0xFFFFFFFF00000001u);
    table.endBatch();
    // The entry outlives the batch but no longer answers, so the next read fetches the 2.
    EXPECT_EQ(table.registerState(0x10), NodeTable::regInvalid);
    EXPECT_EQ(read(table, 0x10), 2u);

    // Written through: kept valid; invalidated: read again once, then valid.
    ASSERT_TRUE(table.writeRegister(0x20, 7, NodeTable::writeThrough, length));
    int const reads = port.reads;
    EXPECT_EQ(read(table, 0x20), 7u);
    EXPECT_EQ(port.reads, reads);
    table.invalidateRegister(0x20);
    EXPECT_EQ(table.registerState(0x20), NodeTable::regStale);
    port.registers[0x20] = 8;
    EXPECT_EQ(read(table, 0x20), 8u);
    EXPECT_EQ(table.registerState(0x20), NodeTable::regValid);

    // Written around: the value read back is kept; none when it fails.
    ASSERT_TRUE(table.writeRegister(0x20, 9, NodeTable::writeAround, length));
    EXPECT_EQ(table.registerState(0x20), NodeTable::regValid);
    port.failReads = true;
    // The write reaches the port and succeeds although reading back fails; the old 9 must go, or
    // later reads would return an outdated value.
    ASSERT_TRUE(table.writeRegister(0x20, 10, NodeTable::writeAround, length));
    EXPECT_EQ(table.registerState(0x20), -1);
    std::uint64_t value = 0;
    EXPECT_FALSE(table.readRegister(0x20, value, length));

    // An entry answers reads of its own length: a 4-byte read of an
    // address cached as 8 bytes asks the camera.
    port.failReads = false;
    ASSERT_TRUE(table.writeRegister(0x30, 0x1122334455667788u, NodeTable::writeThrough, length));
    port.registers[0x30] = 0x55667788;
    unsigned int word = 4;
    ASSERT_TRUE(table.readRegister(0x30, value, word));
    EXPECT_EQ(value, 0x55667788u);
    // The port now holds only the low word, so the full value can come only from the cached entry,
    // which the 4-byte read must leave in place.
    EXPECT_EQ(read(table, 0x30), 0x1122334455667788u);

    table.clear();
    EXPECT_EQ(table.registerState(0x10), -1);
}

TEST(NodeTable, HostValuesReadConvertedInAnotherForm)
{
    Port port;
    NodeTable table(port);
    // No INode exists at this address; the pointer serves only as a key, and a call through it
    // would be undefined.
    GenApi::INode* const node = reinterpret_cast<GenApi::INode*>(&port);
    std::int64_t integer = 5;
    EXPECT_FALSE(table.getHostInt64(node, integer));
    EXPECT_EQ(integer, 5);
    // Read as an integer, -2.75 is cut toward zero to -2; read as a bool, it is true because it is
    // not zero.
    table.setHostDouble(node, -2.75);
    ASSERT_TRUE(table.getHostInt64(node, integer));
    EXPECT_EQ(integer, -2);
    bool flag = false;
    ASSERT_TRUE(table.getHostBool(node, flag));
    EXPECT_TRUE(flag);
    // Replaces the double under the same node. A detour through a double would lose the final 1.
    table.setHostInt64(node, (std::int64_t(1) << 62) + 1);
    ASSERT_TRUE(table.getHostInt64(node, integer));
    EXPECT_EQ(integer, (std::int64_t(1) << 62) + 1);
    double real = 0;
    table.setHostDouble(node, 0.1);
    ASSERT_TRUE(table.getHostDouble(node, real));
    EXPECT_EQ(real, 0.1);
}
