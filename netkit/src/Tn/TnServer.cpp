#include "Netkit/TnServer.h"

#include "TnServer.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Core/NetLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Corvane {
namespace Netkit {

namespace {

// The console and its table are started, stopped and filled from the
// application's control thread, and read from the pool threads that run
// commands and from any thread that prints; one lock keeps them whole.
Vedov::CRecursiveMutex& tnLock()
{
    static Vedov::CRecursiveMutex* lock = new Vedov::CRecursiveMutex;
    return *lock;
}
CTnDaemon* g_console = nullptr;
TFuncBox* g_table = nullptr;
int g_mediaBufferPrintLevel = 0;

int helpCommand()
{
    Vedov::CRecursiveMutexGuard guard(tnLock());
    if (g_console == nullptr || g_table == nullptr)
        return 0;
    TnPrintf("********************** Tn HELP **********************\n");
    for (int i = 0; i < g_table->count; ++i)
        TnPrintf(" [%s]\t %s\n", g_table->entries[i].name, g_table->entries[i].help);
    TnPrintf("*****************************************************\n");
    return 0;
}

int netkitVersionCommand()
{
    TnPrintf("%s | %s %s\n", "Corvane<Netkit> 1.0.0", "Mar 30 2016", "13:52:07");
    return 0;
}

int mediaBufferPrtCommand(int level)
{
    g_mediaBufferPrintLevel = level;
    return level;
}

// Help texts in code page 936.
char const kHelpHelp[] = "\xCF\xD4\xCA\xBE\xB1\xBE\xB0\xEF\xD6\xFA\xD0\xC5\xCF\xA2";
char const kVersionHelp[] = "\xCF\xD4\xCA\xBE"
                            "Netkit"
                            "\xB0\xE6\xB1\xBE\xBC\xB0\xB1\xE0\xD2\xEB\xCA\xB1\xBC\xE4";
char const kMediaHelp[] = "\xB5\xF7\xD5\xFB"
                          "MediaBuffer"
                          "\xB4\xF2\xD3\xA1\xBC\xB6\xB1\xF0(0-\xB9\xD8\xB1\xD5\xA3\xAC"
                          "1-\xB4\xF2\xD3\xA1\xBB\xBA\xB4\xE6\xC1\xBF)";

}  // namespace

int MediaBufferPrintLevel() { return g_mediaBufferPrintLevel; }

void* TnFindCommand(char const* name)
{
    Vedov::CRecursiveMutexGuard guard(tnLock());
    if (g_table == nullptr)
        return nullptr;
    TFuncBox::Entry const* entry = g_table->Find(name);
    return entry != nullptr ? entry->func : nullptr;
}

int TFuncBox::Register(void* func, char const* name, char const* help)
{
    if (func == nullptr || name == nullptr)
        return -1;
    if (count >= kMaxFuncs) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::TFuncBox::Register", "CTnDaemon::Register func box full!\n");
        return -1;
    }
    if (Find(name) != nullptr) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::TFuncBox::Register", "TFuncBox::Register already exist!\n");
        return -1;
    }
    entries[count].func = func;
    entries[count].name = name;
    entries[count].help = help;
    ++count;
    return 0;
}

TFuncBox::Entry const* TFuncBox::Find(char const* name) const
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, name) == 0)
            return &entries[i];
    return nullptr;
}

}  // namespace Netkit
}  // namespace Corvane

using namespace Corvane::Netkit;

int TnServerStart(unsigned short port, char const* name, bool openClient)
{
    Corvane::Vedov::CRecursiveMutexGuard guard(tnLock());
    if (g_console != nullptr)
        return 0;
    if (g_table == nullptr)
        g_table = new TFuncBox;
    g_console = new CTnDaemon(g_table);
    if (g_console->GetID() == 0) {
        // No reactor: nothing can serve the console.
        delete g_console;
        g_console = nullptr;
        return -1;
    }
    // A half-made console stays until TnServerExit.
    if (g_console->Init(port, name) == -1)
        return -1;
    if (openClient && !openTelnetClient(g_console->Port()))
        NETKIT_LOG(2, "TnServerStart", "create process for shell failed.\n");  // the log, not the caller's output
    // The library's own commands come with every console: registered when
    // the library loads, they would be refused, as no console runs then.
    TnRegister(reinterpret_cast<void*>(&helpCommand), "help", kHelpHelp);
    TnRegister(reinterpret_cast<void*>(&netkitVersionCommand), "netkitversion", kVersionHelp);
    TnRegister(reinterpret_cast<void*>(&mediaBufferPrtCommand), "MediaBufferPrt", kMediaHelp);
    return 0;
}

namespace Corvane {
namespace Netkit {

CTnTelnetSession* RunningTnSession()
{
    Corvane::Vedov::CRecursiveMutexGuard guard(tnLock());
    return g_console != nullptr ? g_console->Session() : nullptr;
}

}  // namespace Netkit
}  // namespace Corvane

int TnServerExit()
{
    CTnDaemon* console = nullptr;
    TFuncBox* table = nullptr;
    {
        // Taken out under the lock, ended outside it: ending the console
        // waits for input that may be running a command, and commands print.
        Corvane::Vedov::CRecursiveMutexGuard guard(tnLock());
        console = g_console;
        table = g_table;
        g_console = nullptr;
        g_table = nullptr;
    }
    if (console != nullptr)
        console->Close();
    delete table;
    return 0;
}

int TnRegister(void* func, char const* name, char const* help)
{
    Corvane::Vedov::CRecursiveMutexGuard guard(tnLock());
    if (g_console == nullptr || g_table == nullptr)
        return -1;
    return g_table->Register(func, name, help);
}

void TnPrintf(char const* format, ...)
{
    if (format == nullptr)
        return;
    char text[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf never writes past the buffer; longer text arrives cut.
    if (n < 1)
        return;
    Corvane::Vedov::CRecursiveMutexGuard guard(tnLock());
    if (g_console != nullptr && g_console->Session() != nullptr)
        g_console->Session()->Print(text);
}
