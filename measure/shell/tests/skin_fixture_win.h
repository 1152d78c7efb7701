// A skin archive written for one test program run and opened as the
// program's skin; removed again at the end.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Qeno/QenoUI.h"
#include "widgets_test_util_win.h"

namespace skinfixture {

class Skin {
 public:
  // `tag` keeps the archives of different tests and programs apart.
  Skin(const char* tag, const char* xml, size_t size) {
    char name[96];
    std::snprintf(name, sizeof(name), "%s_skin_%lu.zip", tag, GetCurrentProcessId());
    m_archive = name;
    qeno_test::WriteArchive(m_archive, {{"Skin.xml", std::string(xml, size)}});
    QenoUI* skin = QenoUI::GetInstance();
    skin->SetLanguage(1033);
    const std::wstring path(m_archive.begin(), m_archive.end());
    skin->Open(path.c_str());
  }
  ~Skin() {
    QenoUI::ReleaseInstance();
    std::remove(m_archive.c_str());
  }
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

 private:
  std::string m_archive;
};

// Opens the program's own skin, Voz.dll beside the test program.
inline void OpenProgramSkin() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring skinPath(path);
  skinPath = skinPath.substr(0, skinPath.find_last_of(L'\\') + 1) + L"Voz.dll";
  QenoUI* skin = QenoUI::GetInstance();
  skin->SetLanguage(1033);
  skin->Open(skinPath.c_str());
}

}  // namespace skinfixture
