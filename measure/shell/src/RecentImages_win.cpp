#include "RecentImages.h"

#include <objbase.h>

#include <algorithm>
#include <cwctype>

#include "Configuration.h"

namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

bool IsVideoPath(const std::wstring& path) {
  if (path.size() < 4) return false;
  const std::wstring extension = path.substr(path.size() - 4);
  return SameNoCase(extension, L".avi") || SameNoCase(extension, L".wmv");
}

}  // namespace

std::vector<std::wstring> RebuildRecents(const std::vector<std::wstring>& strip,
                                         const std::vector<std::wstring>& unreached, size_t slots) {
  const size_t first = strip.size() > slots ? strip.size() - slots : 0;
  std::vector<std::wstring> recents(strip.begin() + static_cast<ptrdiff_t>(first), strip.end());
  for (const std::wstring& path : unreached) {
    if (recents.size() >= slots) break;
    if (path.empty() || std::find(recents.begin(), recents.end(), path) != recents.end()) continue;
    recents.push_back(path);
  }
  return recents;
}

CRecentImages::CRecentImages(CConfiguration* config, CRecentImagesSite* site) : m_pConfig(config), m_pSite(site) {}

CRecentImages::~CRecentImages() {
  // The frame stops the loader before it goes; a loader still running here
  // would work on a frame that is gone.
  EndLoader();
  if (m_hEnded != nullptr) ::CloseHandle(m_hEnded);
}

void CRecentImages::Start() {
  if (m_hEnded != nullptr || m_pConfig == nullptr || m_pSite == nullptr) return;
  m_hEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hEnded == nullptr) return;
  // Started only once its handle is kept: whoever takes it closes it.
  HANDLE thread = ::CreateThread(nullptr, 0, LoaderThread, this, CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) {
    ::SetEvent(m_hEnded);
    return;
  }
  m_hThread = thread;
  ::ResumeThread(thread);
}

DWORD WINAPI CRecentImages::LoaderThread(void* self) {
  auto* recents = static_cast<CRecentImages*>(self);
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  recents->Load();
  if (SUCCEEDED(com)) ::CoUninitialize();
  HANDLE own = ::InterlockedExchangePointer(&recents->m_hThread, nullptr);
  if (own != nullptr) ::CloseHandle(own);
  ::SetEvent(recents->m_hEnded);
  return 0;
}

void CRecentImages::Load() {
  bool made = false;
  for (int slot = 0; slot < kSlots && m_bRunning; ++slot) {
    ::InterlockedExchange(&m_nNextSlot, slot + 1);
    const wchar_t* path = m_pConfig->m_pszRecents[slot];
    if (path == nullptr || path[0] == 0 || m_pSite->HasEntry(path)) continue;
    if (m_pSite->LoadRecent(path, IsVideoPath(path))) made = true;
  }
  if (made && m_bRunning) m_pSite->FinishLoading(m_bKeepCurrent == 0);
}

void CRecentImages::EndLoader() {
  ::InterlockedExchange(&m_bRunning, 0);
  if (m_hEnded != nullptr) {
    for (;;) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          // Left for the program's own loop once the loader is done.
          ::PostQuitMessage(static_cast<int>(message.wParam));
          break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &m_hEnded, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (woke != WAIT_OBJECT_0 + 1) break;
    }
    HANDLE own = ::InterlockedExchangePointer(&m_hThread, nullptr);
    if (own != nullptr) ::CloseHandle(own);
  }
}

void CRecentImages::Stop() {
  EndLoader();
  if (m_pConfig == nullptr || m_pSite == nullptr) return;

  // Recents the loader never reached stay remembered: closing early must
  // not forget them.
  // They are read once, before the first rebuild changes the slots.
  if (!m_bUnreachedKept) {
    for (int slot = m_nNextSlot; slot < kSlots; ++slot) {
      if (m_pConfig->m_pszRecents[slot] != nullptr) m_unreached.emplace_back(m_pConfig->m_pszRecents[slot]);
    }
    m_bUnreachedKept = true;
  }
  const std::vector<std::wstring> recents = RebuildRecents(m_pSite->StripPaths(), m_unreached);
  m_pConfig->ClearRecents();
  for (size_t i = 0; i < recents.size(); ++i) m_pConfig->SetRecent(static_cast<int>(i), recents[i].c_str());
}
