// The main frame's side of the image strip: the program's entries, the
// recent images loaded after start-up, the snapshot files the cameras ask
// for, and the files opened or dropped on the window.
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <cmath>
#include <cwchar>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/DlgBayer.h"
#include "measure/shell/ImageFiles.h"
#include "measure/shell/MainFrame.h"
#include "measure/shell/RecordingDialogs.h"
#include "measure/shell/SkinText.h"
#include "Panels/PanelMessage.h"
#include "Panels/WndImageList.h"
#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "measure/shell/RecentImages.h"
#include "measure/shell/DlgSlide.h"
#include "measure/shell/SlideShow.h"
#include "measure/shell/SnapshotWriter.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"

namespace {

// The thumbnail row's private message that scrolls it to an item.
constexpr UINT kStripScrollTo = WM_USER + 204;

HWND StripRow()
{
    CWndImageList* strip = GetImageStrip();
    return strip != nullptr ? strip->GetImages().m_hWnd : nullptr;
}

void ScrollStripToEnd(CShellProjectManager* projects)
{
    HWND row = StripRow();
    if (row != nullptr && projects->GetCount() > 0)
        ::SendMessageW(row, kStripScrollTo, static_cast<WPARAM>(projects->GetCount() - 1), 0);
}

// A new entry's element: named by its file, sized by the picture, holding
// it, with a thumbnail in the strip.
void FillEntry(CShellProjectManager* projects, CStripProject* entry, const Quadrel::CImage& picture)
{
    CDTImage* image = entry->GetImage();
    if (image == nullptr)
        return;
    RECT bounds = {0, 0, picture.GetWidth(), picture.GetHeight()};
    if (CDirectUI* view = projects->GetView())
        image->Attach(view, nullptr, entry->GetPath(), &bounds);
    else
        image->SetName(entry->GetPath());
    if (g_pConfiguration != nullptr)
        image->ShowCrossText(g_pConfiguration->m_nCrossText);
    if (SUCCEEDED(
            image->ShowImage(picture.GetBits(), picture.GetWidth(), picture.GetHeight(), picture.GetPitch(), nullptr)))
        entry->NoteLoaded();
    if (CWndImageList* strip = GetImageStrip())
        strip->AddImage(const_cast<Quadrel::CImage*>(&picture), entry);
}

// The show's way into the drawing surface. The surface and its elements
// carry the worker's calls over to the surface's own thread themselves.
class CFrameSlideView : public CSlideShowView {
public:
    CFrameSlideView(CDirectUI* view, int width, int height) : m_pView(view), m_nWidth(width), m_nHeight(height) {}
    ~CFrameSlideView() override { RemoveDisplay(); }

    bool CreateDisplay() override
    {
        if (m_pView == nullptr)
            return false;
        if (m_pDisplay == nullptr) {
            m_pDisplay = new CDTImage();
            RECT bounds = {0, 0, m_nWidth, m_nHeight};
            m_pDisplay->Attach(m_pView, nullptr, nullptr, &bounds);
        }
        return true;
    }
    // A damaged slide is noted on the view's first information line while it
    // is shown, the way a playing video shows its rate; a box would stop the
    // show until someone answers it.
    void ShowDisplay(const uint8_t* pixels, int width, int height, int pitch, bool damaged) override
    {
        if (m_pDisplay == nullptr)
            return;
        const wchar_t* note = nullptr;
        if (damaged) {
            if (!m_bNoting)
                m_pDisplay->ShowInfoLine(0);
            m_bNoting = true;
            note = ShellSkinText(L"eDamagedSlide");
            if (note == nullptr)
                note = L"eDamagedSlide";
        } else if (m_bNoting) {
            note = L"";
        }
        m_pDisplay->ShowImage(pixels, width, height, pitch, note);
        if (!damaged && m_bNoting) {
            m_pDisplay->HideInfoLine(0);
            m_bNoting = false;
        }
    }
    void MakeDisplayCurrent() override
    {
        if (m_pDisplay != nullptr)
            m_pView->SetImage(m_pDisplay, 1);
    }
    void RemoveDisplay() override
    {
        if (m_pDisplay == nullptr)
            return;
        if (m_bNoting)
            m_pDisplay->HideInfoLine(0);
        m_bNoting = false;
        m_pView->RemoveImage(m_pDisplay);
        delete m_pDisplay;
        m_pDisplay = nullptr;
    }
    void SetCurrentImage(CDTImage* image) override
    {
        if (m_pView != nullptr && image != nullptr)
            m_pView->SetImage(image, 1);
    }
    // The files of the strip's pictures and the first frames of its videos,
    // for those whose surface is gone, and the pictures that came from
    // damaged files.
    void SetSlideFiles(std::map<CDTImage*, std::wstring> files, std::map<CDTImage*, const Quadrel::CImage*> frames,
                       std::set<CDTImage*> damaged)
    {
        m_files = std::move(files);
        m_frames = std::move(frames);
        m_damaged = std::move(damaged);
    }

    bool LockSlide(CDTImage* image, const uint8_t** pixels, int* width, int* height, int* pitch, bool* damaged) override
    {
        if (image == nullptr)
            return false;
        D3DLOCKED_RECT locked;
        if (image->LockSurface(&locked)) {
            *damaged = m_damaged.count(image) != 0;
            *pixels = static_cast<const uint8_t*>(locked.pBits);
            *width = image->GetWidth();
            *height = image->GetHeight();
            *pitch = locked.Pitch;
            return true;
        }
        // A strip picture out of view has given its surface back; the show
        // takes it from its file or its video's first frame, as the strip
        // does when it comes into view.
        const auto frame = m_frames.find(image);
        if (frame != m_frames.end()) {
            *damaged = false;
            *pixels = frame->second->GetBits();
            *width = frame->second->GetWidth();
            *height = frame->second->GetHeight();
            *pitch = frame->second->GetPitch();
            return true;
        }
        const auto file = m_files.find(image);
        if (file == m_files.end())
            return false;
        auto picture = std::make_unique<Quadrel::CImage>();
        if (!picture->Load(file->second.c_str()) || !picture->IsValid())
            return false;
        m_pDecoded = std::move(picture);
        *damaged = m_pDecoded->IsDamaged();
        *pixels = m_pDecoded->GetBits();
        *width = m_pDecoded->GetWidth();
        *height = m_pDecoded->GetHeight();
        *pitch = m_pDecoded->GetPitch();
        return true;
    }
    void UnlockSlide(CDTImage* image) override
    {
        if (m_pDecoded != nullptr)
            m_pDecoded.reset();
        else
            image->UnlockSurface();
    }

    CDTImage* Display() const { return m_pDisplay; }

private:
    CDirectUI* m_pView;
    int m_nWidth;
    int m_nHeight;
    CDTImage* m_pDisplay = nullptr;
    std::map<CDTImage*, std::wstring> m_files;
    std::map<CDTImage*, const Quadrel::CImage*> m_frames;
    std::set<CDTImage*> m_damaged;
    std::unique_ptr<Quadrel::CImage> m_pDecoded;
    // Whether the information line is ours, noting a damaged slide.
    bool m_bNoting = false;
};

// The user opened a picture larger than the program holds, and is told its
// size beside the limit: otherwise it would just not appear.
void TellTooLarge(HWND owner, const wchar_t* path, const Quadrel::CImage& refused)
{
    auto megapixels = [](double pixels, bool down) {
        wchar_t text[32];
        const double tenths = pixels / 1e5;
        std::swprintf(text, 32, L"%.1f", (down ? std::floor(tenths) : std::round(tenths)) / 10);
        return std::wstring(text);
    };
    const std::wstring values[] = {
        std::to_wstring(refused.m_nRefusedWidth) + L" \u00D7 " + std::to_wstring(refused.m_nRefusedHeight),
        megapixels(static_cast<double>(refused.m_nRefusedWidth) * static_cast<double>(refused.m_nRefusedHeight), false),
        // The limit is never shown larger than it is.
        megapixels(
            static_cast<double>(refused.m_nRefusedLimit > 0 ? refused.m_nRefusedLimit : Quadrel::MaxDecodePixels()),
            true)};
    std::wstring message = ShellSkinTextWith(L"eLargeImage", {values[0].c_str(), values[1].c_str(), values[2].c_str()});
    message += L"\n";
    message += path;
    ::MessageBoxW(owner, message.c_str(), MessageCaption(owner).c_str(), MB_OK | MB_ICONWARNING);
}

// A picture from a damaged file is shown as far as it could be read; the
// user is told, so that it is not taken for the whole picture.
void TellDamaged(HWND owner, const wchar_t* path)
{
    const wchar_t* text = ShellSkinText(L"eDamagedImage");
    const std::wstring message = std::wstring(text != nullptr ? text : L"eDamagedImage") + L"\n" + path;
    ::MessageBoxW(owner, message.c_str(), MessageCaption(owner).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

void CMainFrame::CreateMedia()
{
    if (m_pProjects == nullptr)
        m_pProjects = new CShellProjectManager(m_pDirectUI);
    SetStripFrame(this);
    SetCameraMainWindow(m_hWnd);
    if (m_pRecents == nullptr) {
        m_pRecents = new CRecentImages(m_pProjects, g_pConfiguration, StripRow());
        // Cameras that play from the start keep the live picture in view.
        m_pRecents->SetKeepCurrent(FactoryState() == CameraFactoryPlaying ? 1 : 0);
    }
}

LRESULT CMainFrame::OnFrameCreated(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_pRecents != nullptr)
        m_pRecents->Start();
    return 0;
}

void CMainFrame::StopRecents()
{
    if (m_pRecents != nullptr)
        m_pRecents->Stop();
}

void CMainFrame::ReleaseMedia()
{
    StopSlideShow();
    // The loader may still be adding entries: it ends before they go.
    delete m_pRecents;
    m_pRecents = nullptr;
    if (GetStripFrame() == this)
        SetStripFrame(nullptr);
    if (m_hWnd != nullptr && GetCameraMainWindow() == m_hWnd)
        SetCameraMainWindow(nullptr);
    // The entries' elements leave the drawing surface while it still exists.
    delete m_pProjects;
    m_pProjects = nullptr;
}

int CMainFrame::AddStripFile(const wchar_t* path, int refresh, bool opened)
{
    if (m_pProjects == nullptr || path == nullptr || path[0] == 0)
        return 0;
    CStripProject* entry = m_pProjects->Find(path);
    int result = 0;
    switch (ClassifyImageFile(path)) {
    case ImageFileKind::Video: {
        // Only the call that made the entry gives it its place in the view
        // and its thumbnail: while the new video waits for its first frame,
        // the same file may come again (opened, dropped, a recording that
        // arrives) and be made by that call.
        bool created = false;
        CProjectVideo* video = m_pProjects->AddVideo(path, &created);
        if (video == nullptr)
            return 0;
        entry = video;
        if (created && video->HasFirstFrame())
            FillEntry(m_pProjects, video, video->GetFirstFrame());
        result = 1;
        break;
    }
    case ImageFileKind::Raw:
        if (entry == nullptr) {
            CDlgBayer dialog(path);
            dialog.DoModal(m_hWnd);
            if (dialog.m_pPicture == nullptr)
                return 0;
            bool created = false;
            entry = m_pProjects->AddImage(path, &created);
            if (entry == nullptr)
                return 0;
            if (created)
                FillEntry(m_pProjects, entry, *dialog.m_pPicture);
            result = 1;
        }
        break;
    case ImageFileKind::Picture:
        if (entry != nullptr) {
            if (refresh == 1) {
                Quadrel::CImage picture;
                if (picture.Load(path) && picture.IsValid() && entry->GetImage() != nullptr) {
                    entry->GetImage()->ShowImage(picture.GetBits(), picture.GetWidth(), picture.GetHeight(),
                                                 picture.GetPitch(), nullptr);
                    entry->NoteDamaged(picture.IsDamaged());
                }
                result = 1;
            }
        } else {
            Quadrel::CImage picture;
            if (picture.Load(path) && picture.IsValid()) {
                bool created = false;
                entry = m_pProjects->AddImage(path, &created);
                if (entry == nullptr)
                    return 0;
                if (created) {
                    FillEntry(m_pProjects, entry, picture);
                    // A project file's picture comes with its measurements.
                    if (IsProjectFile(path) && entry->GetImage() != nullptr)
                        entry->GetImage()->OpenProject(path);
                    entry->NoteDamaged(picture.IsDamaged());
                }
                result = 1;
            } else if (picture.IsTooLarge()) {
                TellTooLarge(m_hWnd, path, picture);
            }
        }
        break;
    }
    if (entry == nullptr)
        return result;
    // Playing cameras keep the live picture in view, unless the user asked
    // for this file: the frames go on into the live picture meanwhile.
    if (!opened && FactoryState() == CameraFactoryPlaying)
        return result;
    if (!entry->IsImageLoaded())
        entry->LoadImage();
    if (m_pDirectUI != nullptr && entry->GetImage() != nullptr)
        m_pDirectUI->SetImage(entry->GetImage(), 1);
    return result;
}

LRESULT CMainFrame::OnStripPictureDamaged(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (const auto* path = reinterpret_cast<const wchar_t*>(lParam))
        TellDamaged(m_hWnd, path);
    return 0;
}

LRESULT CMainFrame::OnCameraSnapshot(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const auto* record = reinterpret_cast<const CameraSnapshotRecord*>(lParam);
    if (record == nullptr || record->camera == nullptr || record->pixels == nullptr || g_pConfiguration == nullptr)
        return 0;
    CVelCamera* camera = record->camera;
    SnapshotSource source;
    source.name = camera->m_pszName;
    source.number = camera->m_nNumber;
    source.width = camera->m_nWidth;
    source.height = camera->m_nHeight;
    // The save flag, not the display one, says how the frame is written.
    source.bottomUp = camera->m_bBottomUpSave;
    source.pixels = static_cast<uint8_t*>(record->pixels);
    SnapshotSettings settings;
    settings.imageDir = g_pConfiguration->m_pszImageDir;
    settings.imageFormat = g_pConfiguration->m_nImageFormat;
    settings.gray = g_pConfiguration->m_nSaveAsGray != 0;
    settings.singleton = g_pConfiguration->m_nSingletonTrig != 0;
    RECT region = {0, 0, 0, 0};
    const bool cropped = ComputeCaptureRegion(camera, &region) != 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const SnapshotFile file = WriteSnapshot(source, cropped ? &region : nullptr, settings, now);
    if (file.path.empty())
        return 0;
    NoteWrittenPicture(file.path.c_str());
    if (file.refresh) {
        AddStripFile(file.path.c_str(), 1);
    } else {
        AddStripFile(file.path.c_str(), 0);
        if (m_pProjects != nullptr)
            ScrollStripToEnd(m_pProjects);
    }
    return 0;
}

// ---- finished recordings ----

bool CMainFrame::AskRecordingPath(const wchar_t* proposedName, std::wstring* chosen)
{
    wchar_t name[MAX_PATH] = {};
    if (proposedName != nullptr)
        std::wcsncpy(name, proposedName, MAX_PATH - 1);
    HWND owner = ::GetActiveWindow();
    OPENFILENAMEW save = {};
    save.lStructSize = sizeof(save);
    save.hwndOwner = owner != nullptr ? owner : m_hWnd;
    save.lpstrFilter = L"avi Files (*.avi)\0*.avi\0";
    save.nFilterIndex = 1;
    save.lpstrFile = name;
    save.nMaxFile = MAX_PATH;
    // It opens where the recordings go, not in whatever folder is current.
    if (g_pConfiguration != nullptr && g_pConfiguration->m_pszVideoDir != nullptr)
        save.lpstrInitialDir = g_pConfiguration->m_pszVideoDir;
    save.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    save.lpfnHook = GetFileDialogHook();
    if (!GetSaveFileNameW(&save) || name[0] == 0)
        return false;
    *chosen = name;
    return true;
}

// A recording that could not go where the user chose stays where it was
// recorded: the user is told both places.
// A recordings folder taken away since start-up is made again; where it
// cannot be, the user reads where the recordings go instead.
void CMainFrame::KeepRecordingFolder()
{
    if (g_pConfiguration == nullptr || g_pConfiguration->m_pszVideoDir == nullptr)
        return;
    const std::wstring wanted = g_pConfiguration->m_pszVideoDir;
    if (g_pConfiguration->KeepVideoDir() || g_pConfiguration->m_pszVideoDir == nullptr ||
        wanted == g_pConfiguration->m_pszVideoDir)
        return;
    ShowStatusNote(ShellSkinTextWith(L"eRecordingFolder", {wanted.c_str(), g_pConfiguration->m_pszVideoDir}).c_str());
}

bool CMainFrame::MoveRecording(const wchar_t* from, const wchar_t* to)
{
    if (MoveRecordingWithProgress(from, to))
        return true;
    const std::wstring message = ShellSkinTextWith(L"eRecordingNotMoved", {to, from});
    ::MessageBoxW(m_hWnd, message.c_str(), MessageCaption(m_hWnd).c_str(), MB_OK | MB_ICONWARNING);
    return false;
}

bool CMainFrame::BurnRecording(CConvertor* recorder) { return BurnRecordingWithProgress(recorder) == IDOK; }

void CMainFrame::ShowInFolder(const wchar_t* path) { ShowFileInFolder(path); }

void CMainFrame::AddToImageStrip(const wchar_t* path)
{
    if (AddStripFile(path, 0) != 0 && m_pProjects != nullptr)
        ScrollStripToEnd(m_pProjects);
}

LRESULT CMainFrame::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, &path[0], length + 1);
        path.resize(length);
        if (IsDroppableFile(path))
            AddStripFile(path.c_str(), 0, true);
    }
    DragFinish(drop);
    return 0;
}

void CMainFrame::OnFileOpen()
{
    // Room for a long multiple selection: the folder and every name.
    std::vector<wchar_t> buffer(64 * 1024, L'\0');
    OPENFILENAMEW open = {};
    open.lStructSize = sizeof(open);
    open.hwndOwner = m_hWnd;
    open.lpstrFilter = L"Media Files\0*.bmp;*.jpg;*.avi;*.wmv;\0Image Files\0*.bmp;*.jpg;\0Video Files\0*.avi;*.wmv\0"
                       L"Raw Files\0*.raw\0";
    open.nFilterIndex = 1;
    open.lpstrFile = buffer.data();
    open.nMaxFile = static_cast<DWORD>(buffer.size());
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK;
    open.lpfnHook = GetFileDialogHook();
    if (!GetOpenFileNameW(&open))
        return;
    for (const std::wstring& path : SplitOpenDialogFiles(buffer.data()))
        AddStripFile(path.c_str(), 0, true);
}

void CMainFrame::StopSlideShow()
{
    if (m_pSlideShow != nullptr)
        m_pSlideShow->Stop();
    delete m_pSlideShow;
    m_pSlideShow = nullptr;
    delete m_pSlideView;
    m_pSlideView = nullptr;
}

void CMainFrame::BurnSlideShow(int burn)
{
    OnStop();
    StopSlideShow();
    CDlgSlide dialog;
    HWND owner = ::GetActiveWindow();
    if (dialog.DoModal(owner != nullptr ? owner : m_hWnd) != IDOK)
        return;
    const SlideOptions& options = dialog.m_options;

    std::wstring video;
    if (burn) {
        wchar_t name[MAX_PATH] = {};
        OPENFILENAMEW save = {};
        save.lStructSize = sizeof(save);
        save.hwndOwner = m_hWnd;
        save.lpstrFilter = L"avi Files (*.avi)\0*.avi;\0";
        save.nFilterIndex = 1;
        save.lpstrFile = name;
        save.nMaxFile = MAX_PATH;
        save.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK;
        save.lpfnHook = GetFileDialogHook();
        // No file: the show is played instead.
        if (GetSaveFileNameW(&save) && name[0] != 0)
            video = SlideVideoName(name);
        else
            burn = 0;
    }

    const int width = static_cast<int>(options.width);
    const int height = static_cast<int>(options.height);
    auto* view = new CFrameSlideView(m_pDirectUI, width, height);
    m_pSlideView = view;
    m_pSlideShow = new CSlideShow(view);
    const wchar_t* programDir = g_pConfiguration != nullptr ? g_pConfiguration->m_pszProgramDir : nullptr;
    if (!m_pSlideShow->LoadTransitions(programDir)) {
        StopSlideShow();
        return;
    }
    m_pSlideShow->SetPhotoDuration(static_cast<int>(options.duration));
    m_pSlideShow->SetTransitionDuration(static_cast<int>(options.transition));
    m_pSlideShow->SetRate(static_cast<int>(options.fps));

    std::vector<CDTImage*> strip;
    std::map<CDTImage*, std::wstring> files;
    std::map<CDTImage*, const Quadrel::CImage*> frames;
    std::set<CDTImage*> damaged;
    if (m_pProjects != nullptr) {
        for (int i = 0; i < m_pProjects->GetCount(); ++i) {
            CStripProject* entry = m_pProjects->GetAt(i);
            strip.push_back(entry->GetImage());
            auto* video = dynamic_cast<CProjectVideo*>(entry);
            if (video != nullptr && video->HasFirstFrame() && entry->GetImage() != nullptr)
                frames[entry->GetImage()] = &video->GetFirstFrame();
            else if (!entry->IsVideo() && entry->GetImage() != nullptr && entry->GetPath() != nullptr)
                files[entry->GetImage()] = entry->GetPath();
            if (entry->IsDamaged() && entry->GetImage() != nullptr)
                damaged.insert(entry->GetImage());
        }
    }
    view->SetSlideFiles(std::move(files), std::move(frames), std::move(damaged));
    CDTImage* current = m_pDirectUI != nullptr ? m_pDirectUI->GetImage() : nullptr;
    const SlidePlan plan = PlanSlides(strip, current, m_pLiveImage.get());
    if (plan.first == nullptr || plan.first->GetWidth() <= 0 || plan.first->GetHeight() <= 0) {
        StopSlideShow();
        return;
    }
    for (const auto& slide : plan.slides)
        m_pSlideShow->AddSlide(slide.first, slide.second);
    m_pSlideShow->SetSize(width, height);
    CConvertor* recorder = nullptr;
    if (burn && g_pConfiguration != nullptr)
        recorder = CreateSlideRecorder(video.c_str(), width, height, g_pConfiguration->m_nMovieQuality,
                                       g_pConfiguration->m_nMovieFormat);
    m_pSlideShow->Start(recorder);
    m_pSlideShow->Begin(plan.first);
}
