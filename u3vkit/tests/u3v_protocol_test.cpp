// The control protocol on the wire of a simulated camera, and the driver
// client's bookkeeping of open devices and notifications.

#include "u3vkit/U3VProtocol.h"
#include "u3v_fixture.h"

#include <cstring>

using namespace U3VTest;

namespace {

// Opens the simulated camera through the driver client and binds a protocol object to the handle,
// so a test can send commands at once and compare them with the bytes the camera received.
class U3VProtocolTest : public SimWorld {
protected:
    std::shared_ptr<CSimCamera> camera;
    U3VHandle handle = nullptr;
    CU3VProtocol protocol;

    void SetUp() override
    {
        SimWorld::SetUp();
        camera = plug(root, 1);
        SU3VOpenParam param = {0, 0, world.driverDevices[0].instanceId.c_str()};
        handle = U3V_openDevice(&param);
        // Opening fails in two ways: null for an id that is not found, and the invalid handle for
        // a device that is already open. Both have to be ruled out before the handle is used.
        ASSERT_TRUE(handle != nullptr && handle != u3vInvalidHandle());
        protocol.setHandle(handle);
    }
    void TearDown() override
    {
        // The device is closed while the simulated driver is still installed; the base class
        // withdraws it afterwards.
        U3V_closeDevice(handle);
        SimWorld::TearDown();
    }

    // Fills in only the address and the length and leaves the header zero, since the protocol
    // object supplies prefix, flags, command id and request id. The acknowledge is cleared first,
    // so a value found in it afterwards comes from this command.
    bool read(std::uint64_t address, std::uint16_t length, SU3VReadMemAck& ack)
    {
        SU3VReadMemCmd command;
        std::memset(&command, 0, sizeof command);
        command.address = address;
        command.readLength = length;
        std::memset(&ack, 0, sizeof ack);
        return protocol.readMemory(command, ack);
    }
};

// Copies the value out because packet fields need not be aligned for their type, as with the
// 64-bit address at offset 12. There is no bounds check, so callers assert the size of the packet
// first.
template <class T>
T at(std::vector<std::uint8_t> const& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace

TEST_F(U3VProtocolTest, CommandsAndAcknowledgesHaveTheirLayouts)
{
    camera->write32(0x2000, 0xA1B2C3D4);
    SU3VReadMemAck ack;
    ASSERT_TRUE(read(0x2000, 4, ack));
    EXPECT_EQ(ack.header.commandId, 0x0801);
    EXPECT_EQ(ack.header.length, 4);
    // The header's length counts only what follows the 12 header bytes, here the 4 bytes read.
    EXPECT_EQ(ack.header.requestId, 0x1001);
    std::uint32_t value = 0;
    std::memcpy(&value, ack.data, 4);
    EXPECT_EQ(value, 0xA1B2C3D4u);

    SU3VWriteMemCmd write;
    std::memset(&write, 0, sizeof write);
    write.header.flags = 0x4000;
    // 8 bytes of address and 6 of data. With the 12-byte header the packet is 26 bytes, the size
    // checked below.
    write.header.length = 8 + 6;
    write.address = 0x3000;
    std::memcpy(write.data, "abcdef", 6);
    SU3VWriteMemAck wack;
    std::memset(&wack, 0, sizeof wack);
    ASSERT_TRUE(protocol.writeMemory(write, wack));
    EXPECT_EQ(wack.bytesWritten, 6);
    // One more than the read's 0x1001: reads and writes draw their ids from the same sequence.
    EXPECT_EQ(wack.header.requestId, 0x1002);

    auto sent = camera->commands();
    ASSERT_EQ(sent.size(), 2u);
    // 12 bytes of header, 8 of address, 2 that stay zero and 2 of read length. The length field at
    // offset 8 therefore says 12.
    ASSERT_EQ(sent[0].size(), 24u);
    EXPECT_EQ(std::memcmp(sent[0].data(), "U3VC", 4), 0);
    EXPECT_EQ(at<std::uint16_t>(sent[0], 4), 0x4000);
    EXPECT_EQ(at<std::uint16_t>(sent[0], 6), 0x0800);
    EXPECT_EQ(at<std::uint16_t>(sent[0], 8), 12);
    EXPECT_EQ(at<std::uint16_t>(sent[0], 10), 0x1001);
    EXPECT_EQ(at<std::uint64_t>(sent[0], 12), 0x2000u);
    EXPECT_EQ(at<std::uint16_t>(sent[0], 20), 0);
    EXPECT_EQ(at<std::uint16_t>(sent[0], 22), 4);
    ASSERT_EQ(sent[1].size(), 26u);
    EXPECT_EQ(at<std::uint16_t>(sent[1], 6), 0x0802);
    EXPECT_EQ(at<std::uint16_t>(sent[1], 8), 14);
    EXPECT_EQ(std::memcmp(sent[1].data() + 20, "abcdef", 6), 0);
    std::uint8_t stored[6];
    camera->readBytes(0x3000, stored, 6);
    EXPECT_EQ(std::memcmp(stored, "abcdef", 6), 0);
}

TEST_F(U3VProtocolTest, OneAttemptPendingAndWrongAnswers)
{
    SU3VReadMemAck ack;
    // A stalled camera takes the command but gives no answer. The read ends with status 0x9000,
    // and the count of one shows that it was not sent again.
    camera->setStalled(true);
    EXPECT_FALSE(read(0, 4, ack));
    EXPECT_EQ(ack.header.status, 0x9000);
    EXPECT_EQ(camera->commandCount(), 1u);
    camera->setStalled(false);

    // Pending acknowledges keep the command waiting without a resend; a
    // long one lasts only for its command.
    camera->answerPending(3, 200);
    EXPECT_TRUE(read(0, 4, ack));
    // One command from the stalled read and one from this read; a resend during the three pending
    // answers would make it more.
    EXPECT_EQ(camera->commandCount(), 2u);
    EXPECT_EQ(protocol.getTimeout(), 50000u);

    camera->answerWrongCommand(1);
    EXPECT_FALSE(read(0, 4, ack));
    // The read fails although the status stays 0, so a caller has to test the result and not the
    // status alone.
    EXPECT_EQ(ack.header.status, 0);
    // The next command reads its own answer, not a left-over one.
    EXPECT_TRUE(read(0, 4, ack));

    // An error status from the camera makes the read fail but is still handed to the caller in the
    // acknowledge.
    camera->answerWithStatus(0x8003);
    EXPECT_FALSE(read(0, 4, ack));
    EXPECT_EQ(ack.header.status, 0x8003);
}

TEST_F(U3VProtocolTest, RequestIdsAndTimeouts)
{
    CU3VProtocol fresh;
    EXPECT_EQ(fresh.nextRequestId(), 0x1001);
    // The loop uses up 0x1002 to 0xFFFE, so the next id is 0xFFFF. After that the sequence goes
    // back to 0x1001 and leaves out 0 to 0x1000.
    for (unsigned int id = 0x1002; id < 0xFFFF; ++id)
        fresh.nextRequestId();
    EXPECT_EQ(fresh.nextRequestId(), 0xFFFF);
    EXPECT_EQ(fresh.nextRequestId(), 0x1001);

    // 50000 is the lower limit: 10000 is raised to it, while 70000 is kept as given.
    fresh.setTimeout(10000);
    EXPECT_EQ(fresh.getTimeout(), 50000u);
    fresh.setTimeout(70000);
    EXPECT_EQ(fresh.getTimeout(), 70000u);
    EXPECT_FALSE(fresh.readEvent(nullptr));
}

// Each status is mapped to a code and that code to its text. 0x1234 is in no mapping of its own
// and falls back to the generic code that 0x8FFF also gets. The texts are compared exactly,
// spelling included.
TEST(U3VStatusTable, StatusesToCodesAndTexts)
{
    struct Row {
        unsigned int status;
        unsigned int code;
        char const* text;
    } const rows[] = {
        {0x0100, 0x20000004, "Resend packet"},
        {0x8001, 0x20000001, "Not Support By The Device"},
        {0x8002, 0x20000015, "Invalid Parameter"},
        {0x8003, 0x20000002, "Invalid Address"},
        {0x8004, 0x20000005, "Address Register Write Protect"},
        {0x8006, 0x20000006, "Access Denied"},
        {0x8005, 0x20000007, "Bad Aligned Address"},
        {0x8007, 0x20000008, "A Required Resource Is Not Currently Available"},
        {0x800C, 0x20000003, "The Request Packet Is Not Available Anymore"},
        {0x8FFF, 0x20000009, "Generic Error"},
        {0x9000, 0x20000011, "Command Timeout"},
        {0x1234, 0x20000009, "Generic Error"},
    };
    for (auto const& row : rows) {
        EXPECT_EQ(u3vStatusToError(row.status), row.code) << std::hex << row.status;
        EXPECT_STREQ(u3vErrorText(row.code), row.text);
    }
    EXPECT_STREQ(u3vErrorText(0x12345), "Generic Error");
}

TEST(U3VAnswerParser, PendingAckOrOther)
{
    // Little-endian fields: status 0, command 0x0805, length 4, request id 0x1001, two zero bytes,
    // then the timeout of 200.
    std::uint8_t pending[16] = {'U', '3', 'V', 'C', 0, 0, 0x05, 0x08, 4, 0, 0x01, 0x10, 0, 0, 200, 0};
    std::uint16_t timeout = 0;
    EXPECT_EQ(u3vClassifyAnswer(pending, sizeof pending, 0x1001, 0x0801, &timeout), u3vAnswerPending);
    EXPECT_EQ(timeout, 200);
    // The same bytes belong to another command when the expected request id differs by one.
    EXPECT_EQ(u3vClassifyAnswer(pending, sizeof pending, 0x1002, 0x0801, &timeout), u3vAnswerOther);
    // Turns the command id from 0x0805 into 0x0801, the acknowledge expected here.
    pending[6] = 0x01;
    EXPECT_EQ(u3vClassifyAnswer(pending, sizeof pending, 0x1001, 0x0801, &timeout), u3vAnswerAck);
    // The acknowledge's prefix is not looked at; a pending one's is.
    pending[0] = 'X';
    EXPECT_EQ(u3vClassifyAnswer(pending, sizeof pending, 0x1001, 0x0801, &timeout), u3vAnswerAck);
    // 11 bytes cannot hold the 12-byte header, so even a matching command id does not count.
    EXPECT_EQ(u3vClassifyAnswer(pending, 11, 0x1001, 0x0801, &timeout), u3vAnswerOther);
}

TEST_F(U3VProtocolTest, DriverClientOpensOnceAndRoutesNotifications)
{
    std::string id = world.driverDevices[0].instanceId;
    std::string lower = id;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SU3VOpenParam other = {0, 0, lower.c_str()};
    // Ids are compared with their case, so the lower-case spelling finds no device, while the
    // exact id below finds one that is already open.
    EXPECT_EQ(U3V_openDevice(&other), nullptr);
    SU3VOpenParam same = {0, 0, id.c_str()};
    EXPECT_EQ(U3V_openDevice(&same), u3vInvalidHandle());
    SU3VOpenParam empty = {0, 0, ""};
    EXPECT_EQ(U3V_openDevice(&empty), nullptr);
    EXPECT_EQ(U3V_openDevice(nullptr), nullptr);
    EXPECT_EQ(U3V_isDriverInstalled(), 0);

    // The address of a local variable is no handle the client gave out. Closing it returns 0 and
    // registering a callback on it returns -1.
    int stranger = 0;
    EXPECT_EQ(U3V_closeDevice(&stranger), 0);
    EXPECT_EQ(U3V_setStreamEventCallback(&stranger, &remember, nullptr), -1);

    Seen seen;
    ASSERT_EQ(U3V_setStreamEventCallback(handle, &remember, &seen), 0);
    EXPECT_TRUE(world.notify(*camera, 3, 11, 22, 5));
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.event.status, 3u);
    EXPECT_EQ(seen.event.channel, 5u);
    EXPECT_EQ(seen.event.value1, 11u);
    EXPECT_EQ(seen.event.value2, 22u);
    world.notify(*camera, 3, 0, 0, 0, 1);  // the reserved field is not zero
    SU3VNotification foreign;
    foreign.handle = 12345;
    u3vHandleNotification(foreign);
    // Still one call: neither the record with the reserved field set nor the one with an unknown
    // handle reached the callback.
    EXPECT_EQ(seen.calls, 1);

    // The record as the driver lays it out in the broadcast's data.
    std::uint8_t data[40] = {};
    // The record carries the open handle as a 64-bit number, which is how the notification finds
    // its way back to this device's callback.
    std::uint64_t h = reinterpret_cast<std::uint64_t>(handle), v1 = 7, v2 = 8;
    std::uint32_t channel = 1, status = 4;
    std::memcpy(data + 8, &h, 8);
    std::memcpy(data + 16, &v1, 8);
    std::memcpy(data + 24, &v2, 8);
    std::memcpy(data + 32, &channel, 4);
    std::memcpy(data + 36, &status, 4);
    SU3VNotification decoded;
    ASSERT_TRUE(u3vDecodeNotification(data, sizeof data, decoded));
    // One byte less than the 40 of the record is refused. decoded has to keep its earlier content,
    // because it is routed on the next line.
    EXPECT_FALSE(u3vDecodeNotification(data, 39, decoded));
    u3vHandleNotification(decoded);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.event.status, 4u);
    EXPECT_EQ(seen.event.value2, 8u);
}

TEST_F(U3VProtocolTest, ReceiveCopiesNoMoreThanItsCapacity)
{
    camera->write32(0x100, 0x11223344);
    SU3VReadMemCmd command;
    std::memset(&command, 0, sizeof command);
    // Sent past the protocol object, so the header is filled by hand. Stored little-endian, this
    // number is the bytes U3VC.
    command.header.prefix = 0x43563355;
    command.header.commandId = 0x0800;
    command.header.length = 12;
    command.address = 0x100;
    command.readLength = 4;
    SU3VControlTransfer send = {24, 100, &command};
    ASSERT_EQ(U3V_controlSendData(handle, &send), 0);
    // 8 bytes of capacity and 4 guard bytes that have to keep 0xEE.
    std::uint8_t small[8 + 4];
    std::memset(small, 0xEE, sizeof small);
    SU3VControlTransfer receive = {8, 100, small};
    ASSERT_EQ(U3V_controlRecvData(handle, &receive), 0);
    // The length comes back as the size of the whole answer, 12 bytes of header and 4 of data,
    // although only 8 were copied. A caller can tell from it that the answer was cut.
    EXPECT_EQ(receive.length, 16u);
    EXPECT_EQ(small[8], 0xEE);

    SU3VControlTransfer answer = {64, 100, small};
    EXPECT_EQ(U3V_controlDevice(nullptr, &send, &answer), -1);
    EXPECT_EQ(U3V_controlSendData(handle, nullptr), -1);
    EXPECT_EQ(U3V_controlRecvData(handle, nullptr), -1);
}
