// The progress dialogs of finished recordings: moving a file, and the
// recorder's conversion with its progress and its cancelling.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "measure/shell/RecordingDialogs.h"
#include "dialog_driver_win.h"

namespace recording_dialogs_test {

namespace {

// Returns a full path below the current folder, named after the process. The folder may already
// exist; CreateDirectoryW then fails without harm.
std::wstring TestFolder()
{
    wchar_t name[64];
    swprintf(name, 64, L"moving_%lu", GetCurrentProcessId());
    wchar_t full[MAX_PATH];
    GetFullPathNameW(name, MAX_PATH, full, nullptr);
    CreateDirectoryW(full, nullptr);
    return full;
}

// The stream closes when this returns, so the file is free to be moved afterwards. Binary mode
// keeps the bytes as given.
void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
}

// Gives an empty string when the file cannot be opened.
std::string ReadText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class MovingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        folder = TestFolder();
        source = folder + L"\\recording.avi";
    }
    void TearDown() override
    {
        // Tests leave the recording under either name. Deleting one that is not there simply
        // fails, and the folder can be removed once both are gone.
        for (const std::wstring& path : {source, folder + L"\\moved.avi"})
            DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
    std::wstring source;
};

TEST_F(MovingDialogTest, SamePathInOtherCaseSucceedsUntouched)
{
    WriteText(source, "frames");
    FILETIME before = {}, after = {};
    HANDLE file = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(file, nullptr, nullptr, &before);
    // Closed before the dialog runs, because this handle shares the file for reading only and
    // would stand in the way of a move.
    CloseHandle(file);
    std::wstring upper = source;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    CDlgMoving dialog(source.c_str(), upper.c_str());
    EXPECT_EQ(dialog.DoModal(nullptr), CDlgMoving::kMoved);
    file = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(file, nullptr, nullptr, &after);
    CloseHandle(file);
    // An equal write time, together with the equal text, shows that the file was not written again
    // on the way.
    EXPECT_EQ(CompareFileTime(&before, &after), 0);
    EXPECT_EQ(ReadText(source), "frames");
}

TEST_F(MovingDialogTest, MoveReplacesTheDestinationOrFailsWithTwo)
{
    const std::wstring moved = folder + L"\\moved.avi";
    WriteText(source, std::string(300000, 'r'));
    WriteText(moved, "older");
    EXPECT_TRUE(MoveRecordingWithProgress(source.c_str(), moved.c_str()));
    EXPECT_FALSE(Exists(source));
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 300000
    // characters.
    EXPECT_TRUE(ReadText(moved) == std::string(300000, 'r'));

    // Into a folder that does not exist: the file stays where it was.
    const std::wstring nowhere = folder + L"\\missing\\moved.avi";
    CDlgMoving dialog(moved.c_str(), nowhere.c_str());
    EXPECT_EQ(dialog.DoModal(nullptr), CDlgMoving::kFailed);
    EXPECT_FALSE(dialog.m_bResult);
    EXPECT_TRUE(Exists(moved));
}

// Runs a burn dialog on this thread; should it not end within half a
// minute, it is cancelled and the test fails rather than hangs.
INT_PTR ShowBounded(CDlgBurn& dialog, const std::function<void(const dialogdrv::Ui&)>& script = nullptr)
{
    // The modal loop runs on this thread, so the two helper threads look for the dialog among its
    // windows.
    const DWORD thread = GetCurrentThreadId();
    // A manual-reset event: once set it stays set, so it does not matter which of the watchdog's
    // two waits comes to it.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> timedOut{false};
    std::thread watchdog([&] {
        if (WaitForSingleObject(ended, 30000) == WAIT_OBJECT_0)
            return;
        timedOut.store(true);
        // Tries again every 100 ms, at most 100 times, because a single pass may find no dialog.
        // The loop ends as soon as the event is set.
        for (int i = 0; i < 100 && WaitForSingleObject(ended, 100) == WAIT_TIMEOUT; ++i) {
            dialogdrv::FindState state = {nullptr, nullptr};
            EnumThreadWindows(thread, dialogdrv::FindDialog, reinterpret_cast<LPARAM>(&state));
            if (state.found != nullptr)
                PostMessageW(state.found, WM_COMMAND, IDCANCEL, 0);
        }
    });
    std::thread driver;
    if (script) {
        // The script needs a thread of its own, since DoModal holds this one until the dialog
        // ends. The captured references stay valid because the thread is joined before this
        // returns.
        driver = std::thread([&] {
            const dialogdrv::Ui ui{dialogdrv::WaitForDialog(thread)};
            // No dialog appeared in time: the script is skipped and the checks after the run have
            // to tell.
            if (ui.dialog != nullptr)
                script(ui);
        });
    }
    const INT_PTR result = dialog.DoModal(nullptr);
    SetEvent(ended);
    if (driver.joinable())
        driver.join();
    // The watchdog waits on the event, so it must have ended before the handle is closed.
    watchdog.join();
    CloseHandle(ended);
    EXPECT_FALSE(timedOut.load()) << "the dialog did not end by itself";
    return result;
}

// A recorder whose conversion the test drives: it reports what the test
// asks for, from a thread of its own, as the real recorder's writer does.
class ScriptedRecorder : public CConvertor {
public:
    // In milliseconds; the dialog shows it as 12 whole seconds.
    ScriptedRecorder() { m_nDuration = 12345; }
    ~ScriptedRecorder() override
    {
        // Lets the worker out of its waiting loop before joining it. A std::thread destroyed while
        // still joinable would end the program.
        release.store(true);
        if (worker.joinable())
            worker.join();
    }
    int Write(const uint8_t*, int, int64_t) override { return 0; }
    CSablonImage* GetRawImage() override { return nullptr; }
    int64_t GetDuration() override { return m_nDuration; }
    int OnBurn() override
    {
        // Returning 0 without starting a thread stands for a conversion that cannot begin.
        if (!startable)
            return 0;
        worker = std::thread([this] {
            SetState(RecorderRunning);
            // Called on the worker's thread, so the dialog gets its progress from a thread other
            // than its own.
            if (m_pObserver != nullptr)
                m_pObserver->OnProgress(42);
            // Holds the conversion open until the test lets it end (bounded).
            for (int i = 0; i < 3000 && !release.load(); ++i)
                Sleep(10);
            // Without this change of state the recorder never reports an end, and only a cancel
            // can close the dialog.
            if (finish)
                SetState(RecorderIdle);
        });
        return 1;
    }
    int OnStop() override
    {
        // Only counts. The worker is not released here, which lets the cancel test see that the
        // dialog did not wait for it.
        ++stops;
        return 1;
    }
    // This and finish are plain flags: tests set them before the dialog starts the worker and
    // leave them alone afterwards.
    bool startable = true;
    bool finish = true;
    // Atomic because the script's thread or the destructor sets it while the worker reads it.
    std::atomic<bool> release{false};
    std::atomic<int> stops{0};
    std::thread worker;
};

TEST(BurnDialog, ShowsProgressAndEndsWhenTheRecorderIsDone)
{
    ScriptedRecorder recorder;
    CDlgBurn dialog(&recorder);
    const INT_PTR result = ShowBounded(dialog, [&](const dialogdrv::Ui& ui) {
        // The number arrives from another thread, so it is polled for up to 1000 times 10 ms,
        // about ten seconds.
        for (int i = 0; i < 1000 && ui.Text(IDC_PROGRESS_PERCENT) != L"42"; ++i)
            Sleep(10);
        EXPECT_EQ(ui.Text(IDC_PROGRESS_PERCENT), L"42");
        EXPECT_EQ(SendMessageW(ui.Item(IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0), 42);
        // The recording's length in whole seconds, after the skin's label.
        const std::wstring duration = ui.Text(IDC_PROGRESS_DURATION);
        // 12345 ms make 12 whole seconds. Only the last three characters are compared, so the
        // label's wording does not matter.
        EXPECT_EQ(duration.substr(duration.size() - 3), L" 12");
        // The worker now sets the idle state, and that is what ends the dialog.
        recorder.release.store(true);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nBurnResult, 1);
    // The dialog must have taken itself off the recorder, which outlives it here and could
    // otherwise call an object that is gone.
    EXPECT_EQ(recorder.m_pObserver, nullptr);
    EXPECT_EQ(recorder.stops.load(), 0);
}

TEST(BurnDialog, CancelStopsTheRecorderWithoutWaitingForIt)
{
    ScriptedRecorder recorder;
    // Keeps the recorder from ever turning idle, so the dialog can only end through the cancel.
    recorder.finish = false;
    CDlgBurn dialog(&recorder);
    const INT_PTR result = ShowBounded(dialog, [&](const dialogdrv::Ui& ui) {
        for (int i = 0; i < 1000 && ui.Text(IDC_PROGRESS_PERCENT) != L"42"; ++i)
            Sleep(10);
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The conversion is still held open: the dialog did not wait for its end.
    EXPECT_FALSE(recorder.release.load());
    // Exactly one stop request for one cancel.
    EXPECT_EQ(recorder.stops.load(), 1);
    EXPECT_EQ(recorder.m_pObserver, nullptr);
}

// Whatever state the recorder was in: a recorder already in error stays in
// error and reports no change.
TEST(BurnDialog, ConversionThatCannotStartEndsTheDialog)
{
    for (int before : {RecorderIdle, RecorderError}) {
        SCOPED_TRACE(before);
        ScriptedRecorder recorder;
        recorder.startable = false;
        // Written directly and not through SetState, as the starting point is not a change to be
        // reported.
        recorder.m_nState = before;
        CDlgBurn dialog(&recorder);
        // No script is given, so the dialog has to end by itself. It returns IDOK even here; the
        // failure shows in m_nBurnResult.
        EXPECT_EQ(ShowBounded(dialog), IDOK);
        EXPECT_EQ(dialog.m_nBurnResult, 0);
        // The test recorder sets no state when it cannot start, so the error state in the idle
        // case comes from the dialog's side.
        EXPECT_EQ(recorder.m_nState, RecorderError);
        EXPECT_EQ(recorder.m_pObserver, nullptr);
    }
}

}  // namespace

}  // namespace recording_dialogs_test
