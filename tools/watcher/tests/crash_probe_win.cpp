// A program that ends the way it is told, for the tests of the Wine runner:
//   crash_probe exit N        ends normally with status N
//   crash_probe fault         writes through a null pointer
//   crash_probe thread-fault  the same in a thread of its own
//   crash_probe abort         raises the exception Wine makes of an abort
//                             inside its Unix-side libraries (a C-library
//                             heap check, for one)
//   crash_probe hang          waits for ever (to be killed)
#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

// What Wine reports as "Assertion failed" and ends the process with status 1.
constexpr DWORD kWineAssertion = 0x80000101;

void WriteThroughNull() { *static_cast<volatile int*>(nullptr) = 1; }

DWORD WINAPI FaultingThread(void*)
{
    WriteThroughNull();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* mode = argc > 1 ? argv[1] : L"";
    if (std::wcscmp(mode, L"exit") == 0 && argc > 2)
        return std::wcstol(argv[2], nullptr, 10);
    if (std::wcscmp(mode, L"fault") == 0)
        WriteThroughNull();
    if (std::wcscmp(mode, L"thread-fault") == 0) {
        HANDLE thread = CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        return 0;
    }
    if (std::wcscmp(mode, L"abort") == 0)
        RaiseException(kWineAssertion, 0, 0, nullptr);
    if (std::wcscmp(mode, L"hang") == 0)
        Sleep(INFINITE);
    return 2;
}
