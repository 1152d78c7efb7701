// The image element's project files: the picture and its elements saved,
// opened and appended. The bytes are DTProjectFile's; here they meet the
// elements.
#include "measure/elements/DTImage.h"

#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTClipart.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTElementKinds.h"
#include "measure/elements/DTFigure.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DTPoints.h"
#include "measure/elements/DTProjectFile.h"
#include "DTReplaceFile_win.h"
#include "measure/elements/DTText.h"
#include "measure/elements/DirectUI.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The part after the picture is small; anything beyond this is not a
// project this program wrote.
const uint64_t MaxBodyBytes = 256u << 20;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

std::u16string ToU16(const wchar_t* s)
{
    std::u16string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char16_t>(*s));
    return out;
}

std::wstring FromU16(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

DTProjectString StringOf(const wchar_t* s)
{
    DTProjectString out;
    out.present = s != nullptr;
    out.text = ToU16(s);
    return out;
}

// Paths from a project file may come from another machine: only files on
// this machine's own drives are opened.
bool IsLocalFile(const DTProjectString& path)
{
    if (!path.present || !DTIsDriveLetterPath(path.text))
        return false;
    const wchar_t root[4] = {static_cast<wchar_t>(path.text[0]), L':', L'\\', 0};
    switch (GetDriveTypeW(root)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK: return true;
    default: return false;
    }
}

const wchar_t* FontFileName(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c; ++c) {
        if (*c == L'\\' || *c == L'/')
            name = c + 1;
    }
    return name;
}

bool FontFileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The font of an element read from a project: stored by its file name, it
// is looked for beside the view's font (the program's font folder). Older
// projects stored a whole path: one on a drive of this machine that is
// still there is taken; any other is looked for by its name the same way.
// Without the file the view's font stands in.
std::wstring ProjectFont(const DTProjectString& stored, const std::wstring& viewFont)
{
    if (!stored.present || stored.text.empty())
        return viewFont;
    const std::wstring path = FromU16(stored.text);
    if (IsLocalFile(stored) && FontFileExists(path))
        return path;
    const std::wstring name = FontFileName(path.c_str());
    if (name.empty() || name == L"." || name == L"..")
        return viewFont;
    const wchar_t* viewName = FontFileName(viewFont.c_str());
    if (_wcsicmp(viewName, name.c_str()) == 0)
        return viewFont;
    const std::wstring folder = viewFont.substr(0, static_cast<size_t>(viewName - viewFont.c_str()));
    if (folder.empty())
        return viewFont;
    const std::wstring beside = folder + name;
    return FontFileExists(beside) ? beside : viewFont;
}

bool ReadAll(HANDLE file, uint8_t* data, uint64_t size)
{
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(file, data, chunk, &got, nullptr) || got != chunk)
            return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}

// Reads the headers, passes over the pixel rows without reading them, and
// parses the rest. Nothing of the image changes here.
bool ReadProjectFile(const wchar_t* path, DTProject& project)
{
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    LARGE_INTEGER size;
    uint8_t headers[DTBitmapHeadersSize];
    uint64_t pixelBytes = 0;
    if (GetFileSizeEx(file, &size) && size.QuadPart >= static_cast<LONGLONG>(DTBitmapHeadersSize) &&
        ReadAll(file, headers, DTBitmapHeadersSize) &&
        DTReadBitmapHeaders(headers, DTBitmapHeadersSize, &project.width, &project.height, &pixelBytes)) {
        const uint64_t left = static_cast<uint64_t>(size.QuadPart) - DTBitmapHeadersSize;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(DTBitmapHeadersSize + pixelBytes);
        if (pixelBytes <= left && left - pixelBytes <= MaxBodyBytes &&
            SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) {
            std::vector<uint8_t> body(static_cast<size_t>(left - pixelBytes));
            ok = ReadAll(file, body.data(), body.size()) && DTReadProjectBody(body.data(), body.size(), project);
        }
    }
    CloseHandle(file);
    return ok;
}

CDTDraw* MakeElement(int kind)
{
    const DTElementKind* row = DTFindElementKind(kind);
    return row && row->make ? row->make() : nullptr;
}

}  // namespace

int CDTImage::SaveProject(const wchar_t* path)
{
    if (!m_pView)
        return 0;
    return static_cast<int>(m_pView->SendCommand(this, DTImgSaveProject, 0, reinterpret_cast<intptr_t>(path)));
}

int CDTImage::OpenProject(const wchar_t* path)
{
    if (!m_pView)
        return 0;
    return static_cast<int>(m_pView->SendCommand(this, DTImgOpenProject, 0, reinterpret_cast<intptr_t>(path)));
}

int CDTImage::LoadProjectAppend(const wchar_t* path)
{
    if (!m_pView)
        return 0;
    return static_cast<int>(m_pView->SendCommand(this, DTImgLoadProjectAppend, 0, reinterpret_cast<intptr_t>(path)));
}

DTProject CDTImage::ElementRecords(int width) const
{
    DTProject project;
    project.width = width;
    project.scale = m_cal.scale;
    project.magnification = m_cal.magnification;
    for (CDTElement* child : m_children) {
        const CDTDraw* shape = dynamic_cast<const CDTDraw*>(child);
        if (!shape)
            continue;
        DTProjectElement e;
        e.kind = shape->GetType();
        e.unit = shape->GetUnit();
        e.name = ToU16(shape->GetName());
        e.fill = shape->GetSolid();
        e.lineCap = shape->GetLineCap();
        e.penWeight = DTStoreScaled(shape->GetPenWeight(), width);
        e.color = shape->GetColor();
        e.textSize = DTStoreScaled(shape->GetTextSize(), width);
        e.textColor = shape->GetTextColor();
        if (const CDTLabel* label = shape->GetLabelPosition()) {
            // Rounded to the nearest, also left of and above the picture.
            e.labelX = static_cast<int32_t>(std::lround(label->m_fAnchorX));
            e.labelY = static_cast<int32_t>(std::lround(label->m_fAnchorY));
        }
        for (const DTPoint& p : shape->GetPoints())
            e.points.push_back(DTProjectPoint{p.x, p.y});
        // The font by its file name: a project opened on another machine or
        // from another folder finds it in the program's font folder.
        e.font = StringOf(shape->GetFont() ? FontFileName(shape->GetFont()) : nullptr);
        if (const CDTClipart* clip = dynamic_cast<const CDTClipart*>(shape)) {
            // Every point slot of a clip-art holds its centre.
            for (DTProjectPoint& p : e.points)
                p = DTProjectPoint{clip->GetCentre().x, clip->GetCentre().y};
            e.file = StringOf(clip->GetFile());
            e.scaleX = clip->GetScaleX();
            e.scaleY = clip->GetScaleY();
        }
        if (const CDTText* text = dynamic_cast<const CDTText*>(shape))
            e.text = StringOf(text->GetText());
        project.elements.push_back(e);
    }
    return project;
}

int CDTImage::WriteProject(const wchar_t* path)
{
    if (!path || !m_pSurface || m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    D3DSURFACE_DESC desc;
    if (FAILED(m_pSurface->GetDesc(&desc)) || (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8))
        return 0;
    DTProject project = ElementRecords(m_nWidth);
    project.height = m_nHeight;
    D3DLOCKED_RECT lr;
    if (FAILED(m_pSurface->LockRect(&lr, nullptr, D3DLOCK_READONLY)))
        return 0;
    std::vector<uint8_t> bytes;
    const bool built = DTWriteProject(project, static_cast<const uint8_t*>(lr.pBits), lr.Pitch, bytes);
    m_pSurface->UnlockRect();
    return built && DTReplaceFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}

int CDTImage::ReadProject(const wchar_t* path, bool append)
{
    // The whole file is read and checked before anything changes, so that a
    // file that cannot be read leaves the open project as it was.
    DTProject project;
    if (!path || !ReadProjectFile(path, project))
        return 0;
    if (!append)
        RemoveElements();
    // The ruler's length is kept in centimetres: carried over unchanged
    // into the project's calibration it would stand for another number of
    // pixels. It comes back as long as it was saved, or, without a ruler in
    // the file, as many pixels long as it is now.
    const double rulerPixels =
        m_pRuler && m_pRuler->GetPoints().size() >= 2
            ? std::hypot(static_cast<double>(m_pRuler->GetPoints()[1].x) - m_pRuler->GetPoints()[0].x,
                         static_cast<double>(m_pRuler->GetPoints()[1].y) - m_pRuler->GetPoints()[0].y)
            : 0.0;
    // The file keeps the scale alone: a project of the default one
    // centimetre per pixel reads as not calibrated.
    m_cal.TakeStoredScale(project.scale);
    m_cal.magnification = project.magnification;
    if (m_pRuler && rulerPixels > 0)
        m_pRuler->TakeLength(static_cast<float>(m_cal.Display(rulerPixels, DTUnitCentimetre)));
    AddRecords(project, append ? RecordsInto::Append : RecordsInto::Open);
    if (m_pRuler)
        m_pRuler->Recompute();
    if (!append)
        Changed();
    return 1;
}

void CDTImage::RemoveElements()
{
    SetCurrentElement(nullptr);
    for (size_t i = 0; i < m_children.size();) {
        CDTElement* child = m_children[i];
        if (child == m_pRuler) {
            ++i;
            continue;
        }
        if (m_pView)
            m_pView->ForgetElement(child);
        child->DestroyTree();
        delete child;
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CDTImage::AddRecords(const DTProject& project, RecordsInto mode)
{
    CDirectUIMeasureObserver* observer = m_pView ? m_pView->GetObserver() : nullptr;
    const std::wstring viewFont = m_pView ? m_pView->GetFontFile() : std::wstring();
    for (const DTProjectElement& e : project.elements) {
        const int pen = DTRestoreScaled(e.penWeight, project.width, DTPenWeightMin, DTPenWeightMax);
        const int size = DTRestoreScaled(e.textSize, project.width, DTTextSizeMin, DTTextSizeMax);
        const std::wstring font = ProjectFont(e.font, viewFont);
        CDTDraw* shape = nullptr;
        if (e.kind == 0) {
            // Undo restores the ruler from its own state.
            if (mode == RecordsInto::Restore)
                continue;
            if (m_pRuler && e.points.size() >= 2) {
                const double saved = std::hypot(static_cast<double>(e.points[1].x) - e.points[0].x,
                                                static_cast<double>(e.points[1].y) - e.points[0].y);
                if (saved > 0)
                    m_pRuler->TakeLength(static_cast<float>(m_cal.Display(saved, DTUnitCentimetre)));
            }
            // The calibration ruler keeps its own settings when a project is
            // opened; the print renderer takes them over.
            if (mode != RecordsInto::Append || !m_pRuler)
                continue;
            shape = m_pRuler;
        } else {
            shape = MakeElement(e.kind);
            if (!shape)
                continue;
            // A clip-art whose picture is not on this machine is left out.
            if (e.kind == lensmark::kToolCodeClipart && !IsLocalFile(e.file)) {
                delete shape;
                continue;
            }
            shape->m_nType = e.kind;
        }
        shape->SetSolid(e.fill);
        shape->SetColor(e.color);
        shape->SetPenWeight(pen);
        shape->SetLineCap(e.lineCap);
        shape->SetTextSize(size);
        shape->SetTextColor(e.textColor);
        shape->SetFont(font.empty() ? nullptr : font.c_str());
        if (shape == m_pRuler) {
            m_pRuler->SetUnit(e.unit);
            for (size_t i = 0; i < e.points.size(); ++i)
                m_pRuler->SetImagePoint(static_cast<int>(i), e.points[i].x, e.points[i].y);
            m_pRuler->CreateHandles();
            continue;
        }
        const std::wstring name = FromU16(e.name);
        shape->SetName(name.c_str());
        if (CDTClipart* clip = dynamic_cast<CDTClipart*>(shape)) {
            clip->SetFile(FromU16(e.file.text).c_str());
            clip->SetScaleX(e.scaleX);
            clip->SetScaleY(e.scaleY);
        }
        if (CDTText* text = dynamic_cast<CDTText*>(shape))
            text->CopyText(e.text.present ? FromU16(e.text.text).c_str() : nullptr);
        for (const DTProjectPoint& p : e.points)
            shape->AddPoint(p.x, p.y);
        shape->TakeImage(m_pView, this);
        shape->CreateHandles();
        const RECT empty{0, 0, 0, 0};
        if (FAILED(shape->Attach(m_pView, this, nullptr, &empty))) {
            delete shape;
            continue;
        }
        // Restored shapes are finished: their unit is the saved one and the
        // first drag moves a point instead of completing a construction.
        shape->SetUnit(e.unit);
        shape->SetComplete();
        if (CDTLabel* label = shape->GetLabelPosition()) {
            label->m_fAnchorX = static_cast<float>(e.labelX);
            label->m_fAnchorY = static_cast<float>(e.labelY);
            label->Reposition();
        }
        if (mode != RecordsInto::Append && observer)
            observer->OnElementAdded(shape);
    }
}

void CDTImage::CaptureEditState(DTEditState* state) const
{
    // Stored as for a picture 1024 pixels wide, pen weights and text sizes
    // come back exactly as they were.
    state->elements.clear();
    DTWriteProjectBody(ElementRecords(1024), state->elements);
    state->calibration = m_cal;
    state->ruler.clear();
    state->rulerLength = 0;
    if (m_pRuler) {
        for (const DTPoint& p : m_pRuler->GetPoints()) {
            state->ruler.push_back(p.x);
            state->ruler.push_back(p.y);
        }
        state->rulerLength = m_pRuler->GetLength();
    }
}

bool CDTImage::RestoreEditState(const DTEditState& state)
{
    DTProject project;
    if (!DTReadProjectBody(state.elements.data(), state.elements.size(), project))
        return false;
    project.width = 1024;
    RemoveElements();
    m_cal = state.calibration;
    if (m_pRuler) {
        for (size_t i = 0; i + 1 < state.ruler.size(); i += 2)
            m_pRuler->SetImagePoint(static_cast<int>(i / 2), state.ruler[i], state.ruler[i + 1]);
        m_pRuler->TakeLength(state.rulerLength);
        m_pRuler->CreateHandles();
    }
    AddRecords(project, RecordsInto::Restore);
    RecomputeAll();
    return true;
}
