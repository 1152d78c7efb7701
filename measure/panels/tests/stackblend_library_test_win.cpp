/*
 * Checks how the optional Stackblend library is loaded, started and freed, using DLL variants that
 * count the calls made to them. A test loads one variant by folder, then asks the module itself
 * through its exported counter what was called. Module() has to stay usable after Free(), because
 * the counts are read from it afterwards. The counts belong to the loaded module and not to the
 * test, so they run on for the whole process.
 */
#include "Panels/StackblendLibrary.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The values are the indices the counter export expects, so their order must match the one in the
// DLL variants.
enum { CallLoad, CallFree, CallCreate, CallClose, CallAppend, CallGet, CallKinds };

// Widens byte by byte, which is right only for an ASCII build path, and turns the slashes into
// backslashes.
std::wstring Variant(const char* name)
{
    const std::string dir = std::string(STACKBLEND_VARIANT_DIR) + "/" + name;
    std::wstring wide(dir.begin(), dir.end());
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

int Calls(void* module, int which)
{
    typedef int(__cdecl * CountFn)(int);
    auto count = reinterpret_cast<CountFn>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "StackblendCallCount")));
    // -1 marks a module without the counter, so it cannot pass for one whose function was called 0
    // times.
    return count ? count(which) : -1;
}

}  // namespace

// Each variant is loaded by exactly one test: the module stays loaded for the
// rest of the run, and so do its counts.
TEST(StackblendLibrary, PresentIsLoadedAndFreedOnceAndNeverUsed)
{
    CStackblendLibrary library;
    library.Load(Variant("present"));
    ASSERT_NE(library.Module(), nullptr);
    EXPECT_TRUE(library.IsAvailable());
    EXPECT_EQ(Calls(library.Module(), CallLoad), 1);
    // A second start of the row finds the library already loaded.
    library.Load(Variant("present"));
    EXPECT_EQ(Calls(library.Module(), CallLoad), 1);

    library.Free();
    library.Free();
    EXPECT_FALSE(library.IsAvailable());
    EXPECT_EQ(Calls(library.Module(), CallFree), 1);
    for (int which : {CallCreate, CallClose, CallAppend, CallGet})
        EXPECT_EQ(Calls(library.Module(), which), 0) << which;
}

TEST(StackblendLibrary, UnavailableOrIncompleteIsQuietlyIgnored)
{
    CStackblendLibrary unavailable;
    unavailable.Load(Variant("unavailable"));
    ASSERT_NE(unavailable.Module(), nullptr);
    EXPECT_FALSE(unavailable.IsAvailable());  // 0x100: only the low byte counts
    EXPECT_EQ(Calls(unavailable.Module(), CallLoad), 1);
    unavailable.Free();
    EXPECT_EQ(Calls(unavailable.Module(), CallFree), 0);

    CStackblendLibrary incomplete;
    incomplete.Load(Variant("incomplete"));
    ASSERT_NE(incomplete.Module(), nullptr);
    EXPECT_FALSE(incomplete.IsAvailable());
    incomplete.Free();
    // The module did get loaded, yet not even its start function may run when an entry point is
    // lacking.
    for (int which : {CallLoad, CallFree, CallCreate, CallClose, CallAppend})
        EXPECT_EQ(Calls(incomplete.Module(), which), 0) << which;
}

TEST(StackblendLibrary, AbsentLibraryAndPlantedCopy)
{
    // A copy planted in the current folder must not be picked up when the
    // program folder has none.
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring planted = std::wstring(temp) + L"lensmark-planted-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
    const std::wstring plantedDll = planted + L"\\Stackblend.dll";
    ASSERT_TRUE(CopyFileW((Variant("present") + L"\\Stackblend.dll").c_str(), plantedDll.c_str(), FALSE));
    wchar_t oldDir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, oldDir);
    ASSERT_TRUE(SetCurrentDirectoryW(planted.c_str()));

    CStackblendLibrary library;
    library.Load(Variant("absent"));
    EXPECT_EQ(library.Module(), nullptr);
    EXPECT_FALSE(library.IsAvailable());
    library.Free();
    // Asks by full path whether the copy was mapped into the process, which a null Module() alone
    // would not show.
    EXPECT_EQ(GetModuleHandleW(plantedDll.c_str()), nullptr);

    // Windows does not remove a folder that is a process's current one, so the old folder is
    // restored first.
    SetCurrentDirectoryW(oldDir);
    DeleteFileW(plantedDll.c_str());
    RemoveDirectoryW(planted.c_str());
}
