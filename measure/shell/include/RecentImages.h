#pragma once
// Fills the image strip again with the pictures and videos it held when the
// program last closed, on a worker thread so that the window is usable at
// once, and turns the strip back into the recent list at close.
#include <windows.h>

#include <string>
#include <vector>

class CConfiguration;

// What the loader asks of the frame. The frame carries the work on the
// drawing surface and the strip out on its own thread, through their
// window messages, so the calls may wait for it.
class CRecentImagesSite {
 public:
  virtual ~CRecentImagesSite() = default;
  // Whether the strip already has an entry for the path.
  virtual bool HasEntry(const wchar_t* path) = 0;
  // Makes the strip entry, its element and its thumbnail; true when an
  // element was made (a missing or undecodable file makes none).
  virtual bool LoadRecent(const wchar_t* path, bool video) = 0;
  // After at least one element was made: scroll the strip to its last
  // item and, when makeCurrent, show the last element made.
  virtual void FinishLoading(bool makeCurrent) = 0;
  // The paths of the strip's entries, oldest first.
  virtual std::vector<std::wstring> StripPaths() = 0;
};

class CRecentImages {
 public:
  static constexpr int kSlots = 32;

  CRecentImages(CConfiguration* config, CRecentImagesSite* site);
  virtual ~CRecentImages();
  CRecentImages(const CRecentImages&) = delete;
  CRecentImages& operator=(const CRecentImages&) = delete;

  void Start();
  // Ends the loader after the file it is working on, dispatching this
  // thread's messages meanwhile, then rebuilds the recent list.
  void Stop();

  // Set when the cameras started playing: the live picture stays in view.
  volatile LONG m_bKeepCurrent = 0;
  volatile LONG m_bRunning = 1;

 private:
  static DWORD WINAPI LoaderThread(void* self);
  void Load();
  void EndLoader();

  CConfiguration* m_pConfig;
  CRecentImagesSite* m_pSite;
  HANDLE m_hThread = nullptr;
  // Set by the loader as the last thing it does.
  HANDLE m_hEnded = nullptr;
  // The first slot the loader has not begun; slots from here on were not
  // reached when the program closed early.
  volatile LONG m_nNextSlot = 0;
  std::vector<std::wstring> m_unreached;
  bool m_bUnreachedKept = false;
};

// The recent list the strip leaves behind: its last entries, oldest first,
// followed by the recent paths the loader had not reached (unless the strip
// holds them), as many as the slots take.
std::vector<std::wstring> RebuildRecents(const std::vector<std::wstring>& strip,
                                         const std::vector<std::wstring>& unreached,
                                         size_t slots = CRecentImages::kSlots);
