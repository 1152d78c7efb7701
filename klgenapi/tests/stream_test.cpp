// Stream channels, the buffer pool of a stream and its frame buffers, over
// a camera in memory whose card finds an in-memory stream and in-memory
// frame buffers through the component factories.
#include "device_fixtures.h"
#include "infrakit/tests/log_lines.h"

#include "klgenapi/CAPIAdapter/KLAPI.h"
#include "klgenapi/GenBuffer.h"
#include "klgenapi/GenStream.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace KLGenApi;
using namespace DeviceTest;
using Corvane::Component::TComPtr;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Corvane::VQGenTL::ITLFrameBuffer;
using Corvane::VQGenTL::ITLInterface;
using Corvane::VQGenTL::ITLStream;
using FakeTransport::FakeFrameBuffer;
using FakeTransport::FakeStream;

namespace {

// Card type 1 takes the class id "U3vkit", for which the library itself
// registers no transport.
unsigned int const kMemoryCard = 1;

class QueueStream : public FakeStream {
public:
    bool getQueuedBufferMax(unsigned int* count) override
    {
        *count = queueMax;
        return true;
    }
    unsigned int queueMax = 16;
};

// What the factories made, for the test to look at and steer.
struct Made {
    int streams = 0;
    QueueStream* lastStream = nullptr;
    unsigned int queueMax = 16;
    std::vector<FakeFrameBuffer*> frames;
    bool noFrames = false;
};
Made g_made;

class StreamFactory : public ITLStream::IFactory {
public:
    char const* getClassID() override { return "U3vkit"; }
    ITLStream* create(unsigned short) override
    {
        ++g_made.streams;
        g_made.lastStream = new QueueStream;
        g_made.lastStream->queueMax = g_made.queueMax;
        return g_made.lastStream;
    }
};

class FrameFactory : public ITLFrameBuffer::IFactory {
public:
    char const* getClassID() override { return "U3vkit"; }
    ITLFrameBuffer* create(TComPtr<ITLInterface> const&) override
    {
        if (g_made.noFrames)
            return nullptr;
        FakeFrameBuffer* const frame = new FakeFrameBuffer;
        g_made.frames.push_back(frame);
        return frame;
    }
};

void registerFactories()
{
    static StreamFactory streams;
    static FrameFactory frames;
    static bool done = (streams.registerFactory("VQGenTL::Stream"), frames.registerFactory("VQGenTL::FrameBuffer"));
    (void)done;
    g_made = Made();
}

// A camera that opens and closes channels when asked, or refuses.
class StreamCamera : public Camera {
public:
    bool openStreamChannel(TComPtr<ITLStream>&, unsigned short) override
    {
        ++opens;
        return !refuseOpen;
    }
    bool closeStreamChannel(TComPtr<ITLStream> const&) override
    {
        ++closes;
        return !refuseClose;
    }
    int opens = 0;
    int closes = 0;
    bool refuseOpen = false;
    bool refuseClose = false;
};

unsigned int const kWidth = 0x1010, kHeight = 0x1014, kPayload = 0x1018, kFormat = 0x101C;
unsigned int const kStart = 0x1020, kStop = 0x1024, kLocked = 0x1028;
unsigned int const kMono8 = 0x01080001;

std::string streamXml(bool commands)
{
    std::string nodes = reg("Width", kWidth) + reg("Height", kHeight) + reg("PayloadSize", kPayload) +
                        reg("FormatReg", kFormat) + reg("StartReg", kStart) + reg("StopReg", kStop) +
                        reg("TLParamsLocked", kLocked) + R"(
<Enumeration Name="PixelFormat">
  <EnumEntry Name="Mono8"><Value>17301505</Value></EnumEntry>
  <EnumEntry Name="Mono16"><Value>17825799</Value></EnumEntry>
  <pValue>FormatReg</pValue>
</Enumeration>
<Port Name="ChunkPort"><ChunkID>1234</ChunkID></Port>
<IntReg Name="ExposureTime"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>ChunkPort</pPort><Endianess>BigEndian</Endianess></IntReg>
<IntReg Name="ChunkGain"><Address>4</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>ChunkPort</pPort><Endianess>BigEndian</Endianess></IntReg>
)";
    std::string features = "Width Height PayloadSize PixelFormat TLParamsLocked ExposureTime ChunkGain";
    if (commands) {
        nodes += R"(
<Command Name="AcquisitionStart"><pValue>StartReg</pValue><CommandValue>1</CommandValue></Command>
<Command Name="AcquisitionStop"><pValue>StopReg</pValue><CommandValue>1</CommandValue></Command>
)";
        features += " AcquisitionStart AcquisitionStop";
    }
    return description(nodes, features);
}

// A device on a card of the in-memory transport, 640 x 480 Mono8.
struct StreamRig {
    explicit StreamRig(bool commands = true, unsigned int payload = 500000)
        : camera(new StreamCamera), rig(kMemoryCard, camera)
    {
        registerFactories();
        rig.serveXml(streamXml(commands));
        camera->registers[kWidth] = 640;
        camera->registers[kHeight] = 480;
        camera->registers[kPayload] = payload;
        camera->registers[kFormat] = kMono8;
    }
    bool connect() { return rig.device->connect(); }

    StreamCamera* camera;
    Rig rig;
};

FakeFrameBuffer* frameOf(IGenBuffer* buffer)
{
    return dynamic_cast<FakeFrameBuffer*>(static_cast<CGenBuffer*>(buffer)->frameBuffer().get());
}

std::vector<unsigned int> typesOf(IGenBuffer* buffer)
{
    CGenVector<EPayloadType> types;
    EXPECT_TRUE(buffer->getPayLoadTypes(types));
    std::vector<unsigned int> out;
    for (unsigned int i = 0; i < types.size(); ++i)
        out.push_back(types[i]);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream channels of a device

TEST(KlgStreamChannel, OneStreamPerChannelUntilDestroyed)
{
    LogLines log;
    StreamRig s;
    setLastError(0);
    EXPECT_EQ(nullptr, s.rig.device->createStreamChannel(0));
    EXPECT_EQ(0x1000000D, getLastError());
    EXPECT_STREQ("createStreamChannel(0): the device is not connected\n", Corvane::Vedov::getErrMsg(0x1000000D));
    EXPECT_EQ(0, g_made.streams);

    ASSERT_TRUE(s.connect());
    IGenStream* first = s.rig.device->createStreamChannel(0);
    ASSERT_NE(nullptr, first);
    IGenStream* second = s.rig.device->createStreamChannel(0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, s.camera->opens);
    EXPECT_EQ(1, g_made.streams);

    // A refused close keeps the stream and the caller's pointer.
    s.camera->refuseClose = true;
    setLastError(0);
    EXPECT_FALSE(s.rig.device->destroyStreamChannel(&first));
    EXPECT_EQ(0x1000000D, getLastError());
    EXPECT_STREQ("destroyStreamChannel: the transport could not close the channel\n",
                 Corvane::Vedov::getErrMsg(0x1000000D));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first, s.rig.device->createStreamChannel(0));
    s.camera->refuseClose = false;
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&first));
    EXPECT_EQ(nullptr, first);

    setLastError(0);
    EXPECT_FALSE(s.rig.device->destroyStreamChannel(&first));
    EXPECT_EQ(0x1000000C, getLastError());
    EXPECT_STREQ("destroyStreamChannel: the stream is null: destroyed already, or never made\n",
                 Corvane::Vedov::getErrMsg(0x1000000C));
    EXPECT_FALSE(s.rig.device->destroyStreamChannel(nullptr));

    // The channel is gone: a new create opens it again.
    IGenStream* again = s.rig.device->createStreamChannel(0);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(2, s.camera->opens);
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&again));

    // A transport that refuses to open gives no stream and no table entry.
    s.camera->refuseOpen = true;
    EXPECT_EQ(nullptr, s.rig.device->createStreamChannel(1));
    s.camera->refuseOpen = false;
    IGenStream* one = s.rig.device->createStreamChannel(1);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(4, s.camera->opens);
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&one));
}

TEST(KlgStreamChannel, ForeignStreamClosesWithoutBeingDeleted)
{
    LogLines log;
    StreamRig s;
    ASSERT_TRUE(s.connect());
    // Not in the device's table: the device must not delete it (a stack
    // object would fail loudly under the address sanitizer).
    CGenStream foreign(2, s.rig.device, TComPtr<ITLStream>(new FakeStream));
    IGenStream* pointer = &foreign;
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&pointer));
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(1, s.camera->closes);
}

// ---------------------------------------------------------------------------
// The buffer pool

TEST(KlgStream, PoolSizeAndCountFollowPayloadAndQueueMaximum)
{
    LogLines log;
    {
        StreamRig s;
        ASSERT_TRUE(s.connect());
        IGenStream* stream = s.rig.device->createStreamChannel(0);
        ASSERT_NE(nullptr, stream);
        stream->setBufferCfg(4, 1000000, false);
        ASSERT_TRUE(stream->acquisitionStart());
        ASSERT_EQ(4u, g_made.frames.size());
        for (FakeFrameBuffer* frame : g_made.frames)
            EXPECT_EQ(500000u, frame->data.size());
        EXPECT_EQ(4u, g_made.lastStream->queued.size());
        EXPECT_EQ(500000u, g_made.lastStream->payloadSize);
        EXPECT_TRUE(g_made.lastStream->acquiring);
        EXPECT_EQ(1u, s.camera->registers[kStart]);
        EXPECT_EQ(4u, static_cast<CGenStream*>(stream)->pooledBuffers());

        ASSERT_TRUE(stream->acquisitionStop());
        EXPECT_EQ(1u, s.camera->registers[kStop]);
        EXPECT_FALSE(g_made.lastStream->acquiring);
        EXPECT_EQ(0u, static_cast<CGenStream*>(stream)->pooledBuffers());
        EXPECT_TRUE(s.rig.device->destroyStreamChannel(&stream));
    }
    {
        // The transport queues eight at most: the default sixteen shrink.
        StreamRig s;
        ASSERT_TRUE(s.connect());
        g_made.queueMax = 8;
        IGenStream* stream = s.rig.device->createStreamChannel(0);
        ASSERT_TRUE(stream->acquisitionStart());
        EXPECT_EQ(8u, g_made.frames.size());
        EXPECT_TRUE(stream->lockTLParams());
        EXPECT_EQ(1u, s.camera->registers[kLocked]);
        EXPECT_TRUE(stream->unlockTLParams());
        EXPECT_EQ(0u, s.camera->registers[kLocked]);
        EXPECT_TRUE(stream->acquisitionStop());
        EXPECT_TRUE(s.rig.device->destroyStreamChannel(&stream));
    }
    {
        // A payload size of 0 refuses the start even with a configured size.
        StreamRig s(true, 0);
        ASSERT_TRUE(s.connect());
        IGenStream* stream = s.rig.device->createStreamChannel(0);
        stream->setBufferCfg(4, 1000000, true);
        EXPECT_FALSE(stream->acquisitionStart());
        EXPECT_TRUE(g_made.frames.empty());
        EXPECT_EQ(0u, s.camera->registers[kStart]);
        EXPECT_TRUE(s.rig.device->destroyStreamChannel(&stream));
    }
}

TEST(KlgStream, BuffersGoOutAndComeBack)
{
    LogLines log;
    StreamRig s;
    ASSERT_TRUE(s.connect());
    IGenStream* stream = s.rig.device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(3, 0, true);
    ASSERT_TRUE(stream->acquisitionStart());
    ASSERT_EQ(3u, g_made.frames.size());
    for (unsigned int i = 0; i < 3; ++i) {
        g_made.frames[i]->width = 640;
        g_made.frames[i]->height = 480;
        g_made.frames[i]->blockId = 10 + i;
        g_made.frames[i]->timestamp = 1000 + i;
    }

    IGenBuffer* buffer = nullptr;
    ASSERT_TRUE(stream->getNextBuffer(&buffer, 100));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(10u, buffer->getBlockId());
    EXPECT_EQ(1000u, buffer->getImageTimeStamp());
    EXPECT_EQ(640u, buffer->getImageWidth());
    EXPECT_EQ(480u, buffer->getImageHeight());
    EXPECT_EQ(500000u, buffer->getImageSize());
    EXPECT_EQ(kMono8, buffer->getImagePixelFormat());
    EXPECT_EQ(g_made.frames[0]->data.data(), buffer->getImage());
    EXPECT_EQ(2u, static_cast<CGenStream*>(stream)->pooledBuffers());

    // Back in the queue, it comes round again after the others.
    ASSERT_TRUE(stream->queueBuffer(buffer));
    std::vector<unsigned int> blocks;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stream->getNextBuffer(&buffer, 100));
        blocks.push_back(static_cast<unsigned int>(buffer->getBlockId()));
        if (i < 2) {
            ASSERT_TRUE(stream->queueBuffer(buffer));
        }
    }
    EXPECT_EQ((std::vector<unsigned int>{11, 12, 10}), blocks);

    // Nothing filled: false and a null buffer.
    g_made.lastStream->queued.clear();
    IGenBuffer* waiting = buffer;
    EXPECT_FALSE(stream->getNextBuffer(&waiting, 10));
    EXPECT_EQ(nullptr, waiting);

    setLastError(0);
    EXPECT_FALSE(stream->queueBuffer(nullptr));
    EXPECT_EQ(0x10000004, getLastError());

    // The buffer out with the caller at the stop is freed with the pool:
    // every call on it is refused, through the class and the flat
    // functions alike, and the caller may still give it back, once.
    EXPECT_TRUE(stream->acquisitionStop());
    struct Held {
        char const* call;
        std::function<bool()> run;
    } const held[] = {
        {"getBlockId", [&] { return buffer->getBlockId() != 0; }},
        {"getImage", [&] { return KLAPI_getImage(buffer) != nullptr; }},
        {"getImageWidth", [&] { return KLAPI_getImageWidth(buffer) != 0; }},
    };
    for (auto const& h : held) {
        setLastError(0);
        EXPECT_FALSE(h.run()) << h.call;
        EXPECT_EQ(0x1000000C, getLastError()) << h.call;
        EXPECT_EQ(std::string(h.call) + ": the buffer was freed by acquisitionStop (or its stream's destruction)\n",
                  Corvane::Vedov::getErrMsg(0x1000000C))
            << h.call;
    }
    setLastError(0x1000000C);
    EXPECT_TRUE(KLAPI_queueBuffer(stream, buffer));
    EXPECT_EQ(0u, getLastError());
    EXPECT_FALSE(KLAPI_queueBuffer(stream, buffer));
    EXPECT_EQ(0x1000000C, getLastError());

    // Disconnected: false and the caller's pointer untouched.
    ASSERT_TRUE(stream->acquisitionStart());
    ASSERT_TRUE(s.rig.device->disConnect());
    IGenBuffer* untouched = reinterpret_cast<IGenBuffer*>(0x1);
    EXPECT_FALSE(stream->getNextBuffer(&untouched, 10));
    EXPECT_EQ(reinterpret_cast<IGenBuffer*>(0x1), untouched);
    // The device keeps the stream past the connection; the pool goes
    // with the stream.
    ASSERT_TRUE(s.connect());
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&stream));
}

// A buffer queued twice, or after the stop freed it, is refused by its
// address: the pool is freed once (the sanitizer build would stop on a
// second free), and every later call on a freed buffer, through the class
// or the flat functions, is refused with its reason instead of reading
// freed memory.
TEST(KlgStream, QueueingTwiceOrAfterTheStopIsRefused)
{
    StreamRig s;
    ASSERT_TRUE(s.connect());
    IGenStream* stream = s.rig.device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(3, 0, true);
    ASSERT_TRUE(stream->acquisitionStart());
    IGenBuffer* buffer = nullptr;
    ASSERT_TRUE(stream->getNextBuffer(&buffer, 100));
    ASSERT_TRUE(stream->queueBuffer(buffer));
    struct Case {
        char const* what;
        int code;
        char const* text;
    } const cases[] = {
        {"queued already", 0x1000000D, "queueBuffer: the buffer is queued already\n"},
        {"freed by the stop", 0x1000000C, "queueBuffer: the buffer is none of this stream's"},
    };
    for (auto const& c : cases) {
        if (c.code == 0x1000000C) {
            EXPECT_TRUE(stream->acquisitionStop());
        }
        setLastError(0);
        EXPECT_FALSE(stream->queueBuffer(buffer)) << c.what;
        EXPECT_EQ(c.code, getLastError()) << c.what;
        EXPECT_EQ(0u, std::string(Corvane::Vedov::getErrMsg(c.code)).rfind(c.text, 0)) << c.what;
    }
    EXPECT_EQ(0u, static_cast<CGenStream*>(stream)->pooledBuffers());

    struct Use {
        char const* call;
        std::function<bool()> run;
    } const uses[] = {
        {"getImage", [&] { return buffer->getImage() != nullptr; }},
        {"getImageWidth", [&] { return buffer->getImageWidth() != 0; }},
        {"getPayLoadTypes",
         [&] {
             CGenVector<EPayloadType> types;
             return buffer->getPayLoadTypes(types);
         }},
        {"getImage", [&] { return KLAPI_getImage(buffer) != nullptr; }},
        {"getBlockId", [&] { return KLAPI_getBlockId(buffer) != 0; }},
        {"getChunkCount", [&] { return KLAPI_getChunkCount(buffer) != 0; }},
    };
    for (auto const& u : uses) {
        setLastError(0);
        EXPECT_FALSE(u.run()) << u.call;
        EXPECT_EQ(0x1000000C, getLastError()) << u.call;
        EXPECT_EQ(std::string(u.call) + ": the buffer was freed by acquisitionStop (or its stream's destruction)\n",
                  Corvane::Vedov::getErrMsg(0x1000000C))
            << u.call;
    }
    setLastError(0);
    EXPECT_EQ(nullptr, KLAPI_getImage(nullptr));
    EXPECT_EQ(0x1000000C, getLastError());
    EXPECT_STREQ("KLAPI_getImage: the buffer handle is null\n", Corvane::Vedov::getErrMsg(0x1000000C));
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&stream));
}

TEST(KlgStream, MissingAcquisitionCommands)
{
    LogLines log;
    StreamRig s(false);
    ASSERT_TRUE(s.connect());
    IGenStream* stream = s.rig.device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(2, 0, true);
    // The pool is queued and the transport started, but the camera was
    // never told to start.
    EXPECT_FALSE(stream->acquisitionStart());
    EXPECT_EQ(2u, static_cast<CGenStream*>(stream)->pooledBuffers());
    EXPECT_TRUE(g_made.lastStream->acquiring);
    // Stop frees the pool and stops the transport all the same.
    EXPECT_TRUE(stream->acquisitionStop());
    EXPECT_FALSE(g_made.lastStream->acquiring);
    EXPECT_EQ(0u, static_cast<CGenStream*>(stream)->pooledBuffers());
    EXPECT_TRUE(s.rig.device->destroyStreamChannel(&stream));
}

// ---------------------------------------------------------------------------
// Frame buffers

TEST(KlgBuffer, PayloadTypesAndChunkTable)
{
    LogLines log;
    StreamRig s;
    ASSERT_TRUE(s.connect());
    CGenBuffer buffer(s.rig.device, 640, 480, 1000, kMono8);
    FakeFrameBuffer* frame = frameOf(&buffer);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(kMono8, buffer.getImagePixelFormat());

    // A frame without chunks: its own type and an empty table.
    buffer.parseChunkData();
    EXPECT_EQ(std::vector<unsigned int>{1}, typesOf(&buffer));
    EXPECT_EQ(0u, buffer.getChunkCount());

    unsigned char exposure[8] = {0, 0, 0x03, 0xE8, 0, 0, 0, 7};
    unsigned char image[4] = {};
    frame->payloadType = 4;
    frame->chunks = {
        {4, 0x1234, 8, exposure, {}},
        {4, 0x1234, 8, exposure, {}},
        {1, 0x1, 4, image, {}},
    };
    EXPECT_EQ((std::vector<unsigned int>{4, 1}), typesOf(&buffer));

    buffer.parseChunkData();
    ASSERT_EQ(1u, buffer.getChunkCount());
    unsigned int id = 0;
    CGenVector<CGenString> texts;
    ASSERT_TRUE(buffer.getChunkDataByIndex(0, &id, texts));
    EXPECT_EQ(0x1234u, id);
    std::vector<std::string> seen;
    for (unsigned int i = 0; i < texts.size(); ++i)
        seen.push_back(texts[i].c_str());
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), "ExposureTime Value:1000"));
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), "ChunkGain Value:7"));
    EXPECT_FALSE(buffer.getChunkDataByIndex(1, &id, texts));

    // The next frame's table replaces the last one.
    frame->payloadType = 1;
    frame->chunks.clear();
    buffer.parseChunkData();
    EXPECT_EQ(0u, buffer.getChunkCount());
}

TEST(KlgBuffer, WithoutFrameBufferAnswersTheDefaults)
{
    LogLines log;
    StreamRig s;
    ASSERT_TRUE(s.connect());
    struct Case {
        char const* name;
        IGenDevice* device;
        int error;
    };
    Case const cases[] = {
        {"no device", nullptr, 0x10000008},
        {"no frame buffer made", s.rig.device, 0},
    };
    for (Case const& c : cases) {
        g_made.noFrames = true;
        setLastError(0);
        CGenBuffer buffer(c.device, 640, 480, 1000, 7);
        EXPECT_EQ(c.error, getLastError()) << c.name;
        EXPECT_EQ(nullptr, buffer.getImage()) << c.name;
        EXPECT_EQ(640u, buffer.getImageWidth()) << c.name;
        EXPECT_EQ(480u, buffer.getImageHeight()) << c.name;
        EXPECT_EQ(1000u, buffer.getImageSize()) << c.name;
        EXPECT_EQ(7u, buffer.getImagePixelFormat()) << c.name;
        EXPECT_EQ(0u, buffer.getBlockId()) << c.name;
        EXPECT_EQ(0u, buffer.getFrameStatus()) << c.name;
        EXPECT_FALSE(buffer.allocDataMem(10)) << c.name;
        CGenVector<EPayloadType> types;
        EXPECT_FALSE(buffer.getPayLoadTypes(types)) << c.name;
        buffer.parseChunkData();
        buffer.freeDataMem();
        EXPECT_EQ(0u, buffer.getChunkCount()) << c.name;
    }
    g_made.noFrames = false;
}

namespace {

// What the rows of null arguments (generated from the flat header) call
// on: a live handle of each kind over a camera in memory that grabs, a
// container the library made, zeroed memory for any other pointer.
class NullHandles {
public:
    NullHandles() : m_container(KLAPI_allocContainer())
    {
        EXPECT_TRUE(m_rig.connect());
        m_stream = KLAPI_createStreamChannel(m_rig.rig.device, 0);
        KLAPI_setBufferCfg(m_stream, 3, 0, true);
        EXPECT_TRUE(KLAPI_acquisitionStart(m_stream));
        EXPECT_TRUE(KLAPI_getNextBuffer(m_stream, &m_buffer, 100));
        m_param = KLAPI_getParameter(m_rig.rig.device, "Width");
#ifdef _WIN32
        m_render = KLAPI_createViewRender();
#endif
        for (void* handle : {m_stream, m_buffer, m_param})
            EXPECT_NE(nullptr, handle);
    }
    ~NullHandles()
    {
        KLAPI_queueBuffer(m_stream, m_buffer);
        KLAPI_acquisitionStop(m_stream);
        KLAPI_destroyStreamChannel(m_rig.rig.device, &m_stream);
#ifdef _WIN32
        KLAPI_destroyViewRender(&m_render);
#endif
        KLAPI_freeContainer(&m_container);
    }
    NullHandles(NullHandles const&) = delete;
    NullHandles& operator=(NullHandles const&) = delete;

    void* handle(std::string const& kind)
    {
        if (kind == "iface")
            return &m_rig.rig.card;
        if (kind == "device")
            return m_rig.rig.device;
        if (kind == "stream")
            return m_stream;
        if (kind == "buffer")
            return m_buffer;
        if (kind == "param")
            return m_param;
        return m_render;
    }
    SContainer* container() { return m_container; }
    // A row's call must refuse its null argument before it reads or
    // writes through the others.
    template <class Pointer>
    Pointer scratch()
    {
        std::memset(m_scratch, 0, sizeof m_scratch);
        return reinterpret_cast<Pointer>(m_scratch);
    }

private:
    StreamRig m_rig;
    SContainer* m_container;
    void* m_stream = nullptr;
    void* m_buffer = nullptr;
    void* m_param = nullptr;
    void* m_render = nullptr;
    alignas(16) unsigned char m_scratch[4096];
};

struct NullRow {
    char const* call;
    char const* argument;
    unsigned int code;
    bool (*refused)(NullHandles&);
};

NullRow const kNullRows[] = {
#include "klapi_null_rows.inc"
};

}  // namespace

// Every KLAPI_ function with each of its pointer arguments null in turn:
// it answers its failure value, leaves the code of a dead handle or of a
// refused argument, and its text names the argument.
TEST(KlgFlatNullArguments, EveryPointerArgumentOfTheHeaderIsRefusedByName)
{
    NullHandles handles;
    EXPECT_GT(sizeof kNullRows / sizeof kNullRows[0], 100u);
    for (NullRow const& row : kNullRows) {
        setLastError(0);
        EXPECT_TRUE(row.refused(handles)) << row.call;
        char text[512] = {};
        unsigned int const code = KLAPI_getLastError(text, sizeof text);
        EXPECT_EQ(row.code, code) << row.call << ": " << text;
        EXPECT_NE(std::string(text).find(row.argument), std::string::npos) << row.call << ": " << text;
    }
}
