// The recent images: the loader's walk over the 32 slots, and the list the
// strip leaves behind at close, also when the close cuts the loading short.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Configuration.h"
#include "RecentImages.h"

namespace {

// A strip that remembers what was loaded into it; loading one chosen path
// waits until the test lets it go on.
class FakeStrip : public CRecentImagesSite {
 public:
  FakeStrip() : release(CreateEventW(nullptr, TRUE, FALSE, nullptr)), reached(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~FakeStrip() override {
    CloseHandle(release);
    CloseHandle(reached);
  }
  bool HasEntry(const wchar_t* path) override {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(entries.begin(), entries.end(), path) != entries.end();
  }
  bool LoadRecent(const wchar_t* path, bool video) override {
    if (holdAt == path) {
      SetEvent(reached);
      WaitForSingleObject(release, 10000);
    }
    std::lock_guard<std::mutex> lock(mutex);
    loads.push_back(path);
    if (video) videos.push_back(path);
    if (std::wstring(path).find(L"missing") != std::wstring::npos) return false;
    entries.push_back(path);
    return true;
  }
  void FinishLoading(bool makeCurrent) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++finishes;
    madeCurrent = makeCurrent;
  }
  std::vector<std::wstring> StripPaths() override {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
  }
  std::mutex mutex;
  std::vector<std::wstring> entries, loads, videos;
  std::wstring holdAt;
  HANDLE release;
  HANDLE reached;
  int finishes = 0;
  bool madeCurrent = false;
};

std::vector<std::wstring> Recents(const CConfiguration& config) {
  std::vector<std::wstring> paths;
  for (const wchar_t* path : config.m_pszRecents) {
    if (path != nullptr) paths.emplace_back(path);
  }
  return paths;
}

std::wstring Numbered(const wchar_t* stem, int i) { return stem + std::to_wstring(i) + L".bmp"; }

// Waits (pumping) until the loader has run through all its slots.
void LoadAll(CRecentImages& recents, FakeStrip& strip, size_t expectedLoads) {
  recents.Start();
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> lock(strip.mutex);
      if (strip.loads.size() >= expectedLoads && strip.finishes > 0) return;
    }
    Sleep(10);
  }
  ADD_FAILURE() << "the loader did not finish";
}

}  // namespace

TEST(RecentImages, RebuildKeepsTheLastThirtyTwoOldestFirst) {
  std::vector<std::wstring> strip;
  for (int i = 0; i < 40; ++i) strip.push_back(Numbered(L"C:\\s", i));
  const auto kept = RebuildRecents(strip, {L"C:\\never.bmp"});
  ASSERT_EQ(kept.size(), 32u);
  EXPECT_EQ(kept.front(), Numbered(L"C:\\s", 8));
  EXPECT_EQ(kept.back(), Numbered(L"C:\\s", 39));
  EXPECT_EQ(RebuildRecents({L"a", L"b"}, {L"c", L"a", L"", L"d"}), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
}

TEST(RecentImages, LoaderSkipsEmptyAndRepeatedPathsAndTellsVideos) {
  CConfiguration config;
  config.SetRecent(0, L"C:\\a.bmp");
  config.SetRecent(2, L"C:\\clip.AVI");
  config.SetRecent(3, L"C:\\a.bmp");
  config.SetRecent(5, L"C:\\missing.png");
  config.SetRecent(31, L"C:\\last.wmv");
  FakeStrip strip;
  CRecentImages recents(&config, &strip);
  LoadAll(recents, strip, 4);
  recents.Stop();
  EXPECT_EQ(strip.loads,
            (std::vector<std::wstring>{L"C:\\a.bmp", L"C:\\clip.AVI", L"C:\\missing.png", L"C:\\last.wmv"}));
  EXPECT_EQ(strip.videos, (std::vector<std::wstring>{L"C:\\clip.AVI", L"C:\\last.wmv"}));
  EXPECT_EQ(strip.finishes, 1);
  EXPECT_TRUE(strip.madeCurrent);
  // The file that did not load drops out of the list.
  EXPECT_EQ(Recents(config), (std::vector<std::wstring>{L"C:\\a.bmp", L"C:\\clip.AVI", L"C:\\last.wmv"}));
}

TEST(RecentImages, PlayingCamerasKeepTheLivePicture) {
  CConfiguration config;
  config.SetRecent(0, L"C:\\a.bmp");
  FakeStrip strip;
  CRecentImages recents(&config, &strip);
  recents.m_bKeepCurrent = 1;
  LoadAll(recents, strip, 1);
  recents.Stop();
  EXPECT_EQ(strip.finishes, 1);
  EXPECT_FALSE(strip.madeCurrent);
}

TEST(RecentImages, ClosingMidLoadKeepsThePathsNotReached) {
  CConfiguration config;
  for (int i = 0; i < 10; ++i) config.SetRecent(i, Numbered(L"C:\\r", i).c_str());
  FakeStrip strip;
  strip.holdAt = Numbered(L"C:\\r", 3);
  CRecentImages recents(&config, &strip);
  recents.Start();
  ASSERT_EQ(WaitForSingleObject(strip.reached, 10000), WAIT_OBJECT_0);
  // Lets the held file finish once the stop has begun.
  std::thread releaser([&] {
    for (int i = 0; i < 1000 && recents.m_bRunning; ++i) Sleep(10);
    SetEvent(strip.release);
  });
  recents.Stop();
  releaser.join();
  EXPECT_EQ(strip.loads.size(), 4u);
  EXPECT_EQ(strip.finishes, 0);
  std::vector<std::wstring> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(Numbered(L"C:\\r", i));
  EXPECT_EQ(Recents(config), expected);
  // A second stop finds the list as the strip left it.
  recents.Stop();
  EXPECT_EQ(Recents(config), expected);
}
