#include "klsdk/CAPI/RecordScheme.h"

#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <deque>
#include <unordered_set>
#include <vector>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

std::string formatMessage(char const* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int const n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> message(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size(), format, args);
    return message.data();
}

void logMessage(char const* file, char const* function, int line, std::string const& message)
{
    // Builds on Windows name files with either separator.
    char const* name = file;
    for (char const* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    Vedov::logFilter(2, "Unknown", file, function, line, "Unknown", "%s(%s[%d]),  %s\n", name, function, line,
                     message.c_str());
}

}  // namespace

void logFailure(char const* file, char const* function, int line, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string const message = formatMessage(format, args);
    va_end(args);
    logMessage(file, function, line, message);
}

void refuseValue(char const* file, char const* function, int line, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string const message = formatMessage(format, args);
    va_end(args);
    logMessage(file, function, line, message);
    int const code = kErrArgument;
    std::string const text = std::string(function) + ": " + message;
    Vedov::setErrMsg(code, text.c_str());
    Vedov::setLastError(code);
}

void refuseCall(int code, char const* file, char const* call, int line, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string const message = formatMessage(format, args);
    va_end(args);
    logMessage(file, call, line, message);
    std::string const text = std::string(call) + ": " + message;
    Vedov::setErrMsg(code, text.c_str());
    Vedov::setLastError(code);
}

namespace {

// The addresses of records and node objects freed, until a new one takes
// the address. Bounded: the oldest are forgotten first.
// A released record's memory is kept, slots and all, while it is in the
// set: a caller that calls through it again reads its own slots and is
// refused, and no new record can take its address meanwhile.
struct DeadSet {
    std::unordered_set<void const*> addresses;
    std::deque<std::pair<void const*, void*>> order;
};

// Never destroyed: records kept in it stay reachable to the end.
DeadSet& deadSet()
{
    static DeadSet* dead = new DeadSet;
    return *dead;
}

std::size_t const kDeadKept = 4096;

void forget(DeadSet& dead)
{
    while (dead.order.size() > kDeadKept) {
        dead.addresses.erase(dead.order.front().first);
        std::free(dead.order.front().second);
        dead.order.pop_front();
    }
}

}  // namespace

std::mutex& liveMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isLiveLocked(void const* object) { return object && deadSet().addresses.count(object) == 0; }

void leaveLiveLocked(void const* object)
{
    DeadSet& dead = deadSet();
    if (!dead.addresses.insert(object).second)
        return;
    dead.order.push_back(std::make_pair(object, nullptr));
    forget(dead);
}

void retireLocked(void* record)
{
    DeadSet& dead = deadSet();
    dead.addresses.insert(record);
    dead.order.push_back(std::make_pair(record, record));
    forget(dead);
}

void enterLive(void const* object)
{
    std::lock_guard<std::mutex> guard(liveMutex());
    // The order keeps a stale entry; erasing it later is harmless.
    deadSet().addresses.erase(object);
}

void leaveLive(void const* object)
{
    std::lock_guard<std::mutex> guard(liveMutex());
    leaveLiveLocked(object);
}

bool isLive(void const* object)
{
    std::lock_guard<std::mutex> guard(liveMutex());
    return isLiveLocked(object);
}

bool liveRecord(void const* record, char const* call, char const* file, int line, char const* nullMessage)
{
    if (!record) {
        refuseCall(kErrDeadObject, file, call, line, "%s", nullMessage);
        return false;
    }
    if (!isLive(record)) {
        refuseCall(kErrDeadObject, file, call, line, "the record was released already");
        return false;
    }
    return true;
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
