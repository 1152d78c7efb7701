// The main frame's saving and measurement export: the current image as a
// picture file (drawn with its measurements at full resolution, or as the
// screen shows it), the document and spreadsheet texts for the report
// library, and the text or project file of the measurements.
#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTPrint.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/MainFrame.h"
#include "measure/shell/MeasureExport.h"
#include "measure/settings/MeasureExtraConfig.h"
#include "Panels/PanelMessage.h"
#include "Panels/WndImageList.h"
#include "Quadrel/Image.h"
#include "platform/outside/reportsink/Reportsink.h"
#include "measure/shell/ShellResources.h"
#include "measure/shell/SkinText.h"
#include "measure/shell/SnapshotWriter.h"
#include "measure/shell/StripProjects.h"

namespace {

// The thumbnail row's private message that scrolls it to an item.
constexpr UINT kStripScrollTo = WM_USER + 204;

void ScrollStripToEnd(CShellProjectManager* projects)
{
    CWndImageList* strip = GetImageStrip();
    if (strip == nullptr || projects == nullptr || projects->GetCount() <= 0)
        return;
    ::SendMessageW(strip->GetImages().m_hWnd, kStripScrollTo, static_cast<WPARAM>(projects->GetCount() - 1), 0);
}

const wchar_t* TextOrKey(const wchar_t* key)
{
    const wchar_t* text = ShellSkinText(key);
    return text != nullptr ? text : key;
}

bool HasPicture(const CDTImage* image) { return image != nullptr && image->GetWidth() > 0 && image->GetHeight() > 0; }

std::wstring InWorkFolder(const wchar_t* name)
{
    const wchar_t* folder = g_pConfiguration != nullptr ? g_pConfiguration->m_pszWorkDir : nullptr;
    return std::wstring(folder != nullptr ? folder : L"") + name;
}

// The project and bitmap a save renders through: named for this process, so
// that copies of the program sharing the work folder never write into each
// other's files, and removed when the save is done.
struct PrintWorkFiles {
    PrintWorkFiles()
    {
        const std::wstring stem = L"\\print-" + std::to_wstring(::GetCurrentProcessId());
        project = InWorkFolder((stem + L".prj").c_str());
        bitmap = InWorkFolder((stem + L".bmp").c_str());
    }
    ~PrintWorkFiles()
    {
        ::DeleteFileW(project.c_str());
        ::DeleteFileW(bitmap.c_str());
    }
    PrintWorkFiles(const PrintWorkFiles&) = delete;
    PrintWorkFiles& operator=(const PrintWorkFiles&) = delete;
    std::wstring project;
    std::wstring bitmap;
};

// The project file could not be written; the two callers word the hint
// differently.
void ShowProjectFailure(const wchar_t* path, const wchar_t* place)
{
    std::wstring text = L"Save project file '";
    text += path;
    text += L"' failed.\nPlease check you have right to write the ";
    text += place;
    ::MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK);
}

// The region tool's rectangle in picture pixels, limited to the picture;
// false when the region is not in use or leaves nothing of the picture.
bool SelectionCrop(CDirectUI* view, const CDTImage* image, RECT* crop)
{
    const CDTDragRectangle* region = view != nullptr ? view->GetRegion() : nullptr;
    if (region == nullptr || region->GetPointCount() != 1)
        return false;
    const RECT& rect = region->GetRect();
    const DTViewMapping mapping = image->GetMapping();
    float x0, y0, x1, y1;
    mapping.ViewToImage(static_cast<float>(std::min(rect.left, rect.right)),
                        static_cast<float>(std::min(rect.top, rect.bottom)), &x0, &y0);
    mapping.ViewToImage(static_cast<float>(std::max(rect.left, rect.right)),
                        static_cast<float>(std::max(rect.top, rect.bottom)), &x1, &y1);
    crop->left = std::max(0L, static_cast<LONG>(std::lround(x0)));
    crop->top = std::max(0L, static_cast<LONG>(std::lround(y0)));
    crop->right = std::min(static_cast<LONG>(image->GetWidth()), static_cast<LONG>(std::lround(x1)));
    crop->bottom = std::min(static_cast<LONG>(image->GetHeight()), static_cast<LONG>(std::lround(y1)));
    return crop->right > crop->left && crop->bottom > crop->top;
}

// A copy of what the exports read of the image's elements.
ExportSheet SheetOf(const CDTImage* image)
{
    ExportSheet sheet;
    sheet.scale = image->GetUnitsPerPixel();
    sheet.magnification = image->GetMagnification();
    const DTCalibration& calibration = image->GetCalibration();
    sheet.calibrated = calibration.IsCalibrated();
    sheet.scaleUnit = calibration.rulerUnit;
    for (int i = 0; i < image->GetChildCount(); ++i) {
        CDTElement* child = image->GetChild(i);
        ExportElement element;
        element.named = child->GetName() != nullptr;
        if (element.named)
            element.name = child->GetName();
        if (auto* draw = dynamic_cast<CDTDraw*>(child)) {
            element.kind = draw->GetType();
            wchar_t value[256] = {};
            draw->FormatValue(value, 256);
            // Shapes without a text operation of their own keep their label's text.
            element.value = value[0] != 0 ? value : (draw->GetValueText() != nullptr ? draw->GetValueText() : L"");
            // The points in the unit the element shows (an angle's in the unit
            // of the calibration): the picture's pixels until it is calibrated.
            int unit = draw->ShownUnit();
            if (unit == DTUnitDecimalDegree || unit == DTUnitDegreeMinSec)
                unit = sheet.calibrated ? calibration.rulerUnit : DTUnitPixel;
            element.pointUnit = DTUnitName(unit);
            for (int p = 0; p < draw->GetPointCount(); ++p) {
                ExportPoint point;
                // Selected handles are the extra midpoints, not points of the shape.
                point.hidden = draw->GetHandle(p)->IsSelected();
                draw->GetPointValue(p, &point.x, &point.y);
                // Those come in centimetres once calibrated.
                if (unit != DTUnitPixel) {
                    point.x = static_cast<float>(FromCentimetres(unit, point.x));
                    point.y = static_cast<float>(FromCentimetres(unit, point.y));
                }
                element.points.push_back(point);
            }
        }
        sheet.elements.push_back(std::move(element));
    }
    return sheet;
}

// The system save dialog, starting at the first filter. False when it was
// cancelled, or when it gave an empty name, which the user is told.
bool AskSaveName(HWND owner, LPOFNHOOKPROC hook, const wchar_t* filters, std::wstring* name, int* filter)
{
    std::vector<wchar_t> buffer(32 * 1024, L'\0');
    OPENFILENAMEW save = {};
    save.lStructSize = sizeof(save);
    save.hwndOwner = owner;
    save.lpstrFilter = filters;
    save.nFilterIndex = 1;
    save.lpstrFile = buffer.data();
    save.nMaxFile = static_cast<DWORD>(buffer.size());
    save.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK;
    save.lpfnHook = hook;
    if (!::GetSaveFileNameW(&save))
        return false;
    if (buffer[0] == 0) {
        ::MessageBoxW(owner, TextOrKey(L"eInvalidFilename"), MessageCaption(owner).c_str(), MB_OK);
        return false;
    }
    *name = buffer.data();
    *filter = static_cast<int>(save.nFilterIndex);
    return true;
}

ExportLabels Labels() { return ExportLabels{TextOrKey(L"RulerScale"), TextOrKey(L"MultiplyingPower")}; }

}  // namespace

bool CMainFrame::OnSaveCommand(UINT id)
{
    switch (id) {
    case ID_FILE_SAVE: SaveImage(); return true;
    case ID_FILE_SAVE_AS: SaveImageAs(::GetKeyState(VK_CONTROL) < 0 ? 0 : 1); return true;
    case ID_REPORT_TEXT: ExportReport(); return true;
    case ID_REPORT_WORD: ExportToWord(); return true;
    case ID_REPORT_EXCEL: ExportToExcel(); return true;
    default: return false;
    }
}

void CMainFrame::SaveImage()
{
    CDTImage* image = m_pCurrentImage;
    if (!HasPicture(image))
        return;
    // A picture entry is written back to its file; a video entry's file is
    // no picture file and is never overwritten, so it is saved under a new name.
    CStripProject* entry = nullptr;
    if (m_pProjects != nullptr) {
        for (int i = 0; i < m_pProjects->GetCount() && entry == nullptr; ++i) {
            if (m_pProjects->GetAt(i)->GetImage() == image)
                entry = m_pProjects->GetAt(i);
        }
    }
    if (entry != nullptr && !entry->IsVideo()) {
        // Drawing the measurements into a picture the user brought replaces
        // the original for good: only on the user's word. No saves a copy.
        if (!WrotePicture(entry->GetPath())) {
            const std::wstring question = ShellSkinTextWith(L"qReplacePicture", {entry->GetPath()});
            const int answer = ::MessageBoxW(m_hWnd, question.c_str(), MessageCaption(m_hWnd).c_str(),
                                             MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
            if (answer == IDNO)
                SaveImageAs(1);
            if (answer != IDYES)
                return;
        }
        SaveCurrentImage(entry->GetPath(), 1);
        return;
    }
    SaveImageAs(1);
}

namespace {
std::wstring WrittenKey(const wchar_t* path)
{
    wchar_t full[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameW(path, MAX_PATH * 2, full, nullptr);
    std::wstring key = length > 0 && length < MAX_PATH * 2 ? full : path;
    if (!key.empty())
        ::CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}
}  // namespace

void CMainFrame::NoteWrittenPicture(const wchar_t* path)
{
    if (path != nullptr && path[0] != 0)
        m_writtenPictures.insert(WrittenKey(path));
}

bool CMainFrame::WrotePicture(const wchar_t* path) const
{
    return path != nullptr && m_writtenPictures.count(WrittenKey(path)) != 0;
}

void CMainFrame::SaveImageAs(int rendered)
{
    if (!HasPicture(m_pCurrentImage)) {
        ::MessageBoxW(m_hWnd, TextOrKey(L"eEmptyImage"), MessageCaption(m_hWnd).c_str(), MB_OK);
        return;
    }
    std::wstring typed;
    int filter = 0;
    if (!AskSaveName(m_hWnd, GetFileDialogHook(),
                     L"Jpeg Files (*.jpg)\0*.jpg\0Png Files (*.png)\0*.png\0Bitmap Files (*.bmp)\0*.bmp\0", &typed,
                     &filter))
        return;
    const std::wstring name = PictureFileName(typed.c_str(), filter);
    if (!SaveCurrentImage(name.c_str(), rendered))
        return;
    AddStripFile(name.c_str(), 0);
    ScrollStripToEnd(m_pProjects);
}

int CMainFrame::SaveCurrentImage(const wchar_t* path, int rendered)
{
    CDTImage* image = m_pCurrentImage;
    if (path == nullptr || !HasPicture(image) || m_pDirectUI == nullptr)
        return 0;
    const bool gray = g_pConfiguration != nullptr && g_pConfiguration->m_nSaveAsGray != 0;
    const PrintWorkFiles work;
    const std::wstring& bitmap = work.bitmap;

    if (!rendered) {
        if (!m_pDirectUI->SaveSurfaceToFile(bitmap.c_str()))
            return 0;
        Quadrel::CImage screen;
        if (screen.Load(bitmap.c_str()) != 1 || !screen.IsValid())
            return 0;
        float left, top, right, bottom;
        const DTViewMapping mapping = image->GetMapping();
        mapping.ImageToView(0, 0, &left, &top);
        mapping.ImageToView(static_cast<float>(image->GetWidth()), static_cast<float>(image->GetHeight()), &right,
                            &bottom);
        const RECT onScreen = {std::lround(left), std::lround(top), std::lround(right), std::lround(bottom)};
        const RECT kept = ScreenCopyRect(onScreen, screen.GetWidth(), screen.GetHeight());
        return NoteWritten(path, WritePictureFile(screen, &kept, path, gray));
    }

    const std::wstring& project = work.project;
    if (!image->SaveProject(project.c_str())) {
        ShowProjectFailure(project.c_str(), L"directory");
        return 0;
    }
    RECT crop = {0, 0, 0, 0};
    const bool cropped = SelectionCrop(m_pDirectUI, image, &crop);
    int drawn = 0;
    {
        CDTPrint print;
        if (print.Create(m_pDirectUI, project.c_str(), bitmap.c_str(), 0) != nullptr) {
            if (g_pConfiguration != nullptr)
                print.GetPrintImage()->SetRulerLength(g_pConfiguration->m_dRulerLength);
            // The scale bar is drawn when the picture's ruler is being checked,
            // which is when it is shown.
            CDTRuler* printed = print.GetPrintImage()->GetRuler();
            const CDTRuler* shown = image->GetRuler();
            if (printed != nullptr && shown != nullptr)
                printed->SetVisible(shown->IsVisible());
            drawn = print.Render(cropped ? &crop : nullptr);
        }
        print.DestroyWindow();
    }
    if (!drawn)
        return 0;
    Quadrel::CImage picture;
    if (picture.Load(bitmap.c_str()) != 1 || !picture.IsValid())
        return 0;
    return NoteWritten(path, WritePictureFile(picture, cropped ? &crop : nullptr, path, gray));
}

int CMainFrame::NoteWritten(const wchar_t* path, int written)
{
    if (written != 0)
        NoteWrittenPicture(path);
    return written;
}

void CMainFrame::ExportToWord()
{
    CDTImage* image = m_pCurrentImage;
    if (!HasPicture(image) || g_pConfiguration == nullptr)
        return;
    ExportThroughReportsink(ReportTarget::Word, BuildWordText(SheetOf(image), Labels()));
}

void CMainFrame::ExportToExcel()
{
    CDTImage* image = m_pCurrentImage;
    if (!HasPicture(image) || g_pConfiguration == nullptr)
        return;
    ExportThroughReportsink(ReportTarget::Excel, BuildExcelText(SheetOf(image), Labels()));
}

// The picture goes into the picture folder under a name of the time, which
// the user did not choose: the user is told where it went, and what the
// report library made. A document the system opened with its program is
// in front of the user already; one it could not open, the user is told
// where to find; one the library could not write, why.
void CMainFrame::ExportThroughReportsink(ReportTarget target, const std::wstring& text)
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::wstring written;
    ReportOutcome outcome;
    const bool handed = ExportToReportsink(
        m_reportLibrary.c_str(), target, g_pConfiguration->m_pszImageDir, now, text,
        [this, &written](const std::wstring& picture) {
            if (SaveCurrentImage(picture.c_str(), 1) == 0)
                return false;
            written = picture;
            return true;
        },
        &outcome);
    if (written.empty())
        return;
    std::wstring message;
    bool fine = handed;
    if (!handed) {
        message = ShellSkinTextWith(L"eReportMissing", {written.c_str()});
    } else if (!outcome.known) {
        message = ShellSkinTextWith(L"ReportWritten", {written.c_str()});
    } else if (outcome.state == REPORTSINK_OUTCOME_OPENED) {
        return;
    } else if (outcome.state == REPORTSINK_OUTCOME_SAVED) {
        message = ShellSkinTextWith(L"ReportSaved", {outcome.document.c_str(), written.c_str()});
    } else {
        fine = false;
        const std::wstring reason = SystemErrorText(outcome.error);
        message = ShellSkinTextWith(L"eReportFailed", {outcome.document.c_str(), reason.c_str(), written.c_str()});
    }
    ::MessageBoxW(m_hWnd, message.c_str(), MessageCaption(m_hWnd).c_str(),
                  MB_OK | (fine ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void CMainFrame::ExportReport()
{
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr)
        return;
    std::wstring typed;
    int filter = 0;
    if (!AskSaveName(m_hWnd, GetFileDialogHook(), L"Text Files (*.txt)\0*.txt\0Project Files (*.prj)\0*.prj\0", &typed,
                     &filter))
        return;
    const std::wstring name = ReportFileName(typed.c_str(), filter);
    if (filter == 2) {
        if (!image->SaveProject(name.c_str()))
            ShowProjectFailure(name.c_str(), L"folder");
        return;
    }
    std::vector<ExportExtra> extras;
    if (g_pMeasureExtra != nullptr) {
        for (const auto& pair : g_pMeasureExtra->m_Pairs) {
            if (pair.m_pszName == nullptr || pair.m_pszName[0] == 0)
                continue;
            extras.push_back({pair.m_pszName, pair.m_pszValue != nullptr ? pair.m_pszValue : L""});
        }
    }
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // A file that cannot be created is not reported.
    WriteReportTextFile(name.c_str(), BuildReportText(SheetOf(image), Labels(), ReportDateTime(now), extras));
}
