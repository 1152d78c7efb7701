// A skin archive written for one test program run and opened as the
// program's skin; removed again at the end.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Qeno/QenoUI.h"
#include "measure/widgets/tests/widgets_test_util_win.h"

namespace skinfixture {

class Skin {
public:
    // `tag` keeps the archives of different tests and programs apart.
    Skin(const char* tag, const char* xml, size_t size)
    {
        char name[96];
        std::snprintf(name, sizeof(name), "%s_skin_%lu.zip", tag, GetCurrentProcessId());
        m_archive = name;
        qeno_test::WriteArchive(m_archive, {{"Skin.xml", std::string(xml, size)}});
        QenoUI* skin = QenoUI::GetInstance();
        skin->SetLanguage(1033);
        const std::wstring path(m_archive.begin(), m_archive.end());
        skin->Open(path.c_str());
    }
    ~Skin()
    {
        QenoUI::ReleaseInstance();
        std::remove(m_archive.c_str());
    }
    Skin(const char* tag, const std::string& xml) : Skin(tag, xml.data(), xml.size()) {}
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

private:
    std::string m_archive;
};

// A dialog suite: COM on the test's thread and a skin of the suite's own,
// both gone after each test.
class DialogTest : public ::testing::Test {
protected:
    void OpenSkin(const char* tag, const std::string& xml)
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        skin = std::make_unique<Skin>(tag, xml);
    }
    void TearDown() override
    {
        skin.reset();
        CoUninitialize();
    }
    std::unique_ptr<Skin> skin;
};

// The pieces of a dialog's skin description, for `using namespace
// skinfixture::xml`.
namespace xml {

// One control, in the dialog's coordinates, with the window style given or
// the class's own.
inline std::string Control(const char* name, const char* kind, int id, int x, int y, int width, int height,
                           const char* style = nullptr)
{
    std::string text = std::string("<") + name + " Class='" + kind + "' CommandID='" + std::to_string(id) + "' X='" +
                       std::to_string(x) + "' Y='" + std::to_string(y) + "' Width='" + std::to_string(width) +
                       "' Height='" + std::to_string(height) + "'";
    if (style != nullptr)
        text += std::string(" Style='") + style + "'";
    return text + "/>";
}
// A check button of 100 x 20.
inline std::string Check(const char* name, int id, int x, int y)
{
    return Control(name, "BUTTON", id, x, y, 100, 20, "WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX");
}
// An edit field 20 high.
inline std::string Edit(const char* name, int id, int x, int y, int width)
{
    return Control(name, "EDIT", id, x, y, width, 20, "WS_CHILD|WS_VISIBLE");
}
// OK and Cancel at the foot of a dialog 360 wide.
inline std::string OkCancel(int y)
{
    return Control("OK", "BUTTON", 1, 200, y, 70, 24) + Control("Cancel", "BUTTON", 2, 280, y, 70, 24);
}
// A skin of these texts and windows.
inline std::string SkinXml(const std::string& texts, const std::string& windows)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin><Text>" + texts + "</Text><Windows>" + windows +
           "</Windows></Skin>";
}

}  // namespace xml

// Opens the program's own skin, Voz.dll beside the test program.
inline void OpenProgramSkin()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring skinPath(path);
    skinPath = skinPath.substr(0, skinPath.find_last_of(L'\\') + 1) + L"Voz.dll";
    QenoUI* skin = QenoUI::GetInstance();
    skin->SetLanguage(1033);
    skin->Open(skinPath.c_str());
}

}  // namespace skinfixture
