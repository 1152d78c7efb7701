// Devices over a camera in memory: the description's road from the
// camera's memory to the node map, connection and control, events and
// parameter updates, and the parameter objects.
#include "device_fixtures.h"
#include "featurecore/tests/parameter_cases.h"
#include "infrakit/tests/log_lines.h"

#include "klgenapi/GenHost.h"
#include "klgenapi/GenParameter.h"
#include "klgenapi/GenSystem.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace KLGenApi;
using namespace DeviceTest;
using Corvane::Vedov::getErrMsg;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;

namespace {

// The table most tests share. PayloadSize and Hidden both name Width as their invalidator, so a
// write to Width touches them, but Hidden is invisible and is left out of reports. Of the four
// polling periods, 1000 is the one that polls; -1, -5 and "soon" do not. FrameCount and EventValue
// sit at address 0 of ports with a chunk or event id, so their values come from delivered bytes
// rather than from the camera's registers.
std::string const kNodes =
    reg("Gain", 0x1000) + reg("ExposureTime", 0x1004) + reg("BlackLevel", 0x1008) + reg("Width", 0x1010) +
    reg("PayloadSize", 0x1014, "<pInvalidator>Width</pInvalidator>") +
    reg("Hidden", 0x1018, "<Visibility>Invisible</Visibility><pInvalidator>Width</pInvalidator>") +
    reg("Temperature", 0x101C, "<PollingTime>1000</PollingTime>") + reg("Broken", 0x1020) + reg("ResetReg", 0x1024) +
    reg("TriggerReg", 0x1028) + reg("Loose", 0x102C) + reg("NeverPolled", 0x1030, "<PollingTime>-1</PollingTime>") +
    reg("OddPolled", 0x1034, "<PollingTime>soon</PollingTime>") +
    reg("NegativePolled", 0x1038, "<PollingTime>-5</PollingTime>") +
    R"(
<Category Name="Analog"><pFeature>Gain</pFeature><pFeature>ExposureTime</pFeature><pFeature>BlackLevel</pFeature></Category>
<Register Name="Blob"><Address>0x1100</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></Register>
<Float Name="Ratio"><Value>12.5</Value></Float>
<Boolean Name="Enabled"><Value>1</Value></Boolean>
<Command Name="Trigger"><pValue>TriggerReg</pValue><CommandValue>1</CommandValue></Command>
<Command Name="DeviceReset"><pValue>ResetReg</pValue><CommandValue>1</CommandValue></Command>
<Port Name="ChunkPort"><ChunkID>1234</ChunkID></Port>
<IntReg Name="FrameCount"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>ChunkPort</pPort></IntReg>
<Port Name="EventPort"><EventID>9001</EventID></Port>
<IntReg Name="EventValue"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>EventPort</pPort></IntReg>
)";
// What hangs below the root. Gain, ExposureTime and BlackLevel are reached through Analog; Loose
// is left out on purpose, and ConnectionStates relies on it having no parameter.
std::string const kFeatures =
    "Analog Width PayloadSize Hidden Temperature Broken Blob Ratio Enabled Trigger DeviceReset FrameCount EventValue "
    "NeverPolled OddPolled NegativePolled";

std::string const kXml = description(kNodes, kFeatures);

// These must stay equal to the addresses of Broken and ResetReg in kNodes: tests put them in the
// camera's failing addresses to make exactly those two registers refuse.
unsigned int const kBroken = 0x1020;
unsigned int const kReset = 0x1024;

// Filters the camera's access log down to its memory reads and keeps their order, so a test can
// compare address and size of each block without the other traffic in between.
std::vector<std::string> reads(Camera const* camera)
{
    std::vector<std::string> out;
    for (std::string const& access : camera->accesses) {
        // Comparing from position 0 is valid for entries shorter than ten characters too; they
        // simply come out unequal.
        if (access.compare(0, 10, "readMemory") == 0)
            out.push_back(access);
    }
    return out;
}

// Tests take this list before and after a connection: equal lists mean that loading an archive
// left no unpacked file behind.
std::vector<std::string> temporaryFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (auto const& entry : std::filesystem::directory_iterator(userDataFolder(), error)) {
        std::string const name = entry.path().filename().string();
        if (name.compare(0, 6, "tmpXML") == 0)
            names.push_back(name);
    }
    return names;
}

// Waits until the relation scan of the last connection has run: parameter
// operations wait for it, so one read through a parameter is enough.
void settle(IGenDevice* device)
{
    // The value is thrown away, since the wait is what counts. If the description has no Width,
    // the call does nothing and does not wait.
    int64 value = 0;
    if (IGenParameter* p = device->getParameter("Width"))
        p->getIntValue(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// The description

TEST(KlgDeviceDescription, ZippedUrlReadsInPiecesAndLoadsTheArchive)
{
    // The archive is padded to the URL's 0x2000 bytes: zip readers find
    // their directory from the end.
    std::string zip = storedZip("Dev.xml", kXml);
    // The URL below promises 0x2000 bytes, so the archive has to be shorter for the padding to
    // exist at all. If kXml grows past that, the URL's length and the expected reads must change
    // together.
    ASSERT_LT(zip.size(), 0x2000u);
    Rig rig;
    rig.camera->serve("Local:Dev.zip;10000;2000", 0x10000, zip);
    auto const before = temporaryFiles();
    ASSERT_TRUE(rig.device->connect());
    // The first read fetches the URL text, 512 bytes at 0x200. The file follows in pieces of 532
    // bytes: 0x2000 is 8192, which is 15 * 532 = 7980 and a rest of 212.
    std::vector<std::string> expected = {"readMemory 0x200+512"};
    for (unsigned int i = 0; i < 15; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "readMemory 0x%x+532", 0x10000 + 532 * i);
        expected.push_back(text);
    }
    // The rest starts at 0x10000 + 7980 = 0x11f2c. 212 is a multiple of four already, so it is
    // read as it is.
    expected.push_back("readMemory 0x11f2c+212");
    EXPECT_EQ(expected, reads(rig.camera));
    EXPECT_NE(nullptr, rig.device->getParameter("Gain"));
    EXPECT_EQ(before, temporaryFiles());

    // What the camera stores, byte for byte, and the name outlives the connection.
    std::string const saved = userDataFolder() + "klg_saved.zip";
    ASSERT_TRUE(rig.device->downLoadGenIVozXML(saved.c_str()));
    std::ifstream in(saved, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the removal, because Windows does not delete a file that is still open.
    in.close();
    std::remove(saved.c_str());
    // The saved file has the URL's length, padding included, and not the shorter length of the
    // archive itself; the archive is its beginning.
    ASSERT_EQ(0x2000u, bytes.size());
    EXPECT_EQ(zip, bytes.substr(0, zip.size()));
    ASSERT_TRUE(rig.device->disConnect());
    CGenString name;
    ASSERT_TRUE(rig.device->getDefXMLFilename(name));
    EXPECT_STREQ("Dev.zip", name.c_str());
    // Cleared first, so the code checked below comes from this call. The stored bytes go with the
    // connection, while the file name read just above stays.
    setLastError(0);
    EXPECT_FALSE(rig.device->downLoadGenIVozXML(saved.c_str()));
    EXPECT_EQ(0x10000004, getLastError());
}

// The choice between archive and plain text follows the name's ending, not the content, and it
// minds case: "Dev.ZIP" and "Dev.zip.xml" are read as plain XML. A name that promises the other
// kind than the camera stores makes the connection fail.
TEST(KlgDeviceDescription, FileNameDecidesZipOrPlainAndBadUrlsFail)
{
    struct Case {
        char const* name;
        bool zipped;  // what the camera stores
        bool loads;
    };
    Case const cases[] = {
        {"Dev.zip", true, true},   {"Dev.ZIP", false, true}, {"Dev.zip.xml", false, true},
        {"Dev.zip", false, false}, {"Dev.xml", true, false},
    };
    LogLines log;
    for (Case const& c : cases) {
        Rig rig;
        std::string const image = c.zipped ? storedZip("Dev.xml", kXml) : kXml;
        char url[128];
        // Address and length in the URL are hexadecimal without a prefix. Here the length is the
        // image's exact size, so nothing is padded.
        std::snprintf(url, sizeof url, "Local:%s;10000;%X", c.name, static_cast<unsigned int>(image.size()));
        rig.camera->serve(url, 0x10000, image);
        setLastError(0);
        EXPECT_EQ(c.loads, rig.device->connect()) << c.name << " zipped " << c.zipped;
        EXPECT_EQ(c.loads, rig.device->isConnected()) << c.name;
        // A failed load must leave the device unconnected and the error code set; cases that load
        // do not have their code checked.
        if (!c.loads) {
            EXPECT_EQ(0x10000004, getLastError()) << c.name;
        }
    }
    // Two schemes that do not point into the camera's memory, then a local URL without its length
    // and one without address and length. The description is in memory at 0x10000 each time, so it
    // is the URL that makes these fail.
    for (char const* url : {"file:///C:/Dev.xml", "http://camera/Dev.xml", "Local:Dev.xml;10000", "Local:Dev.xml"}) {
        Rig rig;
        rig.camera->serve(url, 0x10000, kXml);
        setLastError(0);
        EXPECT_FALSE(rig.device->connect()) << url;
        EXPECT_EQ(0x10000004, getLastError()) << url;
        EXPECT_FALSE(rig.device->isConnected()) << url;
    }
}

TEST(KlgDeviceDescription, HostileUrlsAndLengthsFailCleanly)
{
    LogLines log;
    {
        // 512 bytes without a terminator.
        Rig rig;
        // 600 characters fill the whole 512 byte URL field, so a search for the end of the text
        // has to stop at the field's edge.
        rig.camera->serve(std::string(600, 'L'), 0x10000, kXml);
        EXPECT_FALSE(rig.device->connect());
        EXPECT_EQ(0x10000004, getLastError());
    }
    {
        // A length whose buffer with its spare bytes would wrap.
        Rig rig;
        // FFFFFFFD is 4294967293; adding 3 or more gives 4294967296 or above, which in 32 bits
        // starts again at 0 and would allocate next to nothing for a huge read.
        rig.camera->serve("Local:Dev.xml;10000;FFFFFFFD", 0x10000, kXml);
        EXPECT_FALSE(rig.device->connect());
        EXPECT_EQ(0x10000004, getLastError());
        // The one read is the URL's own: the length is refused before any of the description is
        // fetched.
        EXPECT_EQ(1u, reads(rig.camera).size());
    }
    {
        // A camera that reports more than it was asked for gets no more room.
        Rig rig;
        rig.serveXml(kXml);
        // The description still loads, so the reported count cannot be what decides how many bytes
        // are taken into the buffer.
        rig.camera->overReport = 4096;
        EXPECT_TRUE(rig.device->connect());
    }
    {
        // One that reports nothing read ends the load.
        Rig rig;
        rig.serveXml(kXml);
        // Without progress a loop that reads until the length is reached would not end, so a read
        // of nothing has to count as a failure.
        rig.camera->zeroReads = true;
        EXPECT_FALSE(rig.device->connect());
        EXPECT_FALSE(rig.device->isConnected());
    }
}

// Reads go out in whole four byte words while the saved file keeps the URL's exact length; this
// test uses a length where the two differ by 2.
TEST(KlgDeviceDescription, OddLengthReadsWholeWordsAndSavesExactBytes)
{
    // Spaces after the document make the length 6 past whole pieces: the
    // last piece of 6 is raised to 8.
    std::size_t const pieces = (kXml.size() + 531) / 532;
    // Rounding up makes pieces * 532 at least the document's size, so the padding count below
    // cannot go under zero. A document of 1000 bytes, for example, gives 2 pieces and a length of
    // 1070.
    std::size_t const length = pieces * 532 + 6;
    std::string xml = kXml;
    xml.append(length - xml.size(), ' ');
    Rig rig;
    char url[64];
    std::snprintf(url, sizeof url, "Local:Dev.xml;10000;%X", static_cast<unsigned int>(length));
    // The four letters lie behind the promised length. The last read of 8 bytes picks up X and Y
    // along with the 6 real ones, and the comparison with xml at the end shows that they are cut
    // off again.
    rig.camera->serve(url, 0x10000, xml + "XYZW");
    ASSERT_TRUE(rig.device->connect());
    std::vector<std::string> expected = {"readMemory 0x200+512"};
    // The loop runs one step past the whole pieces: steps below pieces read 532 bytes, and the
    // last one reads the raised 8.
    for (std::size_t i = 0; i <= pieces; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "readMemory 0x%x+%u", static_cast<unsigned int>(0x10000 + 532 * i),
                      i < pieces ? 532u : 8u);
        expected.push_back(text);
    }
    EXPECT_EQ(expected, reads(rig.camera));
    std::string const saved = userDataFolder() + "klg_saved.xml";
    ASSERT_TRUE(rig.device->downLoadGenIVozXML(saved.c_str()));
    std::ifstream in(saved, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(saved.c_str());
    EXPECT_EQ(xml, bytes);
}

// ---------------------------------------------------------------------------
// Connection and control

TEST(KlgDevice, ConnectionStates)
{
    LogLines log;
    Rig rig;
    rig.serveXml(kXml);
    CGenString name;
    setLastError(0);
    // The name comes from the URL, so before the first connection there is none to give. After one
    // it outlives a disconnection, as the archive test shows.
    EXPECT_FALSE(rig.device->getDefXMLFilename(name));
    EXPECT_EQ(0x10000004, getLastError());

    // Not connected: no message channel, and no traffic for asking.
    setLastError(0);
    EXPECT_FALSE(rig.device->openMessageChannel(0));
    EXPECT_EQ(0x2000000B, getLastError());
    EXPECT_STREQ("Device is disconnected.\n", getErrMsg(0x2000000B));
    EXPECT_TRUE(rig.camera->accesses.empty());
    EXPECT_EQ(nullptr, rig.device->getParameter("Gain"));

    ASSERT_TRUE(rig.device->connect());
    // Connecting a connected device succeeds without touching the camera, so the description is
    // not loaded a second time.
    std::size_t const traffic = rig.camera->accesses.size();
    EXPECT_TRUE(rig.device->connect());
    EXPECT_EQ(traffic, rig.camera->accesses.size());
    EXPECT_TRUE(rig.device->openMessageChannel(0));

    IGenParameter* gain = rig.device->getParameter("Gain");
    ASSERT_NE(nullptr, gain);
    // Asking twice gives the same object, so callers may compare parameters by pointer.
    EXPECT_EQ(gain, rig.device->getParameter("Gain"));
    // ChunkPort and Loose are both in the description and still get no parameter; unknown names
    // and a null name are answered with null as well.
    EXPECT_EQ(nullptr, rig.device->getParameter("ChunkPort"));
    EXPECT_EQ(nullptr, rig.device->getParameter("Loose"));  // not reachable from Root
    EXPECT_EQ(nullptr, rig.device->getParameter("Nothing"));
    EXPECT_EQ(nullptr, rig.device->getParameter(nullptr));

    // A refused disconnection keeps everything.
    rig.camera->registers[0x1000] = 7;
    rig.camera->refuseDisconnect = true;
    EXPECT_FALSE(rig.device->disConnect());
    EXPECT_EQ(gain, rig.device->getParameter("Gain"));
    int64 value = 0;
    EXPECT_TRUE(gain->getIntValue(value));
    EXPECT_EQ(7, value);
    std::string const saved = userDataFolder() + "klg_kept.xml";
    EXPECT_TRUE(rig.device->downLoadGenIVozXML(saved.c_str()));
    std::remove(saved.c_str());

    rig.camera->refuseDisconnect = false;
    ASSERT_TRUE(rig.device->disConnect());
    EXPECT_FALSE(rig.device->isConnected());
    ASSERT_TRUE(rig.device->connect());
    // The parameter is fetched anew after reconnecting, not reused through gain, which came from
    // the connection before.
    IGenParameter* again = rig.device->getParameter("Gain");
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(again->getIntValue(value));
    EXPECT_EQ(7, value);
}

TEST(KlgDevice, CreateAndDestroy)
{
    LogLines log;
    CGenInfo noCard;
    noCard.addMeta("Device Name", "x");
    // A description of a device without an interface name gives null and leaves the caller's last
    // error as it was. An unknown card, further down, gives null and does set an error.
    setLastError(0x1234);
    EXPECT_EQ(nullptr, IGenDevice::createDevice(noCard));
    EXPECT_EQ(0x1234, getLastError());

    CGenInfo unknownCard;
    unknownCard.addMeta("Interface Name", "no such card");
    CGenSystem::getInstance();
    setLastError(0);
    EXPECT_EQ(nullptr, IGenDevice::createDevice(unknownCard));
    EXPECT_NE(0, getLastError());

    IGenDevice* device = nullptr;
    {
        Rig rig;
        device = rig.device;
        // The device is taken out of the rig before the rig goes out of scope, so that the
        // explicit destroyDevice below is what ends it.
        rig.device = nullptr;
    }
    // destroyDevice takes the address of the pointer and sets it to null. That is why the second
    // call with the same variable is refused with an error instead of destroying twice.
    ASSERT_TRUE(IGenDevice::destroyDevice(&device));
    EXPECT_EQ(nullptr, device);
    setLastError(0);
    EXPECT_FALSE(IGenDevice::destroyDevice(&device));
    EXPECT_EQ(0x1000000C, getLastError());
    EXPECT_STREQ("destroyDevice: the device is null: destroyed already, or never made\n",
                 Corvane::Vedov::getErrMsg(0x1000000C));
    // Here even the address of the pointer is null, which is a different case from the pointer
    // itself being null.
    EXPECT_FALSE(IGenDevice::destroyDevice(nullptr));
}

TEST(KlgDevice, ReconnectingToOtherLayoutsLeavesNoStaleValues)
{
    // Two descriptions that put the same names on different nodes and kinds.
    std::string const first =
        description(reg("Width", 0x2000) + reg("Height", 0x2004, "<pInvalidator>Width</pInvalidator>"), "Width Height");
    // Compared with the first layout, Height turns from a register into a constant, Width moves
    // from 0x2000 to 0x200C, and the dependency runs from Offset to Width. Width is also polled
    // every 50 ms, so background work is likely under way when the connection ends.
    std::string const second =
        description("<Integer Name=\"Height\"><Value>5</Value></Integer>" + reg("Offset", 0x2008) +
                        reg("Width", 0x200C, "<pInvalidator>Offset</pInvalidator><PollingTime>50</PollingTime>"),
                    "Offset Height Width");
    // Sinks outlive the device, whose threads may still call them.
    Sink sink(eventParamUpdate);
    Rig rig;
    // Different values at the two places for Width, so a node left over from the other layout
    // would show itself by the wrong number.
    rig.camera->registers[0x2000] = 640;
    rig.camera->registers[0x200C] = 800;
    // Registered once, before the first connection, so the sink stays in place through all the
    // cycles.
    ASSERT_TRUE(rig.device->registerEventSink(&sink));
    for (int cycle = 0; cycle < 20; ++cycle) {
        bool const even = cycle % 2 == 0;
        // Clears the URL and the description of the cycle before. The registers are kept apart
        // from this memory, so 640 and 800 remain.
        rig.camera->memory.clear();
        rig.serveXml(even ? first : second);
        ASSERT_TRUE(rig.device->connect()) << cycle;
        IGenParameter* width = rig.device->getParameter("Width");
        ASSERT_NE(nullptr, width);
        int64 value = 0;
        ASSERT_TRUE(width->getIntValue(value));
        EXPECT_EQ(even ? 640 : 800, value);
        // Writing the same value back is enough to queue an update, which may still be waiting
        // when the disconnection right after it removes the nodes it concerns.
        ASSERT_TRUE(width->setIntValue(value));
        ASSERT_TRUE(rig.device->disConnect());
    }
    ASSERT_TRUE(rig.device->unregisterEventSink(&sink));
}

// ---------------------------------------------------------------------------
// Events

TEST(KlgDeviceEvents, MasksSelectWhatEachSinkGets)
{
    LogLines log;
    // Sinks outlive the device, whose threads may still call them.
    Sink updates(eventParamUpdate), both(eventParamUpdate | eventMessage), type4(eventStreamType4), all(eventStreamAll);
    Rig rig;
    rig.serveXml(kXml);
    ASSERT_TRUE(rig.device->connect());
    // The relation scan is finished before any event is fired, so the order in which the sinks see
    // things does not depend on it.
    settle(rig.device);
    for (Sink* sink : {&updates, &both, &type4, &all})
        ASSERT_TRUE(rig.device->registerEventSink(sink));
    setLastError(0);
    // A sink can be registered once; the second attempt is refused and must not make it receive
    // anything twice, as the exact lists below would show.
    EXPECT_FALSE(rig.device->registerEventSink(&updates));
    EXPECT_EQ(0x1000000D, getLastError());
    EXPECT_STREQ("registerEventSink: the event sink is registered already\n", Corvane::Vedov::getErrMsg(0x1000000D));

    // "connected" and "disconnected" reach all four sinks whatever their masks, and "reconnecting"
    // reaches none of them.
    rig.camera->fireState("connected");
    rig.camera->fireState("reconnecting");
    // 0x9001 is 36865 in the recorded text. The payload is read with its high byte first: 0, 0, 1,
    // 2 makes 1 * 256 + 2 = 258 in EventValue.
    rig.camera->fireMessage(0x9001, {0, 0, 1, 2});
    // Type 4 goes to the type 4 sink and to the one for all streams, type 8 to the latter alone.
    // The recorded text does not carry the type, so the number of lines tells them apart.
    rig.camera->fireStream(4);
    rig.camera->fireStream(8);
    rig.camera->fireState("disconnected");
    CGenVector<CGenString> chunkNames;
    unsigned char const chunk[4] = {0, 0, 0, 9};
    // Called on the inner device directly. It hands the chunk bytes to the port with id 1234 and
    // gives back the names of the features that read from it.
    EXPECT_TRUE(rig.inner()->onChunkData(4, 0x1234, chunk, chunkNames));
    ASSERT_EQ(1u, chunkNames.size());
    EXPECT_STREQ("FrameCount", chunkNames[0].c_str());
    ASSERT_TRUE(updates.waitUpdates(1));
    ASSERT_TRUE(both.waitUpdates(2));

    // The chunk's list is queued and delivered from the update thread, hence the waits above. The
    // message's update follows its message directly, ahead of the later "disconnected", and goes
    // to the message sink; the sink with the update mask alone does not see it.
    EXPECT_EQ((std::vector<std::string>{"connected", "disconnected", "update"}), updates.seen());
    EXPECT_EQ((std::vector<std::string>{"connected", "message 36865 3 77 EventValue=258", "update", "disconnected",
                                        "update"}),
              both.seen());
    EXPECT_EQ((std::vector<std::string>{"connected", "stream 1 5 42 99", "disconnected"}), type4.seen());
    EXPECT_EQ((std::vector<std::string>{"connected", "stream 1 5 42 99", "stream 1 5 42 99", "disconnected"}),
              all.seen());
    EXPECT_EQ((std::vector<std::string>{"EventValue"}), both.seenUpdates()[0].names);
    EXPECT_EQ((std::vector<std::string>{"FrameCount"}), updates.seenUpdates()[0].names);
    int64 frames = 0;
    // The parameter reads the bytes the chunk delivered, 0, 0, 0, 9, and not a camera register.
    ASSERT_TRUE(rig.device->getParameter("FrameCount")->getIntValue(frames));
    EXPECT_EQ(9, frames);

    // An id without a port still reaches message sinks, with nothing in it.
    rig.camera->fireMessage(0x4444, {1, 2, 3, 4});
    EXPECT_TRUE(log.contains("pPort is NULL, aID=17476."));
    std::vector<std::string> const seen = both.seen();
    // Guards the index below: with fewer than two entries, size() - 2 would wrap to a huge number.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ("message 17476 3 77", seen[seen.size() - 2]);
    EXPECT_EQ("update", seen.back());

    for (Sink* sink : {&updates, &both, &type4, &all})
        EXPECT_TRUE(rig.device->unregisterEventSink(sink));
    setLastError(0);
    // All sinks are gone by now, so the error is the same code as for a double registration but
    // with its own text.
    EXPECT_FALSE(rig.device->unregisterEventSink(&updates));
    EXPECT_EQ(0x1000000D, getLastError());
    EXPECT_STREQ("unregisterEventSink: no event sink is registered\n", Corvane::Vedov::getErrMsg(0x1000000D));
    EXPECT_FALSE(rig.device->registerEventSink(nullptr));
    EXPECT_EQ(0x10000004, getLastError());
    EXPECT_STREQ("registerEventSink: the event sink is null\n", Corvane::Vedov::getErrMsg(0x10000004));
}

TEST(KlgDeviceEvents, UpdateThreadFollowsTheUpdateSinksAndTheQueueIsBounded)
{
    LogLines log;
    // Sinks outlive the device, whose threads may still call them.
    Sink watcher(eventMessage), updates(eventParamUpdate);
    Sink other(eventStreamAll);
    Rig rig;
    rig.serveXml(kXml);
    ASSERT_TRUE(rig.device->connect());
    settle(rig.device);
    unsigned char const chunk[4] = {0, 0, 0, 1};

    // No sink yet: nothing takes lists off the queue, which holds 1024.
    int accepted = 0;
    // One more than the queue holds: the last call is turned away and returns false, and the 1024
    // lists already waiting are kept.
    for (int i = 0; i < 1025; ++i) {
        CGenVector<CGenString> names;
        accepted += rig.inner()->onChunkData(4, 0x1234, chunk, names) ? 1 : 0;
    }
    EXPECT_EQ(1024, accepted);

    // The update sink first: the thread starts with it and hands it all.
    ASSERT_TRUE(rig.device->registerEventSink(&updates));
    ASSERT_TRUE(rig.device->registerEventSink(&watcher));
    // All the lists queued before the registration arrive, so starting the thread does not drop
    // what was waiting.
    ASSERT_TRUE(updates.waitUpdates(1024, 20000));

    // The last update sink gone, the thread stops: a list waits unseen.
    ASSERT_TRUE(rig.device->unregisterEventSink(&updates));
    // The mask changes after the registration. That alone does not bring the stopped thread back,
    // which is why the list queued next stays where it is.
    watcher.setEventMask(eventParamUpdate);
    CGenVector<CGenString> names;
    ASSERT_TRUE(rig.inner()->onChunkData(4, 0x1234, chunk, names));
    // Long enough for a thread that was still running to have delivered the list.
    Corvane::Vedov::CThread::sleep(1200);
    EXPECT_TRUE(watcher.seenUpdates().empty());
    // Any new registration starts it again.
    ASSERT_TRUE(rig.device->registerEventSink(&other));
    EXPECT_TRUE(watcher.waitUpdates(1));
    rig.device->unregisterEventSink(&other);
    rig.device->unregisterEventSink(&watcher);
}

// Periods of "-1" and periods that are no number poll nothing.
TEST(KlgDeviceEvents, PolledFeaturesAreReportedEveryPeriod)
{
    // Sinks outlive the device, whose threads may still call them.
    Sink sink(eventParamUpdate);
    Rig rig;
    rig.serveXml(kXml);
    ASSERT_TRUE(rig.device->connect());
    ASSERT_TRUE(rig.device->registerEventSink(&sink));
    // Temperature's period is 1000 ms, so two reports need about two seconds; the limit leaves
    // room for a slow machine.
    ASSERT_TRUE(sink.waitUpdates(2, 6000));
    // No write or chunk happens here, so a list that is not marked as polled, or that names
    // NeverPolled, OddPolled or NegativePolled, would be an error.
    for (Update const& update : sink.seenUpdates()) {
        EXPECT_TRUE(update.polled);
        EXPECT_EQ((std::vector<std::string>{"Temperature"}), update.names);
    }
    rig.device->unregisterEventSink(&sink);
}

// ---------------------------------------------------------------------------
// Parameters

TEST(KlgParameter, EmptyParameterAnswersTheDefaults)
{
    LogLines log;
    // A parameter without a node behind it. Questions about its properties get fixed answers,
    // featurePort for the type and the undefined values for the rest, while reading a value or
    // listing relatives fails.
    CGenParameter empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(featurePort, empty.getType());
    EXPECT_TRUE(empty.getName().empty());
    EXPECT_EQ(nameSpaceUndefined, empty.getNameSpace());
    EXPECT_EQ(visibilityUndefined, empty.getVisibility());
    EXPECT_EQ(cacheUndefined, empty.getCachingMode());
    EXPECT_EQ(representUndefined, empty.getRepresentation());
    CGenVector<IGenParameter*> list;
    EXPECT_FALSE(empty.getParent(list));
    EXPECT_FALSE(empty.getChildren(list));
    int64 value = 0;
    setLastError(0);
    EXPECT_FALSE(empty.getIntValue(value));
    EXPECT_EQ(0x10000007, getLastError());
}

TEST(KlgParameter, WritesQueueTheirVisibleDependents)
{
    LogLines log;
    // Sinks outlive the device, whose threads may still call them.
    Sink sink(eventParamUpdate);
    Rig rig;
    rig.serveXml(kXml);
    rig.camera->failingAddresses.push_back(kBroken);
    ASSERT_TRUE(rig.device->connect());
    settle(rig.device);
    // Polling is not part of this test.
    ASSERT_TRUE(rig.device->registerEventSink(&sink));

    // The camera refuses this register, so the write fails and must not queue a list: the count of
    // one at the end covers it.
    EXPECT_FALSE(rig.device->getParameter("Broken")->setIntValue(3));
    unsigned char const bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(rig.device->getParameter("Blob")->setRegBuffer(bytes, 4));
    // Blob starts at 0x1100, so its fourth byte lands at 0x1103. This write succeeds but adds no
    // list to the count at the end either.
    EXPECT_EQ(4u, rig.camera->memory[0x1103]);
    IGenParameter* width = rig.device->getParameter("Width");
    ASSERT_NE(nullptr, width);
    ASSERT_TRUE(width->setIntValue(1024));
    EXPECT_EQ(1024u, rig.camera->registers[0x1010]);
    ASSERT_TRUE(sink.waitUpdates(1));
    // Gives a surplus list time to arrive; without the pause the count of exactly one could pass
    // too early.
    Corvane::Vedov::CThread::sleep(100);
    std::vector<Update> written;
    // Temperature may be polled while the test runs, and those lists are set aside here.
    for (Update const& update : sink.seenUpdates()) {
        if (!update.polled)
            written.push_back(update);
    }
    ASSERT_EQ(1u, written.size());
    std::vector<std::string> names = written[0].names;
    // The order of names inside a list is not part of what is promised, so it is fixed before
    // comparing.
    std::sort(names.begin(), names.end());
    // The written feature is reported together with its dependents. Hidden depends on Width just
    // as PayloadSize does, but it is invisible and therefore missing.
    EXPECT_EQ((std::vector<std::string>{"PayloadSize", "Width"}), names);
    rig.device->unregisterEventSink(&sink);
}

TEST(KlgParameter, ChildrenEntriesTextsAndCommands)
{
    LogLines log;
    Rig rig;
    rig.serveXml(kXml);
    rig.camera->failingAddresses = {kBroken, kReset};
    ASSERT_TRUE(rig.device->connect());

    CGenVector<IGenParameter*> children;
    ASSERT_TRUE(rig.device->getParameter("Analog")->getChildren(children));
    ASSERT_EQ(3u, children.size());
    // The category lists Gain, ExposureTime, BlackLevel; the children come back the other way
    // round, which for these names is also alphabetical.
    EXPECT_STREQ("BlackLevel", children[0]->getName().c_str());
    EXPECT_STREQ("ExposureTime", children[1]->getName().c_str());
    EXPECT_STREQ("Gain", children[2]->getName().c_str());
    EXPECT_EQ(rig.device->getParameter("Gain"), children[2]);
    // The list still holds three entries from the category. A feature without children succeeds
    // and empties it, so old entries cannot be taken for its own.
    ASSERT_TRUE(rig.device->getParameter("Width")->getChildren(children));
    EXPECT_TRUE(children.empty());
    CGenVector<IGenParameter*> parents;
    ASSERT_TRUE(rig.device->getParameter("Gain")->getParent(parents));
    ASSERT_EQ(1u, parents.size());
    EXPECT_STREQ("Analog", parents[0]->getName().c_str());

    // An entry put in beforehand shows that a failed call leaves the caller's list alone: Width is
    // an integer and has no enumeration entries.
    CGenVector<SEnumEntry> entries;
    SEnumEntry kept{};
    kept.value = 42;
    entries.push_back(kept);
    EXPECT_FALSE(rig.device->getParameter("Width")->getEnumEntry(entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(42u, entries[0].value);

    struct Case {
        char const* name;
        bool ok;
        char const* text;
    };
    rig.camera->registers[0x1000] = 25;
    // Two ways of failing: a command has no value and its text is emptied, while a register that
    // cannot be read leaves the text the caller passed in.
    Case const cases[] = {
        {"Ratio", true, "12.500000"}, {"Enabled", true, "true"},       {"Gain", true, "25"},
        {"Trigger", false, ""},       {"Broken", false, "left alone"},
    };
    for (Case const& c : cases) {
        CGenString text("left alone");
        EXPECT_EQ(c.ok, rig.device->getParameter(c.name)->getValueAsString(text)) << c.name;
        EXPECT_STREQ(c.text, text.c_str()) << c.name;
    }
    // A value of 300 digits reads whole.
    CGenString whole;
    ASSERT_TRUE(rig.device->getParameter("Ratio")->setFloatValue(1e300));
    ASSERT_TRUE(rig.device->getParameter("Ratio")->getValueAsString(whole));
    // 301 digits before the point, the point and six decimals make 308 characters, so a fixed
    // buffer of ordinary size would cut the text short.
    EXPECT_EQ(308u, std::string(whole.c_str()).size());
    EXPECT_EQ("10", std::string(whole.c_str()).substr(0, 2));

    // A resetting camera may never answer: the command counts as done.
    EXPECT_TRUE(rig.device->getParameter("DeviceReset")->execute());
    // This replaces the earlier list of failing addresses. 0x1028 is TriggerReg: an ordinary
    // command whose write fails does report the failure, unlike DeviceReset above.
    rig.camera->failingAddresses = {0x1028};
    EXPECT_FALSE(rig.device->getParameter("Trigger")->execute());
}

// Parameter reads on two threads while a fresh connection's relation scan
// runs and chunk updates arrive (run under the thread sanitizer natively).
TEST(KlgParameter, ReadsRaceNeitherTheScanNorChunkUpdates)
{
    LogLines log;
    // Sinks outlive the device, whose threads may still call them.
    Sink sink(eventParamUpdate);
    Rig rig;
    rig.serveXml(kXml);
    // With an update sink in place the update thread runs as well, so lists are delivered while
    // the readers and the scan are at work.
    ASSERT_TRUE(rig.device->registerEventSink(&sink));
    for (int round = 0; round < 3; ++round) {
        // There is deliberately no settle here: the readers have to start while the relation scan
        // may still be running.
        ASSERT_TRUE(rig.device->connect());
        std::atomic<bool> stop(false);
        // Each pass looks its parameters up again, so the lookup races with the scan and the
        // chunks as well as the reads do.
        auto reader = [&rig, &stop](char const* name) {
            while (!stop) {
                IGenParameter* p = rig.device->getParameter(name);
                int64 value = 0;
                if (p)
                    p->getIntValue(value);
                CGenString text;
                if (IGenParameter* w = rig.device->getParameter("Width"))
                    w->getValueAsString(text);
            }
        };
        std::thread a(reader, "Gain"), b(reader, "FrameCount");
        unsigned char const chunk[4] = {0, 0, 0, 3};
        for (int i = 0; i < 50; ++i) {
            CGenVector<CGenString> names;
            rig.inner()->onChunkData(4, 0x1234, chunk, names);
        }
        // The readers end before the disconnection, so none of them holds a parameter while its
        // nodes go away; they also refer to stop, which lives in this round.
        stop = true;
        a.join();
        b.join();
        ASSERT_TRUE(rig.device->disConnect());
    }
    rig.device->unregisterEventSink(&sink);
}

// A value outside the bounds the description gives is refused with a text
// naming the feature, the value and the bounds, and the camera's register
// keeps what it held.
TEST(KlgParameter, ValuesOutsideTheDescriptionsBoundsRefusedBeforeTheCamera)
{
    LogLines log;
    std::string const nodes =
        reg("WidthReg", 0x1010) + reg("WidthMax", 0x1014) + reg("ExposureRaw", 0x1018, "<Sign>Unsigned</Sign>") + R"(
<Integer Name="Width"><pValue>WidthReg</pValue><Min>8</Min><pMax>WidthMax</pMax></Integer>
<Float Name="Gamma"><Value>1</Value><Min>0.25</Min><Max>4</Max></Float>
<Converter Name="ExposureTime"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom><pValue>ExposureRaw</pValue></Converter>
)";
    Rig rig;
    rig.serveXml(description(nodes, "Width Gamma ExposureTime"));
    // The starting width, which must still be there after every refusal. The upper bound, 640, is
    // itself read from a camera register, while the lower bound 8 is fixed in the description.
    rig.camera->registers[0x1010] = 256;
    rig.camera->registers[0x1014] = 640;
    ASSERT_TRUE(rig.device->connect());
    settle(rig.device);
    IGenParameter* width = rig.device->getParameter("Width");
    IGenParameter* gamma = rig.device->getParameter("Gamma");
    ASSERT_NE(nullptr, width);
    ASSERT_NE(nullptr, gamma);

    // One above the upper bound, one below the lower bound, and a negative number.
    for (int64 value : {641, 7, -1}) {
        SCOPED_TRACE(value);
        setLastError(0);
        EXPECT_FALSE(width->setIntValue(value));
        EXPECT_EQ(0x10000004, getLastError());
        EXPECT_EQ("value(" + std::to_string(value) + ") of feature(Width) is outside its bounds [8, 640]\n",
                  std::string(getErrMsg(0x10000004)));
        EXPECT_EQ(256u, rig.camera->registers[0x1010]);
    }
    // One value beyond each end, and one that is not a number. The last compares false with both
    // bounds, so a check that merely asks "below the minimum or above the maximum" would let it
    // through.
    for (double value : {4.5, 0.125, std::nan("")}) {
        SCOPED_TRACE(value);
        setLastError(0);
        EXPECT_FALSE(gamma->setFloatValue(value));
        EXPECT_EQ(0x10000004, getLastError());
        // The beginning of the text, with the value in it, is left out of the comparison; the
        // feature's name and bounds are enough.
        EXPECT_NE(std::string(getErrMsg(0x10000004)).find(") of feature(Gamma) is outside its bounds [0.25, 4]\n"),
                  std::string::npos)
            << getErrMsg(0x10000004);
    }
    double ratio = 0;
    ASSERT_TRUE(gamma->getFloatValue(ratio));
    EXPECT_EQ(1.0, ratio);
    // A converter without bounds of its own has its register's, converted:
    // -1 would reach the camera as 4294967286 tenths.
    IGenParameter* exposure = rig.device->getParameter("ExposureTime");
    ASSERT_NE(nullptr, exposure);
    // The register is unsigned and 32 bits wide, so its range of 0 to 4294967295 divided by 10
    // gives the bounds 0 and 429496729.5 in the text below.
    rig.camera->registers[0x1018] = 50000;
    setLastError(0);
    EXPECT_FALSE(exposure->setFloatValue(-1));
    EXPECT_EQ(0x10000004, getLastError());
    EXPECT_EQ("value(-1) of feature(ExposureTime) is outside its bounds [0, 429496729.5]\n",
              std::string(getErrMsg(0x10000004)));
    EXPECT_EQ(50000u, rig.camera->registers[0x1018]);
    // The converter multiplies by 10 on the way to the camera: 5000 becomes 50000.
    ASSERT_TRUE(exposure->setFloatValue(5000));
    EXPECT_EQ(50000u, rig.camera->registers[0x1018]);

    // The ends themselves go through.
    ASSERT_TRUE(width->setIntValue(640));
    EXPECT_EQ(640u, rig.camera->registers[0x1010]);
    ASSERT_TRUE(gamma->setFloatValue(4));
}

// ---------------------------------------------------------------------------
// The parameters both SDKs must answer alike, through this SDK's parameters

namespace {

// Gives this SDK's parameters the plain standard types that the shared cases work with. A missing
// parameter turns each call into false, so a case fails with a message instead of crashing.
struct Access {
    IGenParameter* parameter;
    bool getInt(std::int64_t& x) { return parameter && parameter->getIntValue(x); }
    bool setInt(std::int64_t x) { return parameter && parameter->setIntValue(x); }
    bool getFloat(double& x) { return parameter && parameter->getFloatValue(x); }
    bool setFloat(double x) { return parameter && parameter->setFloatValue(x); }
    bool text(std::string& x)
    {
        // The caller's text goes in as the starting value and comes back whatever the result, so a
        // case can tell a text that was left alone from one that was emptied.
        CGenString text(x.c_str());
        bool const done = parameter && parameter->getValueAsString(text);
        x = text.c_str();
        return done;
    }
    bool children(std::vector<std::string>& names)
    {
        CGenVector<IGenParameter*> list;
        // Emptied before the checks, so a failure never leaves names from an earlier call.
        names.clear();
        if (!parameter || !parameter->getChildren(list))
            return false;
        for (unsigned int i = 0; i < list.size(); ++i)
            names.push_back(list[i]->getName().c_str());
        return true;
    }
    bool execute() { return parameter && parameter->execute(); }
};

class SharedParameters : public ::testing::Test {
public:
    // Declared before the rig and therefore destroyed after it, so the log is still there while
    // the rig's device shuts down.
    LogLines log;
    Rig rig;

    void SetUp() override
    {
        rig.serveXml(descriptionOf(ParameterCases::nodes()));
        // Set before connecting, so the address the cases expect to fail does so from the first
        // access on.
        rig.camera->failingAddresses = {ParameterCases::kFailingAddress};
        ASSERT_TRUE(rig.device->connect());
        // Each case starts after the relation scan, so the scan's own reads do not mix with what
        // the case does.
        settle(rig.device);
    }
    Access open(std::string const& name)
    {
        Access access{rig.device->getParameter(name.c_str())};
        // An EXPECT, because an ASSERT returns without a value and cannot be used in a function
        // that returns one. The case goes on with an empty Access, whose calls all fail.
        EXPECT_NE(access.parameter, nullptr) << name;
        return access;
    }
};

}  // namespace

// Runs the shared cases on the fixture above, which has to be complete at this point. A change to
// the names or signatures in Access or to open must fit what those cases call.
PARAMETER_CASES_TESTS(SharedParameters, ParameterCases::klgenapi)
