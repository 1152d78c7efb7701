// The internal camera over a fake transport device: connecting loads the
// camera's description (zipped or plain, by its file name), the relation
// task fills the node table, and each camera gets one stream per channel.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/GenProtocol.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/SdkUtils.h"
#include "infrakit/tests/log_lines.h"
#include "sdk_world.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#endif

namespace camera_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CStreamSourceManager;
using Corvane::GenIVoz::CTLStreamWrap;
using Corvane::Memory::TSharedPtr;

namespace {

// Each entry feeds one check of the relation test: Width names two invalidators, Area computes
// from Width and Height, one node has a polling time and one has -1, and the ports carry a chunk
// ID, an empty chunk ID and an event ID.
std::string const kNodes =
    "<Category Name=\"Root\"><pFeature>Width</pFeature><pFeature>Height</pFeature><pFeature>Area</pFeature>"
    "<pFeature>Temperature</pFeature><pFeature>NeverPolled</pFeature></Category>\n"
    "<Integer Name=\"Width\"><pInvalidator>Height</pInvalidator><pInvalidator>OffsetX</pInvalidator>"
    "<Value>640</Value></Integer>\n"
    "<Integer Name=\"Height\"><Value>480</Value></Integer>\n"
    "<Integer Name=\"OffsetX\"><Value>0</Value></Integer>\n"
    "<IntSwissKnife Name=\"Area\"><pVariable Name=\"W\">Width</pVariable>"
    "<pVariable Name=\"H\">Height</pVariable><Formula>W*H</Formula></IntSwissKnife>\n"
    "<Integer Name=\"Temperature\"><PollingTime>1000</PollingTime><Value>30</Value></Integer>\n"
    "<Integer Name=\"NeverPolled\"><PollingTime>-1</PollingTime><Value>1</Value></Integer>\n"
    "<Port Name=\"ChunkPort\"><ChunkID>1A2B</ChunkID></Port>\n"
    "<Port Name=\"EmptyChunkPort\"><ChunkID></ChunkID></Port>\n"
    "<Port Name=\"EventPort\"><EventID>9001</EventID></Port>\n";

std::string description() { return descriptionOf(kNodes); }

// Zip numbers are little-endian: 0x04034b50 goes out as the bytes 50 4B 03 04, whatever the byte
// order of the machine.
void put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, unsigned v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The zip format's CRC-32 (reflected, polynomial 0xEDB88320).
unsigned zipCrc(std::string const& text)
{
    unsigned crc = 0xFFFFFFFFu;
    for (unsigned char byte : text) {
        crc ^= byte;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is mixed in only when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The start value of all ones and this inversion belong together; an empty text gives 0.
    return ~crc;
}

// A zip archive with one stored entry.
std::vector<unsigned char> zipOf(std::string const& name, std::string const& text)
{
    // Checksum and size are written twice, in the local header and in the central directory, and
    // the two places must agree.
    unsigned const crc = zipCrc(text);
    unsigned const size = static_cast<unsigned>(text.size());
    std::vector<unsigned char> out;
    put32(out, 0x04034b50);
    put16(out, 10);
    put16(out, 0);
    // Method 0 means stored: the text is copied as it is, and the packed and unpacked sizes below
    // are therefore the same number.
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<unsigned>(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), text.begin(), text.end());
    // Offset of the central directory, needed by the end record. The local header has 30 fixed
    // bytes, so with the name Camera.xml it is 40 plus the length of the text.
    unsigned const central = static_cast<unsigned>(out.size());
    put32(out, 0x02014b50);
    put16(out, 20);
    put16(out, 10);
    for (int i = 0; i < 4; ++i)
        put16(out, 0);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<unsigned>(name.size()));
    for (int i = 0; i < 4; ++i)
        put16(out, 0);
    put32(out, 0);
    // The entry's local header starts at offset 0, because nothing precedes it in the archive.
    put32(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    // Taken before the end record is appended, or that record would be counted too. With the name
    // Camera.xml it is 46 fixed bytes plus 10, so 56.
    unsigned const centralSize = static_cast<unsigned>(out.size()) - central;
    // Zip readers look for this record from the end of the file and go from it to the directory.
    // It states one entry and has no comment after it.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, centralSize);
    put32(out, central);
    put16(out, 0);
    return out;
}

// Counts this process's temporary description files only: other SDK test
// programs running beside this one write theirs into the same directory.
int temporaryDescriptions()
{
    std::string const dir = Corvane::GenIVoz::getLogDirectory();
    // The closing underscore matters: without it process 12 would also count the files of process
    // 123.
    std::string const prefix = "tmpXML_" + std::to_string(Corvane::Vedov::getCurrectProcessID()) + "_";
    int count = 0;
#if defined(_WIN32)
    WIN32_FIND_DATAA found;
    // The directory is joined to the pattern without a separator, so its text has to end with one.
    HANDLE h = FindFirstFileA((dir + prefix + "*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        // The first match was already delivered by the call that opened the search, so it is
        // counted before the next is asked for.
        do
            ++count;
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
#else
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            count += std::string(e->d_name).compare(0, prefix.size(), prefix) == 0;
        closedir(d);
    }
#endif
    return count;
}

// The device starts without a description. A test finds the camera first and then decides what the
// device will serve when it connects.
class Camera : public FakeTransports {
public:
    FakeHost host;
    DeviceState* state = nullptr;

    TSharedPtr<CInternalCamera> discovered(std::string const& serial = "A")
    {
        host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
        state = &world.add("02:00:00:00:00:01", serial, camera("V", serial));
        state->xml.assign(kNodes.begin(), kNodes.begin());  // empty until a test fills it
        Corvane::GenIVoz::CInternalSystem::Impl::CameraList cameras;
        host.discovery(0, cameras);
        host.swapLists();
        EXPECT_EQ(cameras.size(), 1u);
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // discovery is recorded above and an empty pointer is returned.
        return cameras.size() ? cameras[0] : TSharedPtr<CInternalCamera>();
    }
    // Changes only what the device will serve. A camera already connected keeps the description it
    // loaded; the next connect reads the new one.
    void give(std::vector<unsigned char> const& bytes, std::string const& name)
    {
        state->xml = bytes;
        state->xmlName = name;
    }
    static std::vector<unsigned char> bytes(std::string const& text)
    {
        return std::vector<unsigned char>(text.begin(), text.end());
    }
};

}  // namespace

TEST_F(Camera, ConnectLoadsTheDescriptionZippedOnlyForLowerCaseZip)
{
    // The end of the name decides, not the content. Camera.ZIP is served as plain text and must
    // load, so the match is case-sensitive, and Cam.v2.zip shows that an earlier dot does not
    // matter.
    struct Case {
        char const* name;
        bool zipped;
    } const cases[] = {
        {"Camera.zip", true}, {"Camera.xml", false}, {"Camera.ZIP", false}, {"Camera", false}, {"Cam.v2.zip", true}};
    TSharedPtr<CInternalCamera> cam = discovered();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry inside the archive is called Camera.xml even when the archive has another
        // name, so unpacking must not depend on the two agreeing.
        give(c.zipped ? zipOf("Camera.xml", description()) : bytes(description()), c.name);
        int const before = temporaryDescriptions();
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
        EXPECT_TRUE(cam->isConnected());
        ASSERT_TRUE(implOf(cam)->getNodeMap());
        EXPECT_NE(implOf(cam)->getNodeMap()->_GetNode("Width"), nullptr);
        // Loading goes through a temporary file, which must be gone by the time connect returns.
        // Comparing counts keeps leftovers of earlier runs from disturbing the check.
        EXPECT_EQ(temporaryDescriptions(), before);
        Corvane::Vedov::CString name;
        EXPECT_TRUE(cam->getDefXMLFilename(name));
        EXPECT_STREQ(name.c_str(), c.name);
        EXPECT_TRUE(cam->disConnect());
        // The node map lives only as long as the connection, and the next round loads a new one on
        // the same camera object.
        EXPECT_FALSE(implOf(cam)->getNodeMap());
    }
}

TEST_F(Camera, ConnectWithoutDescriptionFailsAndEndsDisconnected)
{
    LogLines log(4);
    TSharedPtr<CInternalCamera> cam = discovered();
    Corvane::Vedov::CString name;
    EXPECT_FALSE(cam->getDefXMLFilename(name));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
    // The device itself accepts this connection. It is the missing description that makes connect
    // fail and undo what it had opened.
    EXPECT_FALSE(cam->connect(CInternalCamera::accessExclusive));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
    EXPECT_TRUE(log.contains("load device XML fail"));
    EXPECT_TRUE(log.contains("load xml fail, disconnecting..."));
    EXPECT_FALSE(cam->isConnected());

    // A description that does not parse leaves no temporary file behind.
    give(bytes("<not a description"), "Broken.xml");
    int const before = temporaryDescriptions();
    EXPECT_FALSE(cam->connect(CInternalCamera::accessExclusive));
    EXPECT_EQ(temporaryDescriptions(), before);
    EXPECT_TRUE(log.contains("exception:"));
    EXPECT_FALSE(cam->isConnected());

    // Now the device refuses the connection, an earlier step than loading, with a log text of its
    // own.
    state->connectFails = true;
    EXPECT_FALSE(cam->connect(CInternalCamera::accessExclusive));
    EXPECT_TRUE(log.contains("connect fail! "));
}

TEST_F(Camera, ConnectOnAConnectedCameraChangesNothing)
{
    TSharedPtr<CInternalCamera> cam = discovered();
    give(bytes(description()), "Camera.xml");
    ASSERT_TRUE(cam->connect(CInternalCamera::accessMonitor));
    // Holding the first map keeps its address from being reused, so equal pointers below mean that
    // no second map was loaded.
    auto map = implOf(cam)->getNodeMap();
    TSharedPtr<CTLStreamWrap> stream;
    ASSERT_TRUE(CStreamSourceManager::getInstance().getTLStream(cam, stream, 0));
    // The second connect succeeds even with a different access mode, but it neither reloads the
    // description nor closes the open stream.
    EXPECT_TRUE(cam->connect(CInternalCamera::accessExclusive));
    EXPECT_EQ(implOf(cam)->getNodeMap().get(), map.get());
    EXPECT_EQ(state->streamsOpen, 1);
    EXPECT_TRUE(cam->disConnect());
    // Disconnecting closes the stream although the test still holds its wrapper.
    EXPECT_EQ(state->streamsOpen, 0);
}

TEST_F(Camera, DownloadWritesTheCamerasBytesUnchanged)
{
    LogLines log(4);
    TSharedPtr<CInternalCamera> cam = discovered();
    // The process ID keeps test programs that run side by side from writing to the same file.
    std::string const file = "klsdk_download_" + std::to_string(Corvane::Vedov::getCurrectProcessID()) + ".zip";
    EXPECT_FALSE(cam->downLoadGenIVozXML(file.c_str()));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
    std::vector<unsigned char> const zipped = zipOf("Camera.xml", description());
    give(zipped, "Camera.zip");
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    EXPECT_FALSE(cam->downLoadGenIVozXML(nullptr));
    ASSERT_TRUE(cam->downLoadGenIVozXML(file.c_str()));
    std::ifstream in(file.c_str(), std::ios::binary);
    std::vector<unsigned char> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the file is removed, since Windows does not delete a file that is still open
    // this way.
    in.close();
    // The archive is written as the camera sent it, not the text unpacked from it.
    EXPECT_EQ(written, zipped);
    std::remove(file.c_str());
    // A missing folder is not created; the call fails with a code different from that of a missing
    // description.
    EXPECT_FALSE(cam->downLoadGenIVozXML("no_such_folder/x/y.zip"));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000003);
    EXPECT_TRUE(log.contains("open destFile no_such_folder/x/y.zip fail."));
}

TEST_F(Camera, OneStreamPerCameraAndChannel)
{
    LogLines log(4);
    TSharedPtr<CInternalCamera> cam = discovered();
    CStreamSourceManager& streams = CStreamSourceManager::getInstance();
    TSharedPtr<CTLStreamWrap> first, again, other;
    EXPECT_FALSE(streams.getTLStream(cam, first, 0));
    EXPECT_TRUE(log.contains("The camera could not be found or is disconnected"));
    give(bytes(description()), "Camera.xml");
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    ASSERT_TRUE(streams.getTLStream(cam, first, 0));
    // Asking again for a channel in use is refused rather than answered with the existing stream,
    // and the output stays empty.
    EXPECT_FALSE(streams.getTLStream(cam, again, 0));
    EXPECT_TRUE(log.contains("stream has been created!"));
    EXPECT_FALSE(again);
    ASSERT_TRUE(streams.getTLStream(cam, other, 1));
    EXPECT_NE(first.get(), other.get());
    EXPECT_EQ(state->streamsOpen, 2);

    // A wrapper the manager never handed out: releasing it must not close a stream that belongs to
    // someone else.
    TSharedPtr<CTLStreamWrap> stranger(new CTLStreamWrap(Corvane::Component::TComPtr<ITLStream>()));
    streams.releaseTLStream(stranger);
    EXPECT_EQ(state->streamsOpen, 2);
    streams.releaseTLStream(other);
    EXPECT_EQ(state->streamsOpen, 1);
    // Releasing channel 1 made it free again, while channel 0 stayed open all along.
    ASSERT_TRUE(streams.getTLStream(cam, other, 1));

    EXPECT_TRUE(cam->disConnect());
    EXPECT_EQ(state->streamsOpen, 0);
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    // Disconnecting cleared the manager's record of channel 0 too; otherwise this call would be
    // refused as already created.
    EXPECT_TRUE(streams.getTLStream(cam, again, 0));
    EXPECT_TRUE(cam->disConnect());
}

TEST_F(Camera, RelationTaskRecordsTheDescriptionsRelations)
{
    TSharedPtr<CInternalCamera> cam = discovered();
    give(bytes(description()), "Camera.xml");
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    // The relations are gathered by a task of their own after connect, so the table must not be
    // read before that task is done.
    implOf(cam)->waitRelationTask();
    auto map = implOf(cam)->getNodeMap();
    auto table = implOf(cam)->getNodeTable();
    std::vector<GenApi::INode*> nodes;
    // The description states the relation from the other side: Width lists Height as its
    // invalidator, and the table is asked with Height and answers Width.
    ASSERT_TRUE(table->getInvalidatedNodes(map->_GetNode("Height"), nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0], map->_GetNode("Width"));
    nodes.clear();
    table->getInvalidatedNodes(map->_GetNode("OffsetX"), nodes);
    EXPECT_EQ(nodes.size(), 1u);
    nodes.clear();
    ASSERT_TRUE(table->getVariableUsers(map->_GetNode("Width"), nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0], map->_GetNode("Area"));
    // The first argument selects the kind of port, 1 for chunk and 0 for event. The IDs in the
    // description are hexadecimal text, so 1A2B is found as 0x1A2B.
    EXPECT_EQ(table->findIdNode(1, 0x1A2B), map->_GetNode("ChunkPort"));
    EXPECT_EQ(table->findIdNode(0, 0x9001), map->_GetNode("EventPort"));
    // The port with the empty chunk ID must not be entered under an all-ones number.
    EXPECT_EQ(table->findIdNode(1, 0xFFFFFFFFu), nullptr);
    std::vector<Corvane::GenIVoz::SPolledNode> polled;
    table->pollParameters(polled);
    // Only Temperature is due for polling. The node with -1 is left out, as are those that state
    // no polling time.
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0].name, "Temperature");
    EXPECT_EQ(polled[0].pollingTime, 1000u);
    EXPECT_TRUE(cam->disConnect());
}

TEST_F(Camera, NamesAndTypes)
{
    TSharedPtr<CInternalCamera> cam = discovered("S9");
    EXPECT_EQ(cam->getType(), CInternalCamera::cameraGigE);
    EXPECT_EQ(cam->getInterfaceType(), 0);
    EXPECT_STREQ(cam->getName().c_str(), "cam-S9");
    // The key is vendor and serial joined by a colon, so V and S9 give V:S9.
    EXPECT_STREQ(cam->getKey().c_str(), "V:S9");
    EXPECT_STREQ(cam->getInterfaceName().c_str(), "SdkInterface");
}

}  // namespace camera_test
