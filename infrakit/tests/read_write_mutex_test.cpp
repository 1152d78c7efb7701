/*
 * Checks the read-write lock from one thread, then with a writer queued between readers, then with
 * eight threads at once. The default and write-first schemes go through the same steps, and they
 * differ in what they log and in whether the writing thread may also read. Messages reach the
 * tests through a process-wide printer that appends to one string, and a lock is destroyed before
 * its text is read so that messages from its destructor count too. The threaded tests judge the
 * lock by the order of noted events and by counters changed only while a hold is in place.
 */
#include "Vedov/PrintLog.h"
#include "Vedov/ReadWriteMutex.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Vedov;

namespace {

using Priority = CReadWriteMutex::RWPriority;
// Equals neither named priority used here. The first test expects one complaint about it and then
// the behaviour of the default scheme.
Priority const kOutOfRange = static_cast<Priority>(7);

// Collects what the library logs through a printer of its own.
std::string& loggedText()
{
    // Built on first use and shared by every capture. No mutex guards it, so capture only while a
    // single thread can log.
    static std::string text;
    return text;
}
void recordLogged(char const* text) { loggedText() += text; }

// Only one may be alive at a time: a second would clear the text of the first, and its destructor
// would take the printer away from both.
class LogCapture {
public:
    LogCapture()
    {
        loggedText().clear();
        setLogPrinter(TFunction1<void, char const*>(&recordLogged));
    }
    ~LogCapture() { setLogPrinter(TFunction1<void, char const*>()); }
    std::string finish()
    {
        // Copied before the buffer is cleared, so a second call returns only what was logged in
        // between.
        std::string text = loggedText();
        loggedText().clear();
        return text;
    }
};

// Counts the lines that carry the message behind the member prefix
// "[file:line] this:<object> tid:<id>, ".
int occurrences(std::string const& text, std::string const& message)
{
    // The 0x is optional because platforms print pointers differently.
    std::string pattern = "\\[[^\\]]+:[0-9]+\\] this:(0x)?[0-9a-fA-F]+ tid:[0-9]+, ";
    // Punctuation is escaped so that it matches itself: "count(2)" becomes "count\(2\)" instead of
    // opening a group. Letters and digits must stay bare, since a backslash would turn some of
    // them into character classes.
    for (char const c : message) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '\n')
            pattern += c;
        else
            pattern += std::string("\\") + c;
    }
    std::regex const expression(pattern);
    // A default-constructed iterator marks the end, so the distance is the number of matches, 0
    // for empty text.
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

// An idle leave on the default scheme logs; keep that out of the test output.
bool leaveQuietly(CReadWriteMutex& lock)
{
    LogCapture capture;
    bool const left = lock.leave();
    capture.finish();
    return left;
}

// The closing newline is part of the match, so a line that goes on after these words is not
// counted.
std::string const kNoLock = "No lock, maybe err\n";
std::string const kBadPriority = "Input rwpriority level error, priorityDefault used!\n";

}  // namespace

TEST(ReadWriteMutex, IdleLeaveFailsAndTheLockStaysUsable)
{
    struct Case {
        char const* name;
        Priority priority;
        bool defaultScheme;
    };
    for (Case const c :
         {Case{"default", CReadWriteMutex::priorityDefault, true},
          Case{"write-first", CReadWriteMutex::priorityWriteFirst, false}, Case{"out of range", kOutOfRange, true}}) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        {
            // The inner scope ends the lock's life before the log is read, which brings anything
            // its destructor prints into the counts.
            CReadWriteMutex lock(c.priority);
            // A refused leave must not disturb the hold count; the entries that follow would show
            // it if it did.
            EXPECT_FALSE(lock.leave());
            EXPECT_TRUE(lock.enterWriting());
            if (c.defaultScheme) {
                // The writing thread may read too; write-first would block here.
                EXPECT_TRUE(lock.enterReading());
                EXPECT_TRUE(lock.leave());
            }
            EXPECT_TRUE(lock.leave());
            EXPECT_TRUE(lock.enterReading());
            // Read holds add up even on one thread, so two entries need two leaves and the third
            // leave finds nothing.
            EXPECT_TRUE(lock.enterReading());
            EXPECT_TRUE(lock.leave());
            EXPECT_TRUE(lock.leave());
            EXPECT_FALSE(lock.leave());
        }
        std::string const log = capture.finish();
        // Two leaves met an idle lock, the one before the holds and the one after them, so the
        // default scheme logs twice. Write-first refuses both silently.
        EXPECT_EQ(occurrences(log, kNoLock), c.defaultScheme ? 2 : 0) << log;
        EXPECT_EQ(occurrences(log, kBadPriority), c.priority == kOutOfRange ? 1 : 0) << log;
    }
}

TEST(ReadWriteMutex, DefaultSchemeReportsHoldsLeftAtDestruction)
{
    {
        LogCapture capture;
        {
            CReadWriteMutex lock;
            lock.enterReading();
            lock.enterReading();
        }
        std::string const log = capture.finish();
        // Both holds appear in one line that carries their count, not in a line for each hold.
        EXPECT_EQ(occurrences(log, "has lock Read count(2), maybe err\n"), 1) << log;
        EXPECT_EQ(occurrences(log, "has lock write, maybe err\n"), 0) << log;
    }
    {
        LogCapture capture;
        {
            CReadWriteMutex lock;
            lock.enterWriting();
        }
        std::string const log = capture.finish();
        EXPECT_EQ(occurrences(log, "has lock write, maybe err\n"), 1) << log;
        // Searched without the count, so that a read message with any number in it, even 0, fails
        // the test.
        EXPECT_EQ(log.find("has lock Read"), std::string::npos) << log;
    }
}

namespace {

// Two read holds are inside; a writer queues, then a second reader comes. The
// writer must get in only after both reads have left, and the second reader
// only after the writer has left. Returns the order of events; the settle time
// only gives the writer the chance to queue before the second reader comes.
std::vector<std::string> writerQueuedBehindReaders(CReadWriteMutex& lock, int settleMs)
{
    // Guards the list while three threads append. The return needs no lock because both threads
    // have been joined by then.
    std::mutex eventsLock;
    std::vector<std::string> events;
    auto note = [&](char const* event) {
        std::lock_guard<std::mutex> hold(eventsLock);
        events.push_back(event);
    };
    // Set just before the writer asks for the lock, so it proves that the thread runs, not that it
    // is queued. The sleep after the loop covers that gap.
    std::atomic<bool> writerStarting{false};
    std::atomic<bool> writerIn{false};
    CSemaphore writerMayLeave;

    lock.enterReading();
    lock.enterReading();
    std::thread writer([&] {
        writerStarting = true;
        lock.enterWriting();
        note("writer in");
        writerIn = true;
        writerMayLeave.pend();
        // Noted while the lock is still held. After the leave, the second reader could get its own
        // note in first and a correct lock would look wrong.
        note("writer out");
        lock.leave();
    });
    while (!writerStarting)
        std::this_thread::yield();
    CThread::sleep(settleMs);
    std::thread reader([&] {
        lock.enterReading();
        note("second reader in");
        lock.leave();
    });
    CThread::sleep(settleMs);
    // Both read exits are also noted before their leave, so "writer in" can only come later in the
    // list.
    note("first read out");
    lock.leave();
    CThread::sleep(settleMs);
    note("second read out");
    lock.leave();
    while (!writerIn)
        std::this_thread::yield();
    // Gives a reader that was wrongly let in beside the writer time to show up before the writer
    // leaves.
    CThread::sleep(settleMs);
    writerMayLeave.post();
    writer.join();
    reader.join();
    return events;
}

}  // namespace

TEST(ReadWriteMutex, QueuedWriterStopsNewReaders)
{
    std::vector<std::string> const expected = {"first read out", "second read out", "writer in", "writer out",
                                               "second reader in"};
    for (Priority const priority : {CReadWriteMutex::priorityDefault, CReadWriteMutex::priorityWriteFirst}) {
        SCOPED_TRACE(priority);
        CReadWriteMutex lock(priority);
        // Turns true only on a run with the exact expected order. The single other order tolerated
        // has the second reader first, which means it arrived before the writer had queued.
        bool seen = false;
        // A busy machine may not have queued the writer before the second reader
        // came; that run proves nothing, so try again with more time.
        for (int const settleMs : {10, 50, 250, 1000}) {
            std::vector<std::string> const events = writerQueuedBehindReaders(lock, settleMs);
            auto const writerIn = std::find(events.begin(), events.end(), "writer in");
            auto const readsOut = std::find(events.begin(), events.end(), "second read out");
            ASSERT_LT(readsOut, writerIn) << "writer entered while reads were held";
            if (events == expected) {
                seen = true;
                break;
            }
            ASSERT_EQ(events.front(), "second reader in") << "unexpected order";
        }
        EXPECT_TRUE(seen);
        // The same lock served every attempt, so a refused leave here shows that all holds were
        // given back.
        EXPECT_FALSE(leaveQuietly(lock));
    }
}

// Writers keep two plain fields equal; readers check them. Any overlap of a
// writer with another holder shows in the counters (and to ThreadSanitizer).
TEST(ReadWriteMutexStress, WritersAreAloneAndReadersShare)
{
    for (Priority const priority : {CReadWriteMutex::priorityDefault, CReadWriteMutex::priorityWriteFirst}) {
        SCOPED_TRACE(priority);
        CReadWriteMutex lock(priority);
        int const threads = 8;
        int const rounds = 3000;
        std::atomic<int> readers{0};
        std::atomic<int> writers{0};
        std::atomic<int> overlaps{0};
        long first = 0;
        long second = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < rounds; ++i) {
                    // A quarter of the rounds write, shifted by t so that the threads take their
                    // writing turns in different rounds.
                    if ((i + t) % 4 == 0) {
                        lock.enterWriting();
                        // The counters go up after entering and down before leaving, so a nonzero
                        // value seen here means two holders at once.
                        if (writers.fetch_add(1) != 0 || readers.load() != 0)
                            ++overlaps;
                        ++first;
                        // Reads inside the write while the fields still differ; the inner leave
                        // must give up the read hold only, or a reader would see first != second.
                        // As i is a multiple of 8 here, only threads 0 and 4 come this way.
                        if (priority == CReadWriteMutex::priorityDefault && i % 8 == 0) {
                            lock.enterReading();
                            lock.leave();
                        }
                        ++second;
                        writers.fetch_sub(1);
                        lock.leave();
                    } else {
                        lock.enterReading();
                        readers.fetch_add(1);
                        if (writers.load() != 0 || first != second)
                            ++overlaps;
                        readers.fetch_sub(1);
                        lock.leave();
                    }
                }
            });
        }
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(overlaps.load(), 0);
        // Plain increments lose updates if writers overlap. Each thread writes in 750 of its 3000
        // rounds, so eight threads give 6000.
        EXPECT_EQ(first, long{threads} * rounds / 4);
        EXPECT_EQ(second, first);
        EXPECT_FALSE(leaveQuietly(lock));
    }
}
