#pragma once

// Operating-system threads behind CThread; one implementation per platform
// (Thread_win.cpp, Thread_posix.cpp).
namespace Corvane {
namespace Vedov {
namespace Platform {

struct ThreadHandle;

// Starts body(argument) on a new thread; stackSize 0 takes the default.
// Null on failure, with the run-time library's error number in *errorNumber.
ThreadHandle* startThread(void (*body)(void*), void* argument, int stackSize, int* errorNumber);
// Sets the thread's priority on Windows' scale (-15 idle to 15
// time-critical). False with the system's error in *error when refused.
bool setThreadPriority(ThreadHandle* thread, int level, int* error);

enum class ThreadWait { Ended, TimedOut, Failed };
ThreadWait waitThread(ThreadHandle* thread, unsigned int milliseconds);
// False once the thread has ended, also when it was killed from outside.
bool threadActive(ThreadHandle* thread);
bool terminateThread(ThreadHandle* thread);
// Frees the handle; the thread itself may still be running.
void releaseThread(ThreadHandle* thread);

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
