/*
 * Formats printf-style log texts and sends them to a printer or the console, to attached hooks and
 * to an optional size-limited file. The logging functions drop texts above the current level, take
 * the process-wide lock and pass their variable arguments to one shared routine, which builds the
 * text in a fixed buffer and adds a prefix only at the start of a line. Setters change the same
 * shared state under that lock, except for the level, which is atomic. The shorthands exist inside
 * the namespace and globally, and both sets share one state.
 */
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "PrintLogEnvironment.h"
#include "PrintLogPlatform.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace Corvane {
namespace Vedov {

static_assert(sizeof(PrintOptions) == 32, "PrintOptions crosses the library boundary by value");

namespace {

// Each table below is indexed by level, 0 to 6, so a new level needs an entry in all three and a
// larger count here.
int const kLevelCount = 7;
// logFilter and logLibName take their words from here ...
char const* const kLevelWords[kLevelCount] = {"", "fatal ", "error ", "warn ", "info ", "trace ", "debug "};
// ... only the shorthands pad every word to six characters.
char const* const kShortWords[kLevelCount] = {"", "fatal ", "error ", "warn  ", "info  ", "trace ", "debug "};
// Console attributes: 1 blue, 2 green, 4 red.
int const kLevelColors[kLevelCount] = {0, 5, 4, 6, 2, 7, 3};

std::size_t const kLineCapacity = 8192;

typedef TFunction1<void, char const*> Printer;
typedef TFunction1<bool, char const*> Hook;

// Settings and line state of the whole process. One lock serialises the
// lines of concurrent callers, so that a text is never torn and the
// line-start, colour and file state stay consistent. It is recursive
// because printers and hooks may log themselves.
struct LogState {
    std::recursive_mutex lock;
    // Atomic, so that a call above the level returns without waiting for the lock. At 3, fatal,
    // error and warn texts pass, while info, trace and debug are dropped.
    std::atomic<int> printLevel{3};

    bool timeOn = true;
    bool threadOn = true;
    bool versionOn = false;
    bool functionOn = false;
    std::map<std::string, bool> modules;
    std::string path;
    int sizeLimit = 0;
    PrintOptions options{};
    Printer printer;
    // The console is written only once a program asks for it by setting the
    // empty printer; a library's caller never finds log lines on its output
    // unasked.
    bool console = false;
    std::vector<Hook> hooks;
    Detail::LogEnvironment environment{};

    // True at first, so that the first text gets a prefix. A text without a final newline leaves
    // it false, and the next text then continues the same line without a prefix of its own.
    bool lineStart = true;
    // False from the moment a line sets a colour until that line ends, so the colour is put back
    // even when noColor is turned on in between.
    bool colorRestored = true;

    std::FILE* file = nullptr;
    unsigned long long fileBytes = 0;
    bool fileBytesTaken = false;
};

// Built on the first call, so code that logs during the static initialisation of another file
// finds it ready; the language lets only one thread build it.
LogState& logState()
{
    static LogState state;
    return state;
}

// The settings exist from library load.
bool const g_loaded = (logState(), true);

// A fixed buffer that stays zero-terminated and ignores further text once it is full. m_length
// leaves out the terminator and stays at or below 8191, so there is room for at least one byte on
// every append.
class LineBuffer {
public:
    void append(char const* format, ...) VEDOV_PRINTF_FORMAT(2, 3)
    {
        va_list args;
        va_start(args, format);
        appendV(format, args);
        va_end(args);
    }

    void appendV(char const* format, va_list args)
    {
        if (m_cut)
            return;
        std::size_t const room = kLineCapacity - m_length;
        // The result is the length the whole text needs, not what was stored, which is how a cut
        // shows: with 10 bytes of room, a 10-character text stores 9 characters and the zero.
        int const written = std::vsnprintf(m_text + m_length, room, format, args);
        if (written < 0) {
            // A failed conversion may have left part of its output; the zero drops it and keeps
            // the earlier text.
            m_text[m_length] = '\0';
            return;
        }
        if (static_cast<std::size_t>(written) >= room) {
            m_length = kLineCapacity - 1;
            m_cut = true;
            return;
        }
        m_length += static_cast<std::size_t>(written);
    }

    char const* text() const { return m_text; }
    std::size_t length() const { return m_length; }
    bool cut() const { return m_cut; }
    // A cut text counts as a finished line because its newline may be lost; otherwise the next
    // text would run on without a prefix.
    bool endsLine() const { return m_cut || (m_length > 0 && m_text[m_length - 1] == '\n'); }

private:
    char m_text[kLineCapacity] = {};
    std::size_t m_length = 0;
    bool m_cut = false;
};

// The word travels apart from the level because logFilter and the shorthands pad it differently. A
// line of 0 leaves both the file name and the number out of the prefix.
struct LineParts {
    int level;
    char const* module;
    char const* word;
    char const* file;
    char const* function;
    int line;
    char const* version;
};

void timeOfDay(LogState& state, int* hour, int* minute, int* second)
{
    if (state.environment.timeOfDay)
        state.environment.timeOfDay(hour, minute, second);
    else
        Platform::localTimeOfDay(hour, minute, second);
}

int threadId(LogState& state)
{
    return state.environment.threadId ? state.environment.threadId() : CThread::getCurrentThreadID();
}

// The console's colours change only while the console takes the text.
bool consoleTakesText(LogState const& state) { return state.console && !state.printer; }

// A replacement from the environment is called even when the console takes no text. Otherwise the
// flush pushes earlier text out before the attribute changes, because a Windows console colours
// characters as they arrive.
void setColor(LogState& state, int attribute)
{
    if (state.environment.setColor) {
        state.environment.setColor(attribute);
    } else if (consoleTakesText(state)) {
        std::fflush(stdout);
        Platform::setConsoleColor(attribute);
    }
}

void restoreColor(LogState& state)
{
    if (state.environment.restoreColor) {
        state.environment.restoreColor();
    } else if (consoleTakesText(state)) {
        std::fflush(stdout);
        Platform::restoreConsoleColor();
    }
}

// Appends one text to the log file, opening it on first need and keeping it open between texts.
// The lock must be held, as the handle and the byte count are shared.
void writeLogFile(LogState& state, char const* text, std::size_t length)
{
    if (state.path.empty())
        return;
    if (!state.fileBytesTaken) {
        state.fileBytesTaken = true;
        std::error_code error;
        std::uintmax_t const size = std::filesystem::file_size(state.path, error);
        state.fileBytes = error ? 0 : size;
    }
    if (!state.file) {
        // A file that cannot be opened is skipped: the caller's own output
        // is not the log's to write to.
        state.file = std::fopen(state.path.c_str(), "a+");
        if (!state.file)
            return;
    }
    // Checked before the write, so the file may pass the limit by one text: with a limit of 1024
    // and 1000 bytes present, 100 more give 1100, and the next text starts the file again from
    // empty.
    if (state.fileBytes >= static_cast<unsigned long long>(state.sizeLimit)) {
        std::fclose(state.file);
        state.fileBytes = 0;
        state.file = std::fopen(state.path.c_str(), "w+");
        if (!state.file)
            return;
    }
    state.fileBytes += std::fwrite(text, 1, length, state.file);
    std::fflush(state.file);
}

// Builds one text (with its prefix when it starts a line), sends it to the
// printer or the console, the hooks and the log file. Called with the lock held.
int sendText(LogState& state, LineParts const& parts, char const* format, va_list args)
{
    PrintOptions const& options = state.options;
    LineBuffer buffer;
    if (state.lineStart) {
        if (!options.noColor) {
            // The bits combine: warn is 6, green with red, which shows as yellow. Texts that
            // continue a line skip this and keep the colour of the text that began it.
            setColor(state, kLevelColors[parts.level]);
            state.colorRestored = false;
        }
        if (!options.noTime) {
            int hour = 0, minute = 0, second = 0;
            timeOfDay(state, &hour, &minute, &second);
            buffer.append("%02d:%02d:%02d|", hour, minute, second);
        }
        if (!options.noModule)
            buffer.append("[%s] ", parts.module ? parts.module : "");
        if (state.versionOn)
            buffer.append("[ver:%s] ", parts.version ? parts.version : "");
        if (!options.noLevel)
            buffer.append("%s", parts.word);
        if (parts.line > 0)
            buffer.append("%s ", parts.file);
        if (state.functionOn)
            buffer.append("%s ", parts.function ? parts.function : "");
        if (parts.line > 0)
            buffer.append("%d ", parts.line);
        if (state.threadOn)
            buffer.append("tid:%d ", threadId(state));
    }
    buffer.appendV(format, args);

    // Copies, so that a printer or hook may replace or detach itself.
    Printer const printer = state.printer;
    // A set printer takes the place of both the debugger output and the console; the hooks and the
    // file get the text either way.
    if (printer) {
        printer(buffer.text());
    } else {
        Platform::debuggerOutput(buffer.text());
        if (state.console)
            std::fputs(buffer.text(), stdout);
    }
    // The copy keeps the loop valid while a hook attaches or detaches. A hook detached meanwhile
    // still gets this text, one attached meanwhile does not, and the returned bool is not used.
    std::vector<Hook> const hooks = state.hooks;
    for (Hook const& hook : hooks)
        hook(buffer.text());

    state.lineStart = buffer.endsLine();
    if (state.lineStart && (!state.options.noColor || !state.colorRestored)) {
        restoreColor(state);
        state.colorRestored = true;
    }
    writeLogFile(state, buffer.text(), buffer.length());
    return static_cast<int>(buffer.length());
}

// Returns a pointer into the argument, not a copy: "src/net/a.cpp" gives "a.cpp", and a path
// without separators comes back whole.
char const* fileName(char const* file)
{
    if (!file)
        return "";
    // Both separators: our Windows builds carry forward-slash source paths.
    char const* name = file;
    for (char const* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return name;
}

// Ignores case, so "ON" is true. A short value such as "o" fails at its terminating zero, before
// anything past the end is read, and "one" fails the final check.
bool isOn(char const* value)
{
    char const* on = "on";
    for (; *on; ++on, ++value) {
        char c = *value;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *on)
            return false;
    }
    return *value == '\0';
}

// atoi's reading, without its undefined result on overflow.
long long decimalValue(char const* text) { return std::strtoll(text, nullptr, 10); }

int clampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Common path of the shorthands and logLibName. It does not check that the level fits the tables,
// so callers pass 1 to 6, and it does not consult the module switches.
int logFixedLevel(int level, char const* module, char const* word, char const* format, va_list args)
{
    LogState& state = logState();
    if (level > state.printLevel.load(std::memory_order_relaxed))
        return 0;
    LineParts const parts = {level, module ? module : "", word, "", "", 0, ""};
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return sendText(state, parts, format, args);
}

void printUsage()
{
    std::printf("logfilter command usage:\n");
    std::printf("logfilter -loglevel [levelnum](0-no printlevel, 1-fatal, 2-error, 3-warn, 4-info, "
                "5-trace, 6-debug): set log level\n");
    std::printf("logfilter -logmodule [modulename] [on/off] #turn module's log on/off\n");
    std::printf("logfilter -logtime [on/off] #turn log's time on/off\n");
    std::printf("logfilter -logthread [on/off] #turn log's thread on/off\n");
    std::printf("logfilter -logversion [on/off] #turn module svn version on/off\n");
    std::printf("logfilter -logpath [logpath/] #logger module's log to logpath or cancel logger(by set "
                "path to )\n");
    std::printf("logfiter -logsize [logsize] #log file max size limited to logsize Kbytes\n");
}

}  // namespace

// Returns 0 for a dropped text, otherwise the length of prefix and text together. Level 0 is
// accepted, has no word in the prefix and passes even at print level 0.
int logFilter(int level, char const* module, char const* file, char const* function, int line, char const* version,
              char const* format, ...)
{
    LogState& state = logState();
    if (level > state.printLevel.load(std::memory_order_relaxed))
        return 0;
    // Levels index the word and colour tables.
    if (level < 0 || level >= kLevelCount)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!state.timeOn)
        state.options.noTime = true;
    // A module without an entry counts as on. A null module skips the switches and shows as empty
    // brackets in the prefix.
    if (module) {
        auto const found = state.modules.find(module);
        if (found != state.modules.end() && !found->second)
            return 0;
    }
    LineParts const parts = {level, module, kLevelWords[level], fileName(file), function, line, version};
    va_list args;
    va_start(args, format);
    int const length = sendText(state, parts, format, args);
    va_end(args);
    return length;
}

// A variadic function cannot hand its own dots to another one, so each shorthand starts a va_list
// and passes that on. The level also picks the padded word.
#define VEDOV_DEFINE_SHORTHAND(name, level)                                                                            \
    int name(char const* format, ...)                                                                                  \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        int const length = logFixedLevel(level, "", kShortWords[level], format, args);                                 \
        va_end(args);                                                                                                  \
        return length;                                                                                                 \
    }

VEDOV_DEFINE_SHORTHAND(logFatal, 1)
VEDOV_DEFINE_SHORTHAND(logError, 2)
VEDOV_DEFINE_SHORTHAND(logWarn, 3)
VEDOV_DEFINE_SHORTHAND(logInfo, 4)
VEDOV_DEFINE_SHORTHAND(logTrace, 5)
VEDOV_DEFINE_SHORTHAND(logDebug, 6)

int logLibName(int level, char const* libName, char const* format, ...)
{
    if (level < 1 || level >= kLevelCount)
        return 0;
    va_list args;
    va_start(args, format);
    int const length = logFixedLevel(level, libName, kLevelWords[level], format, args);
    va_end(args);
    return length;
}

void setPrintLogLevel(int level) { logState().printLevel.store(level, std::memory_order_relaxed); }

void setPrintOptions(PrintOptions options)
{
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.options = options;
}

// An empty printer sends texts to the console and switches it on; nothing here switches it off
// again, but a printer set later takes the texts instead for as long as it stays.
int setLogPrinter(TFunction1<void, char const*> printer)
{
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.printer = printer;
    if (!printer)
        state.console = true;
    return 0;
}

// A hook that cannot be called would make every log call throw, so it is
// refused like a duplicate.
bool attachPrint(TFunction1<bool, char const*> hook)
{
    if (!hook)
        return false;
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (Hook const& attached : state.hooks) {
        if (attached == hook)
            return false;
    }
    state.hooks.push_back(hook);
    return true;
}

bool detachPrint(TFunction1<bool, char const*> hook)
{
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (auto it = state.hooks.begin(); it != state.hooks.end(); ++it) {
        if (*it == hook) {
            state.hooks.erase(it);
            return true;
        }
    }
    return false;
}

// argv starts with the option, not with a program name: "-logmodule", "net", "off" makes logFilter
// drop the texts of module net. Unknown options are ignored.
void setLogFilter(int argc, char** argv)
{
    if (argc == 0 || (argc == 1 && argv && argv[0] && std::strcmp(argv[0], "-h") == 0)) {
        printUsage();
        return;
    }
    // Every option but the usage takes a value; a missing one changes nothing.
    if (argc < 2 || !argv || !argv[0] || !argv[1])
        return;
    char const* const option = argv[0];
    char const* const value = argv[1];
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (std::strcmp(option, "-loglevel") == 0) {
        // Text that is not a number reads as 0, which silences the shorthands and logLibName,
        // since their levels start at 1.
        state.printLevel.store(clampToInt(decimalValue(value)), std::memory_order_relaxed);
    } else if (std::strcmp(option, "-logmodule") == 0) {
        if (argc >= 3 && argv[2])
            state.modules[value] = isOn(argv[2]);
    } else if (std::strcmp(option, "-logtime") == 0) {
        state.timeOn = isOn(value);
    } else if (std::strcmp(option, "-logthread") == 0) {
        state.threadOn = isOn(value);
    } else if (std::strcmp(option, "-logversion") == 0) {
        state.versionOn = isOn(value);
    } else if (std::strcmp(option, "-logfunction") == 0) {
        state.functionOn = isOn(value);
    } else if (std::strcmp(option, "-logpath") == 0) {
        state.path = value;
    } else if (std::strcmp(option, "-logsize") == 0) {
        // Kilobytes; a size too large for the limit is held at the largest one.
        long long const kilobytes = decimalValue(value);
        // The largest value multiplied is 2097151, giving 2147482624; one kilobyte more would
        // reach 2147483648, which no longer fits an int.
        if (kilobytes <= 0)
            state.sizeLimit = 0;
        else if (kilobytes > INT_MAX / 1024)
            state.sizeLimit = INT_MAX;
        else
            state.sizeLimit = static_cast<int>(kilobytes * 1024);
    }
}

// Logging may go on afterwards: the next text opens the file again in append mode, and the byte
// count continues from where it stood.
void logCleanup()
{
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.file) {
        std::fclose(state.file);
        state.file = nullptr;
    }
}

namespace Detail {

// The pointers are copied, so the argument need not outlive the call, but the functions must stay
// callable while they are set. They run with the log's lock held.
void setLogEnvironment(LogEnvironment const& environment)
{
    LogState& state = logState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.environment = environment;
}

}  // namespace Detail

}  // namespace Vedov
}  // namespace Corvane

// Defines the shorthands again in the global namespace. The shared routine and the word table are
// named in full because this code stands outside the namespaces that hold them.
#define VEDOV_DEFINE_GLOBAL_SHORTHAND(name, level)                                                                     \
    int name(char const* format, ...)                                                                                  \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        int const length =                                                                                             \
            ::Corvane::Vedov::logFixedLevel(level, "", ::Corvane::Vedov::kShortWords[level], format, args);            \
        va_end(args);                                                                                                  \
        return length;                                                                                                 \
    }

VEDOV_DEFINE_GLOBAL_SHORTHAND(logFatal, 1)
VEDOV_DEFINE_GLOBAL_SHORTHAND(logError, 2)
VEDOV_DEFINE_GLOBAL_SHORTHAND(logWarn, 3)
VEDOV_DEFINE_GLOBAL_SHORTHAND(logInfo, 4)
VEDOV_DEFINE_GLOBAL_SHORTHAND(logTrace, 5)
VEDOV_DEFINE_GLOBAL_SHORTHAND(logDebug, 6)
