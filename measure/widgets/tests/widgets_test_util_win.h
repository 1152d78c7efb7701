// Shared pieces of the widget library's tests: COM and GDI+ for a suite,
// small skin archives written by the test, XML nodes from text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <atlbase.h>
#include <msxml2.h>

#include "Qeno/Qeno.h"
#include "Qeno/QenoWindow.h"

namespace qeno_test {

struct Entry {
    std::string name;
    std::string data;
    // Stored without compression, so that a test can damage its bytes.
    bool stored = false;
};

// Writes a ZIP archive into the test's working folder; returns its path.
std::wstring WriteArchive(const std::string& fileName, const std::vector<Entry>& entries);
// An archive whose one entry claims an uncompressed size it does not have.
std::wstring WriteArchiveWithDeclaredSize(const std::string& fileName, const std::string& entry, unsigned long size);
// Flips one byte of the first occurrence of the marker in the file.
void DamageFile(const std::wstring& path, const std::string& marker);

std::wstring ProjectSkinPath();
// The named pictures ("Pictures/<name>.png") of the project's skin, as
// entries of a test's own skin.
std::vector<Entry> ProjectPictures(std::initializer_list<const char*> names);

// The document element of an XML text.
QenoXmlNode ParseNode(const wchar_t* xml);

// COM and GDI+ started around every test of a suite, the skin released
// after each.
class WidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;
    // Loads a skin of these entries into the process-wide skin object.
    void LoadSkin(const std::string& fileName, const std::vector<Entry>& entries, uint32_t language = 1033);
    // The project's own skin (the build's Voz.dll), in English.
    static void OpenProjectSkin();
    // A hidden top window of width x height for the test's windows; closed
    // after the test, or earlier by CloseTop.
    void OpenTop(int width, int height);
    void CloseTop();
    HWND m_top = nullptr;
};

// A popup parent of the test's own window class, whose procedure records
// what the controls tell it, with a skinned host window in it made from the
// skin's "Host" description; the controls a test makes under it.
class HostedControlsTest : public WidgetTest {
protected:
    // Loads a skin of the project's pictures and the XML, then opens the
    // parent and the host.
    void OpenHost(const std::string& archive, std::vector<Entry> pictures, const std::string& skinXml,
                  WNDPROC parentProc, const wchar_t* parentClass);
    // Closes the host and the parent; the controls made go with the fixture.
    void TearDown() override;
    template <class T>
    T* Make(const wchar_t* name, std::unique_ptr<T> control = std::make_unique<T>())
    {
        // Created under the test's parent, so that their notifications reach it.
        EXPECT_NE(control->Create(&m_host, m_frame, nullptr, name), nullptr) << name;
        T* raw = control.get();
        m_made.push_back(std::move(control));
        return raw;
    }
    // The client area as painted (print-client into a memory bitmap), as
    // 0x00RRGGBB values row by row.
    static std::vector<uint32_t> Paint(HWND window, int& width, int& height);
    // The owner-drawn button drawn as its parent would have it drawn, in a
    // given state, as 0x00RRGGBB values row by row.
    static std::vector<uint32_t> DrawButton(HWND button, UINT state, int& width, int& height);

    HWND m_frame = nullptr;
    QenoWindow m_host;
    std::vector<std::unique_ptr<QenoWindowBase>> m_made;
};

// A skin archive of one "Skin.xml" with the given sections.
std::string SkinXml(const std::string& body);

}  // namespace qeno_test
