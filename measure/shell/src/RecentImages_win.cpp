/*
 * Reloads the remembered pictures and videos into the strip on a background thread, and writes the
 * list back when the program closes. The loader walks the configuration's slots, makes project
 * entries through the manager, fills their images and sends each to the strip window. Its window
 * messages are served by the thread that closes, so that thread must keep dispatching while it
 * waits. Both threads share m_bRunning, which ends the loop early, and m_nNextSlot, which tells
 * how far the loader came.
 */
#include "measure/shell/RecentImages.h"

#include <cwchar>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelFrame.h"
#include "Panels/WndImageList.h"
#include "measure/shell/StripProjects.h"

namespace {
constexpr int kRecentCount = 32;

// Compares the last four characters without regard to case: "a.AVI" has length 5, so the test
// starts at index 1. Shorter paths are turned away first, or the pointer would fall before the
// string.
bool IsVideoPath(const wchar_t* path)
{
    const size_t length = wcslen(path);
    if (length < 4)
        return false;
    const wchar_t* extension = path + length - 4;
    return _wcsicmp(extension, L".avi") == 0 || _wcsicmp(extension, L".wmv") == 0;
}
}  // namespace

CRecentImages::CRecentImages(CShellProjectManager* manager, CConfiguration* config, HWND strip)
    : m_pManager(manager), m_pConfig(config), m_hStrip(strip)
{}

// Waits for the loader, which holds a bare pointer to this object, but leaves the recents list as
// it is; only Stop rewrites it.
CRecentImages::~CRecentImages()
{
    m_bRunning = 0;
    Join();
}

// Returns 1 only when a thread was made. The handle stays set until Join closes it, so a second
// call is refused even after the loader has finished.
int CRecentImages::Start()
{
    if (m_hThread != nullptr || m_pManager == nullptr || m_pConfig == nullptr)
        return 0;
    m_bFinished = 0;
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread != nullptr ? 1 : 0;
}

DWORD WINAPI CRecentImages::ThreadProc(LPVOID self)
{
    static_cast<CRecentImages*>(self)->Load();
    return 0;
}

void CRecentImages::Load()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CDirectUI* view = m_pManager->GetView();
    CDTImage* last = nullptr;
    int slot = 0;
    for (; slot < kRecentCount && m_bRunning.load(); ++slot) {
        m_nNextSlot = slot;
        const wchar_t* path = m_pConfig->m_pszRecents[slot];
        if (path == nullptr || path[0] == 0 || m_pManager->Find(path) != nullptr)
            continue;
        CStripProject* entry = nullptr;
        const Quadrel::CImage* picture = nullptr;
        Quadrel::CImage decoded;
        // The user-interface thread may add the same file meanwhile; an
        // entry this loader did not make is shown by its maker.
        bool created = false;
        if (!IsVideoPath(path)) {
            // Decoded before an entry is asked for, so an unreadable picture adds nothing to the
            // strip.
            if (!decoded.Load(path) || !decoded.IsValid())
                continue;
            entry = m_pManager->AddImage(path, &created);
            picture = &decoded;
        } else {
            CProjectVideo* video = m_pManager->AddVideo(path, &created);
            if (video == nullptr || !video->HasFirstFrame())
                continue;
            entry = video;
            picture = &video->GetFirstFrame();
        }
        if (!created || entry == nullptr || entry->GetImage() == nullptr)
            continue;
        CDTImage* image = entry->GetImage();
        RECT bounds = {0, 0, picture->GetWidth(), picture->GetHeight()};
        if (view != nullptr)
            image->Attach(view, nullptr, path, &bounds);
        else
            image->SetName(path);
        // Must come before ShowImage receives the pixels. Rows are stepped by pitch, since a row
        // may be longer than width * 4 bytes; video frames are left untouched.
        if (picture == &decoded) {
            for (int y = 0; y < decoded.GetHeight(); ++y) {
                uint8_t* row = decoded.GetBits() + static_cast<size_t>(y) * decoded.GetPitch();
                for (int x = 0; x < decoded.GetWidth(); ++x)
                    row[x * 4 + 3] = 255;
            }
        }
        if (SUCCEEDED(image->ShowImage(picture->GetBits(), picture->GetWidth(), picture->GetHeight(),
                                       picture->GetPitch(), nullptr)) &&
            picture == &decoded)
            entry->NoteLoaded();
        // The record and the decoded picture live only for this pass of the loop. SendMessageW
        // returns after the strip has handled them; a posted message would arrive with dangling
        // pointers.
        CWndImages::ItemRecord record{const_cast<Quadrel::CImage*>(picture), entry};
        if (m_hStrip != nullptr)
            SendMessageW(m_hStrip, WM_LIST_ADDITEM, 0, reinterpret_cast<LPARAM>(&record));
        // Told as an opened file is, but not once the program is closing.
        if (picture == &decoded && m_bRunning.load())
            entry->NoteDamaged(decoded.IsDamaged());
        last = image;
    }
    // Slots from here on were never looked at; closing keeps them.
    m_nNextSlot = slot;
    if (last != nullptr && m_bRunning.load()) {
        if (m_hStrip != nullptr)
            SendMessageW(m_hStrip, WM_USER + 204, static_cast<WPARAM>(m_pManager->GetCount() - 1), 0);
        if (!m_bKeepCurrent.load() && view != nullptr)
            view->SetImage(last, 1);
    }
    m_bFinished = 1;
    // S_FALSE also counts as success here and needs its matching CoUninitialize.
    if (SUCCEEDED(com))
        CoUninitialize();
}

void CRecentImages::Join()
{
    while (m_hThread != nullptr) {
        // The loader's work on the view and the strip is carried out by this
        // thread's messages: keep dispatching until it has ended.
        MSG msg;
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is put back for the outer message loop. Without the break it would be
                // fetched again endlessly.
                PostQuitMessage(static_cast<int>(msg.wParam));
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, quit ? 100 : INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            break;
    }
    if (m_hThread != nullptr) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
}

// Joins first, because the loader reads the same recents that are rewritten here. Slots it passed
// whose files have no entry in the manager drop out of the list.
void CRecentImages::Stop()
{
    m_bRunning = 0;
    Join();
    if (m_pManager == nullptr || m_pConfig == nullptr)
        return;

    // The recents the loader never reached stay, after the strip's own.
    std::vector<std::wstring> paths;
    const int count = m_pManager->GetCount();
    // Keeps the newest end of the strip: with 40 entries it starts at index 8 and fills all 32
    // places. With 3 entries and a loader stopped at slot 5, slots 5 to 31 can follow.
    for (int i = count > kRecentCount ? count - kRecentCount : 0; i < count; ++i)
        paths.emplace_back(m_pManager->GetAt(i)->GetPath());
    for (int slot = m_nNextSlot.load(); slot < kRecentCount && paths.size() < kRecentCount; ++slot) {
        const wchar_t* path = m_pConfig->m_pszRecents[slot];
        if (path != nullptr && path[0] != 0 && m_pManager->Find(path) == nullptr)
            paths.emplace_back(path);
    }
    // The paths were copied into strings beforehand, so clearing the slots cannot take them away.
    m_pConfig->ClearRecents();
    for (size_t i = 0; i < paths.size(); ++i)
        m_pConfig->SetRecent(static_cast<int>(i), paths[i].c_str());
}
