// The SATA grabber models over a simulated grabber on "\\.\X:": windows,
// sensor programs, and the slice-transfer model's frames, capture thread
// and log.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "device/core/tests/FakeBus.h"
#include "device/core/MirelClock.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "device/models/sata/MirelSataModels.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"

using namespace mirel;
using namespace sablon;

namespace {

using Bytes = std::vector<uint8_t>;

// A grabber that sends queued slices: each command-sector read while it
// streams lays the next slice into frame area A or B in turn and marks it
// in byte 44.
class CSliceGrabber : public CSimGrabber {
public:
    void Queue(const Bytes& slice)
    {
        // The capture thread takes slices through BeforeRead while a test may still be queueing,
        // so each access to the queue from the test side holds the lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_slices.push_back(slice);
    }
    // The area read of slice n (1, 2, ...) fails.
    void FailSliceRead(int n)
    {
        // Reads of both areas share one count that starts at 1 and is never reset, so the default
        // of -1 matches no read.
        std::lock_guard<std::mutex> lock(m_lock);
        m_fail = n;
    }
    size_t Waiting()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_slices.size();
    }

protected:
    // Runs ahead of each simulated read and returns how many bytes it may deliver; 0 makes the
    // read fail.
    uint32_t BeforeRead(uint64_t offset, uint32_t bytes) override
    {
        uint8_t* c = Sector(kCommand / kSectorBytes);
        if (offset == kCommand) {
            // The next slice is laid down only after the marker was cleared by an area read, so
            // polling the command sector repeatedly neither skips nor overwrites a slice.
            if (m_streaming && c[44] == 0 && !m_slices.empty()) {
                const Bytes& slice = m_slices.front();
                Store(m_area ? kAreaB : kAreaA, slice.data(), static_cast<uint32_t>(slice.size()));
                m_slices.pop_front();
                // The marker is 2 for area A and 1 for area B, the same pairing the model decodes.
                // Area A comes first.
                c[44] = m_area ? 1 : 2;
                m_area ^= 1;
            }
            return bytes;
        }
        if (offset == kAreaA || offset == kAreaB) {
            // The marker is cleared even when the read is made to fail, so that slice is gone and
            // will not be offered again.
            c[44] = 0;
            return ++m_reads == m_fail ? 0 : bytes;
        }
        return bytes;
    }

private:
    std::deque<Bytes> m_slices;
    int m_area = 0, m_reads = 0, m_fail = -1;
};

// Devices come from the factory and go back through ReleaseDevice, not through a plain delete.
struct Released {
    void operator()(CMirelDevice* d) const { ReleaseDevice(d); }
};
using DevicePtr = std::unique_ptr<CMirelDevice, Released>;

// Global because the message hook is a plain function pointer and cannot carry a fixture with it.
// SetUp empties it for each test.
std::vector<int> g_messages;
// Stores 1 for the expected text and 0 for any other, so a wrong message shows up in the
// comparison too. The text is compared by content, not by address.
void RecordMessage(const wchar_t* text) { g_messages.push_back(text == std::wstring(L"Create Failed") ? 1 : 0); }

// The process id in the name keeps test programs running at the same time from sharing a log file.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"lensmark-sata-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

class SataModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A log another program is to read stays where it is asked for.
        if (const wchar_t* kept = _wgetenv(L"LENSMARK_Q039_LOG")) {
            logPath = kept;
            keepLog = true;
        }
        // The simulated disk must be in place before Open(), which opens drive X.
        backend.Map(L"\\\\.\\X:", &grabber);
        SetSectorBackend(&backend);
        g_messages.clear();
        previous = mirelsata::SetMessageFunction(&RecordMessage);
        mirelsata::SetCaptureLogPath(logPath.c_str());
    }
    // Devices are locals of the test bodies, so they are released before this runs and still find
    // the backend and the log path in place while closing.
    void TearDown() override
    {
        mirelsata::SetCaptureLogPath(nullptr);
        mirelsata::SetMessageFunction(previous);
        SetSectorBackend(nullptr);
        if (!keepLog)
            DeleteFileW(logPath.c_str());
    }

    DevicePtr Open(int type)
    {
        DevicePtr device(CreateMirelDevice(type));
        EXPECT_TRUE(device);
        // A failed creation is reported by the expectation above; the check keeps it from also
        // crashing here.
        if (device) {
            EXPECT_EQ(device->OpenCamera('X'), 1);
        }
        return device;
    }
    template <class Property>
    static Property* P(const DevicePtr& device)
    {
        // Null when the device has another property class, so a test that names the wrong type
        // does not get a mistyped pointer.
        return dynamic_cast<Property*>(device->GetProperty());
    }
    static std::vector<int> Raw(const mirelsata::CSataProperty* p)
    {
        const int* r = p->RawWindowValues();
        return {r[0], r[1], r[2], r[3]};
    }
    // The first four records are read in the order x, y, width, height.
    static std::vector<int> Records(CMirelDeviceProperty* p)
    {
        auto* impl = dynamic_cast<CMirelDevicePropertyImpl*>(p);
        return {impl->Record(0).value, impl->Record(1).value, impl->Record(2).value, impl->Record(3).value};
    }
    // Looks at the simulated command sector directly, without a read that would pass through
    // BeforeRead and move the slice queue on.
    uint8_t CommandByte(int byte) { return grabber.Peek(CSimGrabber::kCommand + byte, 1)[0]; }
    // Register commands (op 1 write, 2 read) since `from`.
    std::vector<std::pair<int, int>> RegisterOps(size_t from = 0)
    {
        std::vector<std::pair<int, int>> ops;
        const std::vector<SimCommand> all = grabber.Commands();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].op == 1 || all[i].op == 2)
                ops.push_back({all[i].op, all[i].address});
        return ops;
    }

    CPauseRecorder pauses;
    CSimBackend backend;
    CSliceGrabber grabber;
    mirelsata::MessageFunction previous = nullptr;
    std::wstring logPath = TempPath(L"q039.log");
    bool keepLog = false;
};

TEST_F(SataModels, Q002WindowFollowsTheSensorsRules)
{
    DevicePtr device = Open(2);
    // Raw values are even starts and odd sizes, while the records keep the request: 3, 5, 100, 101
    // becomes 2, 4, 99, 101. In the last case x is held to 2589, which is 2592 less 3, its raw
    // start is 2588, and the 4 columns left become 3.
    auto* p = P<CMirelDeviceSataQ002::CPropertyImpl>(device);
    struct Case {
        int x, y, w, h;
        std::vector<int> raw, records;
    } cases[] = {
        {0, 0, 2592, 1944, {0, 0, 2591, 1943}, {0, 0, 2592, 1944}},
        {3, 5, 100, 101, {2, 4, 99, 101}, {3, 5, 100, 101}},
        {3, 5, 2, 50, {2, 4, 99, 101}, {3, 5, 100, 101}},  // too narrow: nothing changes
        {2600, 0, 100, 100, {2588, 0, 3, 99}, {2589, 0, 3, 100}},
    };
    // The cases share one device and depend on their order: the refused third one expects the
    // values the second one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(p->SetROI(c.x, c.y, c.w, c.h), kOk);
        EXPECT_EQ(Raw(p), c.raw);
        EXPECT_EQ(Records(p), c.records);
    }

    // The window reaches the sensor at the next start.
    ASSERT_EQ(p->SetROI(0, 0, 2592, 1944), kOk);
    ASSERT_EQ(p->ApplyColorMatrix(), kOk);
    // For a start at 0, 0 registers 1 and 2 hold only the fixed offsets, 54 for rows and 16 for
    // columns. The sizes follow as raw values, rows first.
    const int expected[][2] = {{1, 54}, {2, 16}, {3, 1943}, {4, 2591}, {5, 42}, {6, 48}};
    for (const auto& e : expected)
        EXPECT_EQ(grabber.Register(e[0]), e[1]) << "register " << e[0];
}

TEST_F(SataModels, Q002StartAppliesEverySettingInOrder)
{
    DevicePtr device = Open(2);
    auto* p = P<CMirelDeviceSataQ002::CPropertyImpl>(device);
    // The high bytes are seeded so that the checks below can tell a read-modify-write from a plain
    // write, which would lose 0xAB and 0x12.
    grabber.SetRegisterValue(35, 0xAB3F);
    grabber.SetRegisterValue(34, 0x12FF);
    ASSERT_EQ(p->SetSubSampleY(2), kOk);
    ASSERT_EQ(p->SetDigitalGlobalGain(60), kOk);
    ASSERT_EQ(p->SetVerMirror(1), kOk);
    // Drops the pauses from opening the device and from the setters, so that only those of the
    // start are counted.
    pauses.Clear();
    ASSERT_EQ(p->ApplyColorMatrix(), kOk);

    const std::vector<std::pair<int, int>> expected = {
        {1, 1},   {1, 2},  {1, 3},   {1, 4},  {1, 5}, {1, 6},  // window
        {2, 34},  {2, 35}, {1, 34},  {1, 35},                  // subsampling
        {1, 175}, {1, 53},                                     // gain
        {2, 8},   {2, 9},  {1, 175}, {1, 9},                   // exposure
        {2, 32},  {1, 32}, {2, 32},                            // vertical mirror
        {2, 32},  {1, 32}, {2, 32},                            // horizontal mirror
    };
    // The order matters as well as the set: registers 34 and 35 are both read before either is
    // written, and both mirror steps work on register 32.
    EXPECT_EQ(RegisterOps(), expected);
    EXPECT_EQ(grabber.Register(53), 60);
    EXPECT_EQ(grabber.Register(175), 0);
    EXPECT_EQ(grabber.Register(35), 0xAB00);  // subsampling 0 clears the six low bits
    EXPECT_EQ(grabber.Register(34), 0x1202);
    EXPECT_EQ(grabber.Register(32), 0x8000);
    EXPECT_EQ(grabber.Register(9), 300);  // the preset until a setter changes it
    // The grabber's 8 ms after the stream stops and starts, after each of
    // the seven steps and after every register access but the last of the
    // subsampling, gain and exposure steps.
    const std::vector<int> recorded = pauses.Pauses();
    // The 22 register accesses less the 3 exempt ones give 19 pauses, and the stream control and
    // the seven steps add 9, which makes 28.
    EXPECT_EQ(recorded.size(), 2u + 7 + 6 + 3 + 1 + 3 + 3 + 3);
    for (int ms : recorded)
        EXPECT_EQ(ms, 8);
}

TEST_F(SataModels, Q000WindowKeepsTheRawWindowOfARefusedRegion)
{
    DevicePtr device = Open(0);
    auto* p = P<mirelsata::CSataWindowAProperty>(device);
    // Sizes out of range are clamped, not refused: width 5 rises to 12 and height 9000 falls to
    // 8192.
    EXPECT_EQ(p->SetROI(0, 0, 5, 9000), kOk);
    EXPECT_EQ(Raw(p), (std::vector<int>{0, 0, 12, 8192}));
    EXPECT_EQ(Records(p), (std::vector<int>{0, 0, 12, 8192}));
    EXPECT_EQ(p->SetROI(100, 50, 640, 480), kOk);
    // x + width beyond 8192: refused, and the grabber is not told either.
    EXPECT_EQ(p->SetROI(8000, 0, 500, 100), kInvalidArg);
    EXPECT_EQ(Raw(p), (std::vector<int>{100, 50, 640, 480}));
    EXPECT_EQ(Records(p), (std::vector<int>{100, 50, 640, 480}));

    ASSERT_EQ(p->ApplyColorMatrix(), kOk);
    // This model receives its window through the command sector. A width of 640 is split into 128
    // at byte 64 and 2 at byte 66.
    EXPECT_EQ(CommandByte(72), 100);
    EXPECT_EQ(CommandByte(76), 50);
    EXPECT_EQ(CommandByte(64), 640 & 0xFF);
    EXPECT_EQ(CommandByte(66), 640 >> 8);
    EXPECT_EQ(CommandByte(100), 0);  // reading lines belong to Q039 alone
    // No sensor register is read or written at all during this start.
    EXPECT_TRUE(RegisterOps().empty());
}

TEST_F(SataModels, Q035FixedColourWindowAndMirror)
{
    DevicePtr device = Open(35);
    auto* p = P<CMirelDeviceSataQ035::CPropertyImpl>(device);
    EXPECT_EQ(p->GetSourceFormat(), 4);
    // The requested region is accepted with kOk but has no effect, as the two checks that follow
    // show.
    EXPECT_EQ(p->SetROI(10, 10, 100, 100), kOk);
    EXPECT_EQ(Raw(p), (std::vector<int>{0, 0, 1440, 1080}));
    int x, y, w, h;
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1440, 1080}));

    // Bit 0 is set beforehand to show that switching the mirror on and off leaves unrelated bits
    // alone.
    grabber.SetRegisterValue(32, 0x0001);
    ASSERT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(p->ApplyVerMirror(), 1);
    EXPECT_EQ(grabber.Register(32), 0x8081);  // bit 15, and bit 7 for the even height
    ASSERT_EQ(p->SetVerMirror(0), kOk);
    EXPECT_EQ(p->ApplyVerMirror(), 1);
    EXPECT_EQ(grabber.Register(32), 0x0001);
    ASSERT_EQ(p->SetDigitalGlobalGain(127), kOk);
    p->ApplyGain();
    EXPECT_EQ(grabber.Register(53), 127);
    // From here on the simulated grabber stops answering, so the mirror step has to report the
    // failure instead of 1.
    grabber.SetAnswer(CSimGrabber::kSilent);
    EXPECT_EQ(p->ApplyVerMirror(), static_cast<int>(kFail));
}

// The picture the grabber's sensor sees, and its slices with the line
// number in bytes 1 (high) and 0 (low).
uint8_t Pixel(int row, int column) { return static_cast<uint8_t>(row * 5 + column); }

// Builds lines rows of the picture starting at row line, then stamps the row number over the first
// two pixels, as the assembler expects with its high byte at position 1 and its low byte at 0.
Bytes Slice(int width, int line, int lines)
{
    Bytes slice(static_cast<size_t>(width) * lines);
    for (int r = 0; r < lines; ++r)
        for (int c = 0; c < width; ++c)
            slice[static_cast<size_t>(r) * width + c] = Pixel(line + r, c);
    slice[1] = static_cast<uint8_t>(line >> 8);
    slice[0] = static_cast<uint8_t>(line);
    return slice;
}

uint8_t Expected(int row, int column)
{
    // The assembler copies slices whole, so the stamp remains in the first row of each slice. The
    // 16 ties this to tests that use slices of 16 lines.
    if (row % 16 == 0 && column < 2)
        return static_cast<uint8_t>(column == 1 ? row >> 8 : row);
    return Pixel(row, column);
}

// The model opens its log without sharing, so this works only after the log was closed; otherwise
// it returns an empty string.
std::string ReadLog(const std::wstring& path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    CloseHandle(file);
    return text;
}

TEST_F(SataModels, Q039SliceSetupAndAssembly)
{
    DevicePtr device = Open(39);
    auto* bus = dynamic_cast<CMirelDeviceSataQ039*>(device.get());
    auto* p = P<CMirelDeviceSataQ039::CPropertyImpl>(device);
    // The line count has to be set before the capture is prepared, because the slice size and the
    // assembler's geometry are derived from it.
    ASSERT_EQ(p->SetAuxValue(16), kOk);
    ASSERT_EQ(bus->PrepareCapture(), 1);
    EXPECT_EQ(p->SliceBytes(), 16 * 1280);
    // 16 lines of 1280 bytes are 20480 bytes, or 40 sectors of 512.
    EXPECT_EQ(p->FrameSectors(), 40);
    EXPECT_EQ(p->FrameBufferSize(), 2u * 1280 * 1024);
    EXPECT_EQ(CommandByte(100), 16);
    EXPECT_EQ(CommandByte(102), 0);
    EXPECT_TRUE(grabber.Streaming());

    // 64 slices of 16 lines make exactly one frame of 1024 lines.
    for (int line = 0; line < 1024; line += 16)
        grabber.Queue(Slice(1280, line, 16));
    int frames = 0, reads = 0;
    // The limit on the reads ends the loop if the model stops taking slices, so the test fails
    // instead of hanging.
    while (grabber.Waiting() > 0 && reads++ < 1000)
        frames += bus->ReadFrame(nullptr);
    EXPECT_EQ(frames, 1);
    // The last slice reached the bottom of the frame, so the assembler is back in its starting
    // state with nothing held over.
    EXPECT_EQ(bus->Assembler().NextLine(), -1);
    const uint8_t* frame = bus->AssembledFrame();
    int wrong = 0;
    for (int r = 0; r < 1024; ++r)
        for (int c = 0; c < 1280; ++c)
            wrong += frame[static_cast<size_t>(r) * 1280 + c] != Expected(r, c);
    EXPECT_EQ(wrong, 0);

    // The log: the start line, then three lines for every slice.
    EXPECT_EQ(device->GetStatus(), kStateOpen);
    // Closes the log; only then can ReadLog open it.
    p->StopAcquisition();
    const std::string log = ReadLog(logPath);
    EXPECT_EQ(log.rfind("Q039 Start - Line Number = 16\n, the ticks count of per second is: ", 0), 0u);
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find(") Read Flag - duration: "), std::string::npos);
    EXPECT_NE(log.find(", the flag is: 2\n"), std::string::npos);
    EXPECT_NE(log.find(", the flag is: 1\n"), std::string::npos);
    EXPECT_NE(log.find(") Raw readed - duration: "), std::string::npos);
    EXPECT_NE(log.find(") Line no: 1008\n"), std::string::npos);
    size_t lineCount = 0;
    for (char ch : log)
        lineCount += ch == '\n';
    // The start entry has its newline in the middle and none at its end, so it counts once and the
    // first flag entry continues its second line. Three entries for each of the 64 slices make 193
    // in all.
    EXPECT_EQ(lineCount, 1u + 3 * 64);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(SataModels, Q039DropsASliceWhoseReadFailed)
{
    DevicePtr device = Open(39);
    auto* bus = dynamic_cast<CMirelDeviceSataQ039*>(device.get());
    auto* p = P<CMirelDeviceSataQ039::CPropertyImpl>(device);
    p->SetAuxValue(16);
    ASSERT_EQ(p->SetROI(0, 0, 64, 64), kOk);
    ASSERT_EQ(bus->PrepareCapture(), 1);
    for (int line : {0, 16, 32, 48})
        grabber.Queue(Slice(64, line, 16));
    grabber.FailSliceRead(2);
    std::vector<int> results;
    // One call for each queued slice. The one starting at 32 is taken although 16 was expected,
    // and the one at 48 reaches the bottom, so only the last call reports a frame.
    for (int i = 0; i < 4; ++i)
        results.push_back(bus->ReadFrame(nullptr));
    // The slice before it is not taken a second time as a new frame's start.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 1}));
    const uint8_t* frame = bus->AssembledFrame();
    // Row 20 belongs to the dropped slice and stays empty, while row 40 comes from the slice after
    // it.
    EXPECT_EQ(frame[20 * 64 + 3], 0);
    EXPECT_EQ(frame[40 * 64 + 3], Pixel(40, 3));
}

TEST_F(SataModels, Q039CapturesOnItsOwnThreadAndStops)
{
    CRecordingObserver observer;  // outlives the device, which tells it of its end
    DevicePtr device = Open(39);
    auto* bus = dynamic_cast<CMirelDeviceSataQ039*>(device.get());
    auto* p = P<CMirelDeviceSataQ039::CPropertyImpl>(device);
    device->SetObserver(&observer);
    p->SetAuxValue(32);
    ASSERT_EQ(p->SetROI(0, 0, 64, 64), kOk);
    // All three frames are queued before Play(), so the capture thread runs through them as fast
    // as it can poll.
    for (int frame = 0; frame < 3; ++frame)
        for (int line : {0, 32})
            grabber.Queue(Slice(64, line, 32));
    ASSERT_EQ(device->Play(), 1);
    // Frames the processing thread had no time for are overwritten.
    while (grabber.Waiting() > 0 || observer.FrameEvents() < 1)
        Sleep(1);
    ASSERT_EQ(device->Stop(), 1);
    EXPECT_GE(observer.FrameEvents(), 1);
    // Three frames were sent, so more events would mean that one was delivered twice. Fewer are
    // allowed, which is why the lower bound is only 1.
    EXPECT_LE(observer.FrameEvents(), 3);
    // Stop() may return only after the capture thread has signalled its end, and the stream and
    // the log must be closed by then.
    EXPECT_TRUE(bus->CaptureEnded());
    EXPECT_FALSE(grabber.Streaming());
    EXPECT_FALSE(p->LogOpen());
}

TEST_F(SataModels, Q039WithoutAWritableLogTellsOnceAndCaptures)
{
    // The file cannot be created because its directory does not exist.
    const std::wstring unwritable = TempPath(L"missing\\q039.log");
    mirelsata::SetCaptureLogPath(unwritable.c_str());
    CRecordingObserver observer;  // outlives the device, which tells it of its end
    DevicePtr device = Open(39);
    auto* p = P<CMirelDeviceSataQ039::CPropertyImpl>(device);
    device->SetObserver(&observer);
    p->SetAuxValue(64);
    ASSERT_EQ(p->SetROI(0, 0, 64, 64), kOk);
    // The second round shows that a failed log neither blocks a later start nor silences the
    // message: there is one message for each start.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        // A single slice of 64 lines covers the whole region, so each start yields a frame from
        // one transfer.
        grabber.Queue(Slice(64, 0, 64));
        ASSERT_EQ(device->Play(), 1);
        while (observer.FrameEvents() < start)
            Sleep(1);
        ASSERT_EQ(device->Stop(), 1);
        EXPECT_EQ(g_messages, std::vector<int>(static_cast<size_t>(start), 1));
        EXPECT_FALSE(p->LogOpen());
    }
}

}  // namespace
