// Shared pieces of the widget library's tests: COM and GDI+ for a suite,
// small skin archives written by the test, XML nodes from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <atlbase.h>
#include <msxml2.h>

#include "Qeno/Qeno.h"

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

// A skin archive of one "Skin.xml" with the given sections.
std::string SkinXml(const std::string& body);

}  // namespace qeno_test
