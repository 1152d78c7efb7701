// The extra-values dialog driven through its controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "measure/settings/Configuration.h"
#include "measure/shell/DlgMeasureExtra.h"
#include "shell_test_util_win.h"

namespace measure_extra_dialog_test {

using namespace shelltest;

namespace {

// Every test starts with a shown dialog over three named pairs. The second has a name but no
// value, and the later pairs stay unnamed, which is what the visibility checks rely on.
class MeasureExtraDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A key left from an earlier run would make the cancel test's KeyExists check fail.
        DeleteTree(LENSMARK_EXTRA_KEY);
        extra_.m_Pairs[0].SetName(L"Batch");
        extra_.m_Pairs[0].SetValue(L"7");
        extra_.m_Pairs[1].SetName(L"Operator");
        extra_.m_Pairs[2].SetName(L"Lens");
        extra_.m_Pairs[2].SetValue(L"old");
        dialog_.Create(nullptr);
        ASSERT_NE(dialog_.m_hWnd, nullptr);
    }
    void TearDown() override
    {
        // OK or Cancel may already have closed the window, so it is destroyed here only if it
        // still exists.
        if (IsWindow(dialog_.m_hWnd))
            dialog_.DestroyWindow();
    }
    std::wstring Text(int id) const
    {
        wchar_t text[300] = {};
        GetDlgItemTextW(dialog_.m_hWnd, id, text, 300);
        return text;
    }
    // Reads the control's own style bit, because IsWindowVisible also demands that the parent
    // windows be visible.
    bool Shown(int id) const { return (GetWindowLongW(dialog_.GetDlgItem(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    // SendMessageW returns after the dialog has handled the click, so results can be checked on
    // the next line.
    void Press(int id) { SendMessageW(dialog_.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CMeasureExtraConfig extra_;
    // Holds a pointer to extra_, so extra_ has to stay declared before it: built first, destroyed
    // last.
    CDlgMeasureExtra dialog_{&extra_};
};

}  // namespace

TEST_F(MeasureExtraDialog, ShowsNamedRowsOnly)
{
    EXPECT_EQ(Text(IDC_EXTRA_NAME0), L"Batch");
    EXPECT_EQ(Text(IDC_EXTRA_VALUE0), L"7");
    EXPECT_EQ(Text(IDC_EXTRA_NAME1), L"Operator");
    EXPECT_EQ(Text(IDC_EXTRA_VALUE1), L"");
    EXPECT_TRUE(Shown(IDC_EXTRA_NAME2));
    EXPECT_FALSE(Shown(IDC_EXTRA_NAME3));
    EXPECT_FALSE(Shown(IDC_EXTRA_VALUE7));
}

TEST_F(MeasureExtraDialog, OkStoresTypedValues)
{
    // A cleared field ends as a null pointer with no registry value, and 300 typed characters come
    // back as 255.
    SetDlgItemTextW(dialog_.m_hWnd, IDC_EXTRA_VALUE0, L"");
    SetDlgItemTextW(dialog_.m_hWnd, IDC_EXTRA_VALUE1, std::wstring(300, L'a').c_str());
    SetDlgItemTextW(dialog_.m_hWnd, IDC_EXTRA_VALUE2, L"new");
    Press(IDOK);
    EXPECT_EQ(extra_.m_Pairs[0].m_pszValue, nullptr);
    ASSERT_NE(extra_.m_Pairs[1].m_pszValue, nullptr);
    EXPECT_EQ(std::wstring(extra_.m_Pairs[1].m_pszValue), std::wstring(255, L'a'));
    std::wstring value;
    EXPECT_FALSE(ReadString(LENSMARK_EXTRA_KEY, L"Batch", &value));
    ASSERT_TRUE(ReadString(LENSMARK_EXTRA_KEY, L"Lens", &value));
    EXPECT_EQ(value, L"new");
}

TEST_F(MeasureExtraDialog, CancelChangesNothing)
{
    SetDlgItemTextW(dialog_.m_hWnd, IDC_EXTRA_VALUE0, L"changed");
    Press(IDCANCEL);
    EXPECT_STREQ(extra_.m_Pairs[0].m_pszValue, L"7");
    EXPECT_FALSE(KeyExists(LENSMARK_EXTRA_KEY));
}

}  // namespace measure_extra_dialog_test
