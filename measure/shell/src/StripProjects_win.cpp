/*
 * Keeps the list of pictures and videos opened from files, next to one live entry that is held
 * apart from it. Each entry owns the image element it creates and takes it out of the view before
 * deleting it; the manager finds, adds, reorders and deletes entries. A new entry is created and
 * opened first and joins the list only if that succeeds. One recursive mutex guards the list,
 * while opening and the releases in Remove and RemoveAll run outside it. The manager registers
 * itself globally on construction and withdraws on destruction.
 */
#include "measure/shell/StripProjects.h"

#include <algorithm>
#include <cwchar>

#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"

namespace {
CShellProjectManager* g_shellProjects = nullptr;
}

CShellProjectManager* GetShellProjectManager() { return g_shellProjects; }

CStripProject::CStripProject(CShellProjectManager* manager, const wchar_t* path)
    : m_pManager(manager), m_path(path != nullptr ? path : L"")
{}

// Finds m_pImage null and does nothing when Remove or RemoveAll has released the element already.
// An entry that Add drops is released here.
CStripProject::~CStripProject() { ReleaseElement(); }

void CStripProject::ReleaseElement()
{
    if (m_pImage == nullptr)
        return;
    // Order matters: close first, then take the image out of the view, then delete it, so the view
    // is not left with a pointer to a deleted image.
    Close();
    CDirectUI* view = m_pManager != nullptr ? m_pManager->GetView() : nullptr;
    if (view != nullptr)
        view->RemoveImage(m_pImage);
    delete m_pImage;
    m_pImage = nullptr;
    m_bLoaded = 0;
}

int CStripProject::Create()
{
    // The path stays: open needs it, and the entry keeps standing for its file.
    ReleaseElement();
    m_pImage = new CDTImage();
    // Without a configuration the image keeps its own defaults. The settings are applied before
    // Open runs.
    if (const CConfiguration* config = g_pConfiguration) {
        m_pImage->SetRulerUnit(config->m_nUnitRuler);
        m_pImage->SetStoredScale(config->m_dReferenceScale);
        m_pImage->SetMagnification(config->m_dMultiPower);
        m_pImage->SetRulerLength(config->m_dRulerLength);
        for (int i = 0; i < 8; ++i) {
            m_pImage->ShowCross(config->m_nCrossShow[i], i);
            m_pImage->SetCrossX(config->m_nCrossX[i], i);
            m_pImage->SetCrossY(config->m_nCrossY[i], i);
            m_pImage->SetCrossColor(config->m_nCrossColor[i], i);
            m_pImage->SetCrossRadiusX(config->m_nCrossRX[i], i);
            m_pImage->SetCrossRadiusY(config->m_nCrossRY[i], i);
        }
    }
    // A failed open leaves the new image in place; it goes with the next ReleaseElement or with
    // the entry.
    return Open();
}

int CStripProject::LoadImage()
{
    if (m_pImage == nullptr || m_path.empty())
        return 0;
    Quadrel::CImage picture;
    if (!picture.Load(m_path.c_str()) || !picture.IsValid())
        return 0;
    if (FAILED(m_pImage->ShowImage(picture.GetBits(), picture.GetWidth(), picture.GetHeight(), picture.GetPitch(),
                                   nullptr)))
        return 0;
    m_bLoaded = 1;
    NoteDamaged(picture.IsDamaged());
    return 1;
}

void CStripProject::NoteDamaged(bool damaged)
{
    if (!damaged) {
        m_bDamaged = false;
        return;
    }
    // The window is told once for a run of damaged loads; an undamaged load clears the flag and
    // arms the message again. Sending, not posting, keeps the path pointer valid while the window
    // handles it.
    if (m_bDamaged.exchange(true))
        return;
    if (HWND window = GetCameraMainWindow())
        ::SendMessageW(window, WM_STRIP_PICTURE_DAMAGED, 0, reinterpret_cast<LPARAM>(m_path.c_str()));
}

// Gives up the surface but keeps the image object and the entry, unlike ReleaseElement.
void CStripProject::ReleaseImageSurface()
{
    if (m_pImage != nullptr)
        m_pImage->ReleaseSurface();
    m_bLoaded = 0;
}

// The live entry has an empty path and is never put in m_entries, so Find, Remove and RemoveAll
// pass it by; Clear releases it.
CShellProjectManager::CShellProjectManager(CDirectUI* view) : m_pView(view), m_live(this, nullptr)
{
    g_shellProjects = this;
    SetProjectManager(this);
    SetZoomVideoSource(this);
    m_live.Create();
}

CShellProjectManager::~CShellProjectManager()
{
    // Each global is cleared only if it still names this manager, so a later one that has taken
    // over stays registered. The zoom source is withdrawn before the entries go.
    if (GetZoomVideoSource() == this)
        SetZoomVideoSource(nullptr);
    Clear();
    if (g_shellProjects == this)
        g_shellProjects = nullptr;
    if (GetProjectManager() == this)
        SetProjectManager(nullptr);
}

CStripProject* CShellProjectManager::Find(const wchar_t* path) const
{
    if (path == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const size_t length = wcslen(path);
    for (CStripProject* entry : m_entries) {
        const wchar_t* own = entry->GetPath();
        if (wcslen(own) == length && _wcsicmp(own, path) == 0)
            return entry;
    }
    return nullptr;
}

// Returns the entry already held for the path, or a new one, with created telling which. If the
// held entry is of another kind the cast gives null: AddVideo on a path open as a picture returns
// null, and created stays false.
template <class Entry>
Entry* CShellProjectManager::Add(const wchar_t* path, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (path == nullptr || path[0] == 0)
        return nullptr;
    if (CStripProject* existing = Find(path))
        return dynamic_cast<Entry*>(existing);
    // Opening a video takes a while: the list stays free meanwhile.
    auto* entry = new Entry(this, path);
    if (!entry->Create()) {
        delete entry;
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Another thread may have added the same path while this one was opening it. The first entry
    // in the list wins and the second is deleted. Find locks again here, which the recursive mutex
    // allows.
    if (CStripProject* existing = Find(path)) {
        delete entry;
        return dynamic_cast<Entry*>(existing);
    }
    m_entries.push_back(entry);
    if (created != nullptr)
        *created = true;
    return entry;
}

CStripProject* CShellProjectManager::AddImage(const wchar_t* path, bool* created)
{
    return Add<CStripProject>(path, created);
}

CProjectVideo* CShellProjectManager::AddVideo(const wchar_t* path, bool* created)
{
    return Add<CProjectVideo>(path, created);
}

CZoomVideo* CShellProjectManager::FindVideo(CDTImage* image)
{
    if (image == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (CStripProject* entry : m_entries)
        if (entry->GetImage() == image)
            if (auto* video = dynamic_cast<CProjectVideo*>(entry))
                return video->GetPlayer();
    return nullptr;
}

int CShellProjectManager::GetCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return static_cast<int>(m_entries.size());
}

CStripProject* CShellProjectManager::GetAt(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // GetCount takes the lock a second time, so the mutex must stay recursive.
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_entries[static_cast<size_t>(index)];
}

void CShellProjectManager::Remove(CProject* project)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (*it != project)
            continue;
        CStripProject* entry = *it;
        m_entries.erase(it);
        // The entry is out of the list before the lock is dropped, so no other thread can find it
        // while it is released. The erase ends the iterator, hence the return right after.
        lock.unlock();
        entry->ReleaseElement();
        delete entry;
        return;
    }
}

// Puts dragged directly before target: in A B C D, moving D onto B gives A D B C. Returns 0 and
// changes nothing if either is missing from the list or both are the same.
int CShellProjectManager::Move(CProject* target, CProject* dragged)
{
    if (target == nullptr || dragged == nullptr || target == dragged)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto from = std::find(m_entries.begin(), m_entries.end(), dragged);
    if (from == m_entries.end() || std::find(m_entries.begin(), m_entries.end(), target) == m_entries.end())
        return 0;
    CStripProject* moving = *from;
    m_entries.erase(from);
    // The target is looked up again because the erase shifted the elements behind it.
    m_entries.insert(std::find(m_entries.begin(), m_entries.end(), target), moving);
    return 1;
}

void CShellProjectManager::RemoveAll()
{
    std::vector<CStripProject*> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The swap empties the list in one step under the lock; the slower release then works on a
        // private copy.
        entries.swap(m_entries);
    }
    for (CStripProject* entry : entries) {
        entry->ReleaseElement();
        delete entry;
    }
}

void CShellProjectManager::Clear()
{
    RemoveAll();
    m_live.ReleaseElement();
}

void CShellProjectManager::OnImageDetached(CDTImage* image)
{
    if (image == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (CStripProject* entry : m_entries) {
        if (entry->GetImage() == image) {
            entry->ReleaseImageSurface();
            return;
        }
    }
}
