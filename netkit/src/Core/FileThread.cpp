/*
 * Runs queued file and message events on a set of threads. Post takes an event from a free list,
 * appends it to a linked queue and posts a semaphore once; a thread wakes, pops the head in
 * processOne and calls the file's matching pass or delivers one message from fileMessageQueue. The
 * event is then either finished, which lowers its file's in-flight count and returns it to the
 * free list, or requeued with that count unchanged. Post has an effect only between Start and
 * Stop.
 */
#include "FileThread.h"

#include "Netkit/NFile.h"
#include "Reactor.h"
#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <map>
#include <thread>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {

struct FileEvent {
    unsigned int kind;
    Vedov::Int64 retry;
    CNFile* file;
    FileEvent* next;
};

// queueLock guards the queue and inFlight, freeLock guards the free list. The two are not held
// together, so they need no order.
struct FileThreads {
    Vedov::CThreadLite** threads = nullptr;
    std::atomic<int> count{0};
    bool started = false;

    Vedov::CMutex queueLock;
    FileEvent* head = nullptr;
    FileEvent* tail = nullptr;
    // Events of each file that are queued or running; a close waits for 1.
    std::map<CNFile*, int> inFlight;

    Vedov::CMutex freeLock;
    FileEvent* freeList = nullptr;

    Vedov::CSemaphore posted{0};
};

FileThreads& threads()
{
    // Allocated once and not deleted, so it stays usable while static objects are destroyed at
    // exit.
    static FileThreads* instance = new FileThreads;
    return *instance;
}

FileEvent* takeEvent()
{
    FileThreads& t = threads();
    {
        CMutexGuard guard(t.freeLock);
        if (FileEvent* event = t.freeList) {
            t.freeList = event->next;
            return event;
        }
    }
    return new FileEvent;
}

void freeEvent(FileEvent* event)
{
    FileThreads& t = threads();
    CMutexGuard guard(t.freeLock);
    event->next = t.freeList;
    t.freeList = event;
}

// A requeued event passes counted as false, because it has been in inFlight since its first append
// and a second count would keep a close waiting for ever.
void append(FileEvent* event, bool counted)
{
    FileThreads& t = threads();
    event->next = nullptr;
    {
        CMutexGuard guard(t.queueLock);
        if (t.tail != nullptr)
            t.tail->next = event;
        else
            t.head = event;
        t.tail = event;
        if (counted && event->file != nullptr)
            ++t.inFlight[event->file];
    }
    // One post per append, so a waiting thread is woken for each queued event.
    t.posted.post();
}

FileEvent* pop()
{
    FileThreads& t = threads();
    CMutexGuard guard(t.queueLock);
    FileEvent* event = t.head;
    if (event == nullptr)
        return nullptr;
    t.head = event->next;
    if (t.head == nullptr)
        t.tail = nullptr;
    event->next = nullptr;
    return event;
}

int eventsInFlight(CNFile* file)
{
    FileThreads& t = threads();
    CMutexGuard guard(t.queueLock);
    auto it = t.inFlight.find(file);
    return it == t.inFlight.end() ? 0 : it->second;
}

void finish(FileEvent* event)
{
    FileThreads& t = threads();
    if (event->file != nullptr) {
        CMutexGuard guard(t.queueLock);
        auto it = t.inFlight.find(event->file);
        // The entry goes away with its last event, so the map holds only files that still have
        // work.
        if (it != t.inFlight.end() && --it->second <= 0)
            t.inFlight.erase(it);
    }
    freeEvent(event);
}

void requeue(FileEvent* event)
{
    append(event, false);
    // Let the events it waits for get a thread.
    std::this_thread::yield();
}

void processOne()
{
    FileEvent* event = pop();
    if (event == nullptr)
        return;
    int done = 1;
    if (event->file == nullptr) {
        if (event->kind == CFileThread::kMessage) {
            if (EventRecord* message = fileMessageQueue().TryPop())
                dispatchIoMessage(message);
        }
    } else {
        switch (event->kind) {
        case CFileThread::kWrite: done = event->file->handle_write_file(event->retry); break;
        case CFileThread::kRead: done = event->file->handle_read_file(); break;
        case CFileThread::kClose:
            // The close counts itself. With a read still running the count is 2 and the close goes
            // back to the tail; once the read has finished it is 1 and the close runs as the
            // file's last event.
            if (eventsInFlight(event->file) != 1) {
                requeue(event);
                return;
            }
            // After this pass the file pointer serves only as a map key in finish and is not
            // dereferenced again.
            done = event->file->handle_close_file();
            break;
        default: break;
        }
    }
    if (done == 0 && event->retry == 1) {
        requeue(event);
        return;
    }
    finish(event);
}

void fileThreadProc(Vedov::CThreadLite& thread)
{
    FileThreads& t = threads();
    while (thread.looping()) {
        t.posted.pend();
        processOne();
    }
}

}  // namespace

void CFileThread::Start(unsigned int processors)
{
    FileThreads& t = threads();
    // Whatever an earlier run left queued belongs to files and handlers of
    // pools that are gone.
    while (FileEvent* stale = pop())
        freeEvent(stale);
    {
        CMutexGuard guard(t.queueLock);
        t.inFlight.clear();
    }
    while (EventRecord* stale = fileMessageQueue().TryPop())
        releaseEventRecord(stale);
    // 4 processors give 8 threads; an unknown count of 0 is taken as 1 and gives 2.
    int const count = static_cast<int>(2 * (processors == 0 ? 1 : processors));
    t.threads = new Vedov::CThreadLite*[count];
    for (int i = 0; i < count; ++i) {
        t.threads[i] = new Vedov::CThreadLite(Vedov::TFunction1<void, Vedov::CThreadLite&>(&fileThreadProc),
                                              "Netkit::FileThread", 64, 0, 0);
        t.threads[i]->createThread();
    }
    t.started = true;
    // Set last, because Post accepts events as soon as the count is above 0.
    t.count = count;
}

void CFileThread::Stop()
{
    FileThreads& t = threads();
    int const count = t.count.load();
    for (int i = 0; i < count; ++i)
        t.threads[i]->cancelThread();
    // A thread may be blocked in pend, where it cannot see the cancellation. One post per thread
    // is enough, since each takes at most one more before it tests looping again. A post left over
    // later does no harm: pop finds an empty queue and processOne returns.
    for (int i = 0; i < count; ++i)
        t.posted.post();
    for (int i = 0; i < count; ++i) {
        while (!t.threads[i]->isThreadOver())
            Vedov::CThread::sleep(1);
        delete t.threads[i];
    }
    delete[] t.threads;
    t.threads = nullptr;
    t.started = false;
    t.count = 0;
}

int CFileThread::Post(CNFile* file, int kind, Vedov::Int64 flag)
{
    if (!IsRunning())
        return 0;
    FileEvent* event = takeEvent();
    event->kind = static_cast<unsigned int>(kind);
    event->retry = flag;
    event->file = file;
    append(event, true);
    return 0;
}

bool CFileThread::IsRunning() { return threads().count.load() > 0; }

}  // namespace Netkit
}  // namespace Corvane
