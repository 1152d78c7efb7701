/*
 * Checks the log's line layout, filters, hooks, console output and size-limited file. The fixture
 * replaces clock, thread id, colour calls and printer with recorders, so each expected line can be
 * written out in full and compared with g_texts and g_colors. Filter switches and options are
 * process-wide and outlast a call, which is why SetUp restores them and some tests undo their own
 * changes. Most tests set switches through logfilter, log a text, then compare the recorded text
 * and the returned length.
 */
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "PrintLogEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Inside the library's namespace, so that the shorthands name its own
// functions and not their global twins.
namespace Corvane {
namespace Vedov {
namespace {

namespace fs = std::filesystem;

// What the log sent and did to the console, in order.
std::vector<std::string> g_texts;
std::vector<int> g_colors;  // attribute set, or -1 for a restore

// Single-digit minutes and seconds show that the prefix pads them: these values print as 14:03:07.
void fixedTime(int* hour, int* minute, int* second)
{
    *hour = 14;
    *minute = 3;
    *second = 7;
}
int fixedThread() { return 3312; }
void recordColor(int attribute) { g_colors.push_back(attribute); }
void recordRestore() { g_colors.push_back(-1); }
void recordText(char const* text) { g_texts.push_back(text); }

// Passes the words as an argument list without a program name, so the first word is the switch
// itself. setLogFilter wants writable char pointers, hence the copies.
void logfilter(std::vector<char const*> const& words)
{
    // Complete before any pointer is taken, because a later reallocation could leave the pointers
    // in argv dangling.
    std::vector<std::string> storage(words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : storage)
        argv.push_back(&word[0]);
    setLogFilter(static_cast<int>(argv.size()), argv.data());
}

std::string readFile(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PrintLogTest : public ::testing::Test {
protected:
    // Brings the log to a known state, and LineLayout also calls it before every case. The
    // recorders go in first, so that closing an unfinished line reaches them and not the console,
    // and they are cleared last, so that this text does not count. Module switches are not reset
    // here; a test that turns a module off must turn it on again.
    void SetUp() override
    {
        Detail::setLogEnvironment({&fixedTime, &fixedThread, &recordColor, &recordRestore});
        setLogPrinter(TFunction1<void, char const*>(&recordText));
        setPrintLogLevel(6);
        setPrintOptions(PrintOptions{});
        // Any earlier unfinished line ends here.
        logFilter(0, nullptr, "", "", 0, nullptr, "\n");
        setPrintLogLevel(3);
        for (std::vector<char const*> const& words : std::vector<std::vector<char const*>>{{"-logtime", "on"},
                                                                                           {"-logthread", "on"},
                                                                                           {"-logversion", "off"},
                                                                                           {"-logfunction", "off"},
                                                                                           {"-logpath", ""}})
            logfilter(words);
        g_texts.clear();
        g_colors.clear();
    }

    // An empty printer and a default environment give the log its own output and clock back, and
    // logCleanup closes a log file left open.
    void TearDown() override
    {
        setLogPrinter(TFunction1<void, char const*>());
        Detail::setLogEnvironment({});
        setPrintLogLevel(3);
        logCleanup();
    }
};

TEST_F(PrintLogTest, LineLayout)
{
    // One logging call with its setup: the filter words are applied first, then the options, and
    // the call must produce exactly the given line.
    struct Case {
        char const* what;
        std::vector<std::vector<char const*>> filter;
        PrintOptions options;
        std::function<int()> call;
        char const* line;
    };
    PrintOptions const plain{};
    PrintOptions hideAll{};
    hideAll.noTime = hideAll.noModule = hideAll.noLevel = true;
    // The shorthands pad the level word to five characters, so warn is followed by two spaces,
    // while logFilter and logLibName do not. File paths are cut to their last part at either kind
    // of slash. With the function switched on, a shorthand has an empty name there, which leaves
    // the second space after debug.
    std::vector<Case> const cases = {
        {"logFilter with the defaults",
         {},
         plain,
         [] { return logFilter(2, "Unknown", "D:\\src\\Device", "f", 120, "1.0", "open failed\n"); },
         "14:03:07|[Unknown] error Device 120 tid:3312 open failed\n"},
        {"shorthand with the defaults",
         {},
         plain,
         [] { return logError("open failed\n"); },
         "14:03:07|[] error tid:3312 open failed\n"},
        {"shorthand pads its word", {}, plain, [] { return logWarn("x=%d\n", 5); }, "14:03:07|[] warn  tid:3312 x=5\n"},
        {"global shorthand", {}, plain, [] { return ::logFatal("%s\n", "down"); }, "14:03:07|[] fatal tid:3312 down\n"},
        {"logFilter does not pad",
         {},
         plain,
         [] { return logFilter(3, "Net", "Sock.cpp", "f", 9, nullptr, "slow\n"); },
         "14:03:07|[Net] warn Sock.cpp 9 tid:3312 slow\n"},
        {"version and function switched on",
         {{"-loglevel", "6"}, {"-logversion", "ON"}, {"-logfunction", "on"}},
         plain,
         [] { return logFilter(4, "Net", "src/net/Sock.cpp", "CSock::open", 7, "2.1", "m\n"); },
         "14:03:07|[Net] [ver:2.1] info Sock.cpp CSock::open 7 tid:3312 m\n"},
        {"no line: no file and line parts; null module and version",
         {{"-logversion", "on"}},
         plain,
         [] { return logFilter(2, nullptr, "Sock.cpp", "f", 0, nullptr, "m\n"); },
         "14:03:07|[] [ver:] error tid:3312 m\n"},
        {"shorthand with version and function",
         {{"-loglevel", "6"}, {"-logversion", "on"}, {"-logfunction", "on"}},
         plain,
         [] { return logDebug("m\n"); },
         "14:03:07|[] [ver:] debug  tid:3312 m\n"},
        {"logLibName names the library, unpadded word",
         {{"-loglevel", "4"}},
         plain,
         [] { return logLibName(4, "Gevkit", "up\n"); },
         "14:03:07|[Gevkit] info tid:3312 up\n"},
        {"thread switched off",
         {{"-logthread", "off"}},
         plain,
         [] { return logError("m\n"); },
         "14:03:07|[] error m\n"},
        {"options hide time, module and level",
         {},
         hideAll,
         [] { return logFilter(1, "Net", "Device", "f", 3, "v", "m\n"); },
         "Device 3 tid:3312 m\n"},
    };
    // Switches set by one case would otherwise carry over into the next.
    for (Case const& c : cases) {
        SetUp();
        for (auto const& words : c.filter)
            logfilter(words);
        setPrintOptions(c.options);
        int const sent = c.call();
        ASSERT_EQ(g_texts.size(), 1u) << c.what;
        EXPECT_EQ(g_texts[0], c.line) << c.what;
        // The return value counts everything sent, including the prefix and the newline.
        EXPECT_EQ(sent, static_cast<int>(std::string(c.line).size())) << c.what;
    }
}

TEST_F(PrintLogTest, UnfinishedLineContinuesWithoutPrefix)
{
    // Without a newline the line stays open, and this state belongs to the log as a whole, not to
    // the calling thread.
    EXPECT_GT(logWarn("abc"), 0);
    // Another thread's text continues the open line.
    std::thread([] { logFilter(2, "Other", "F", "f", 1, nullptr, "def\n"); }).join();
    logError("next\n");
    std::vector<std::string> const expected = {"14:03:07|[] warn  tid:3312 abc", "def\n",
                                               "14:03:07|[] error tid:3312 next\n"};
    EXPECT_EQ(g_texts, expected);
    // Three texts but only two lines: colour is set and restored once per line, with 6 for warn
    // and 4 for error.
    EXPECT_EQ(g_colors, (std::vector<int>{6, -1, 4, -1}));

    // A text cut at the buffer's end counts as a finished line.
    g_texts.clear();
    // Longer than one call can send. The 8191 characters include the prefix, and the cut also
    // removes the newline a caller may have put at the end.
    std::string const huge(9000, 'x');
    EXPECT_EQ(logError("%s", huge.c_str()), 8191);
    logError("after\n");
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].size(), 8191u);
    EXPECT_EQ(g_texts[1], "14:03:07|[] error tid:3312 after\n");

    // Without colour nothing is set or restored.
    g_colors.clear();
    PrintOptions noColor{};
    noColor.noColor = true;
    setPrintOptions(noColor);
    // Covers both an opened line and its continuation.
    logError("a");
    logError("b\n");
    EXPECT_TRUE(g_colors.empty());
}

// The recorders push into plain vectors without a lock, so this test also depends on the log
// calling them from one thread at a time.
TEST_F(PrintLogTest, ConcurrentTextsStayWhole)
{
    int const threads = 4, lines = 200;
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t) {
        loggers.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                logError("%d:%d\n", t, i);
        });
    }
    for (std::thread& logger : loggers)
        logger.join();
    ASSERT_EQ(g_texts.size(), static_cast<std::size_t>(threads * lines));
    std::string const prefix = "14:03:07|[] error tid:3312 ";
    // Lines may arrive in any order, so only their shape is checked: a full prefix at the start
    // and a newline at the end.
    for (std::string const& text : g_texts) {
        ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        ASSERT_EQ(text.back(), '\n') << text;
    }
    // One set and one restore for each of the 800 lines, 1600 in all.
    EXPECT_EQ(g_colors.size(), static_cast<std::size_t>(2 * threads * lines));
}

TEST_F(PrintLogTest, LevelFilter)
{
    // Ordered by level, so that index level - 1 picks the shorthand for levels 1 to 6.
    int (*const shorthands[])(char const*, ...) = {&logFatal, &logError, &logWarn, &logInfo, &logTrace, &logDebug};
    for (int printLevel = 0; printLevel <= 6; ++printLevel) {
        setPrintLogLevel(printLevel);
        for (int level = 1; level <= 6; ++level) {
            g_texts.clear();
            // A text passes when its level is not above the print level: at 3, fatal, error and
            // warn are sent, and at 0 nothing is.
            bool const shown = level <= printLevel;
            EXPECT_EQ(shorthands[level - 1]("m\n") > 0, shown) << printLevel << "/" << level;
            EXPECT_EQ(logFilter(level, "M", "F", "f", 1, nullptr, "m\n") > 0, shown) << printLevel << "/" << level;
            EXPECT_EQ(logLibName(level, "L", "m\n") > 0, shown) << printLevel << "/" << level;
            // One text from each of the three ways to log.
            EXPECT_EQ(g_texts.size(), shown ? 3u : 0u) << printLevel << "/" << level;
        }
    }
    setPrintLogLevel(6);
    g_texts.clear();
    // Levels outside 1 to 6 are dropped even at the most verbose setting. Level 0 of logFilter is
    // not among these checks; SetUp sends its closing newline with it.
    EXPECT_EQ(logLibName(0, "L", "m\n"), 0);
    EXPECT_EQ(logLibName(7, "L", "m\n"), 0);
    EXPECT_EQ(logFilter(-1, "M", "F", "f", 1, nullptr, "m\n"), 0);
    EXPECT_EQ(logFilter(7, "M", "F", "f", 1, nullptr, "m\n"), 0);
    EXPECT_TRUE(g_texts.empty());
}

TEST_F(PrintLogTest, ModuleFilterAndTimeLatch)
{
    // Only logFilter obeys the module switch. The lines below show that shorthands and logLibName
    // still print, even under the same name, and that module names are case-sensitive.
    auto net = [](char const* module) { return logFilter(2, module, "F", "f", 1, nullptr, "m\n"); };
    logfilter({"-logmodule", "Net", "off"});
    EXPECT_EQ(net("Net"), 0);
    EXPECT_GT(net("net"), 0);
    EXPECT_GT(net("Disk"), 0);
    EXPECT_GT(logError("m\n"), 0);
    EXPECT_GT(logLibName(2, "Net", "m\n"), 0);
    // Without on or off the word changes nothing, so Net stays off; the value itself may be in
    // either case, as the next switch shows.
    logfilter({"-logmodule", "Net"});
    EXPECT_EQ(net("Net"), 0);
    logfilter({"-logmodule", "Net", "On"});
    EXPECT_GT(net("Net"), 0);

    // The time switch latches into the options, even for a dropped text.
    logfilter({"-logmodule", "Net", "off"});
    // The shorthand sent right after this still shows the time. The dropped Net text is logged
    // while the switch is off, and from then on the time stays hidden although the switch is
    // turned on again, until setPrintOptions replaces the options.
    logfilter({"-logtime", "off"});
    logError("m\n");
    EXPECT_EQ(g_texts.back(), "14:03:07|[] error tid:3312 m\n");
    EXPECT_EQ(net("Net"), 0);
    logfilter({"-logtime", "on"});
    logError("m\n");
    EXPECT_EQ(g_texts.back(), "[] error tid:3312 m\n");
    net("Disk");
    EXPECT_EQ(g_texts.back(), "[Disk] error F 1 tid:3312 m\n");
    setPrintOptions(PrintOptions{});
    logError("m\n");
    EXPECT_EQ(g_texts.back(), "14:03:07|[] error tid:3312 m\n");
    // SetUp does not restore module switches, so Net would stay off for later tests.
    logfilter({"-logmodule", "Net", "on"});
}

// The usage text is printed for an empty word list and for -h alone, which is why it is expected
// exactly twice; -h with a further word prints nothing.
TEST_F(PrintLogTest, LogfilterUsageAndIgnoredWords)
{
    char const* const usage =
        "logfilter command usage:\n"
        "logfilter -loglevel [levelnum](0-no printlevel, 1-fatal, 2-error, 3-warn, 4-info, 5-trace, "
        "6-debug): set log level\n"
        "logfilter -logmodule [modulename] [on/off] #turn module's log on/off\n"
        "logfilter -logtime [on/off] #turn log's time on/off\n"
        "logfilter -logthread [on/off] #turn log's thread on/off\n"
        "logfilter -logversion [on/off] #turn module svn version on/off\n"
        "logfilter -logpath [logpath/] #logger module's log to logpath or cancel logger(by set path to )\n"
        "logfiter -logsize [logsize] #log file max size limited to logsize Kbytes\n";
    ::testing::internal::CaptureStdout();
    setLogFilter(0, nullptr);
    logfilter({"-h"});
    // Unknown words, wrong case and a missing value change nothing.
    logfilter({"-LOGLEVEL", "6"});
    logfilter({"-loglevel"});
    logfilter({"-h", "x"});
    // Empties the C output buffer, so that all printed text is in the capture before it is read.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(usage) + usage);
    // Info is level 4, so its being dropped shows that neither of the two loglevel attempts above
    // moved the level from 3.
    EXPECT_EQ(logInfo("m\n"), 0);
    logfilter({"-loglevel", "4"});
    EXPECT_GT(logInfo("m\n"), 0);
}

TEST_F(PrintLogTest, PrinterHooksAndConsole)
{
    std::vector<std::string> seen;
    // Records its name with each text and returns false, which must not keep the next hook from
    // being called.
    struct Hook {
        std::vector<std::string>* seen;
        char const* name;
        bool take(char const* text)
        {
            seen->push_back(std::string(name) + ":" + text);
            return false;
        }
    } first{&seen, "1"}, second{&seen, "2"};
    // Both bind the same method to different objects, so they count as two hooks; a second binding
    // to first equals hook1 and is refused, as is an empty function.
    TFunction1<bool, char const*> const hook1(&Hook::take, &first), hook2(&Hook::take, &second);
    EXPECT_TRUE(attachPrint(hook1));
    EXPECT_FALSE(attachPrint(TFunction1<bool, char const*>(&Hook::take, &first)));
    EXPECT_TRUE(attachPrint(hook2));
    EXPECT_FALSE(attachPrint(TFunction1<bool, char const*>()));

    // With a printer, nothing reaches standard output; the colour still changes.
    ::testing::internal::CaptureStdout();
    logError("a\n");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_texts, std::vector<std::string>{"14:03:07|[] error tid:3312 a\n"});
    EXPECT_EQ(g_colors, (std::vector<int>{4, -1}));
    // Hooks run in the order they were attached.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:14:03:07|[] error tid:3312 a\n", "2:14:03:07|[] error tid:3312 a\n"}));

    EXPECT_TRUE(detachPrint(hook1));
    EXPECT_FALSE(detachPrint(hook1));
    seen.clear();
    logError("b\n");
    EXPECT_EQ(seen, std::vector<std::string>{"2:14:03:07|[] error tid:3312 b\n"});
    EXPECT_TRUE(detachPrint(hook2));

    // Without a printer the text goes to standard output; on an output that is
    // no console the real colour code adds nothing.
    setLogPrinter(TFunction1<void, char const*>());
    // Null colour functions select the library's own colour code, while the clock and thread id
    // stay fixed.
    Detail::setLogEnvironment({&fixedTime, &fixedThread, nullptr, nullptr});
    ::testing::internal::CaptureStdout();
    std::string const line = "14:03:07|[] error tid:3312 c3\n";
    EXPECT_EQ(logError("c%d\n", 3), static_cast<int>(line.size()));
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
}

TEST_F(PrintLogTest, SizeLimitedLogFile)
{
    // The process id keeps test runs that happen at the same time out of each other's folder.
    fs::path const folder = fs::temp_directory_path() / ("infrakit-log-" + std::to_string(getCurrectProcessID()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path const file = folder / "GenIVozApi.log";
    std::string const old(1000, 'o');
    std::ofstream(file, std::ios::binary) << old;

    // The count starts from the size the file already has.
    std::string const path = file.string();
    logfilter({"-logsize", "1"});
    logfilter({"-logpath", path.c_str()});
    // With the thread id switched off as well, only the message itself is written, which makes the
    // byte counts below exact.
    PrintOptions bare{};
    bare.noTime = bare.noModule = bare.noLevel = true;
    setPrintOptions(bare);
    logfilter({"-logthread", "off"});
    // The 1000 old bytes, these 23 and a newline make exactly 1024.
    std::string const text(23, 'a');
    logError("%s\n", text.c_str());
    EXPECT_EQ(readFile(file), old + text + "\n");
    // Exactly 1024 bytes reach the 1 KB limit: the next text empties the file first.
    logError("second\n");
    EXPECT_EQ(readFile(file), "second\n");

    // Closing and reopening appends.
    logCleanup();
    // The path survives logCleanup, so this call opens the file again by itself.
    logError("third\n");
    EXPECT_EQ(readFile(file), "second\nthird\n");

    // An empty path stops writing.
    logfilter({"-logpath", ""});
    logError("lost\n");
    EXPECT_EQ(readFile(file), "second\nthird\n");

    // A limit of 0 keeps only the latest text.
    logfilter({"-logpath", path.c_str()});
    // A negative size acts as a limit of 0. Any content then reaches the limit, so each text
    // empties the file before it is written and only fifth remains.
    logfilter({"-logsize", "-5"});
    logError("fourth\n");
    logError("fifth\n");
    EXPECT_EQ(readFile(file), "fifth\n");

    // A path that cannot be opened is skipped without a word on the
    // caller's own output; the text still goes out.
    logCleanup();
    std::string const missing = (folder / "no-such-folder" / "x.log").string();
    logfilter({"-logpath", missing.c_str()});
    g_texts.clear();
    ::testing::internal::CaptureStderr();
    // The returned length is that of the text sent to the printer, 5 characters, and does not
    // depend on the file.
    EXPECT_EQ(logError("kept\n"), 5);
    std::string const report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "");
    EXPECT_EQ(g_texts, std::vector<std::string>{"kept\n"});

    // Closes the file and clears the path before the folder is removed, since Windows normally
    // refuses to delete an open file and a later text would try to open this path again.
    logCleanup();
    logfilter({"-logpath", ""});
    fs::remove_all(folder);
}

}  // namespace
}  // namespace Vedov
}  // namespace Corvane
