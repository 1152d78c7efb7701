/*
 * Hosts the drawing surface and fills it with the user's settings. OnInit first runs Configure,
 * which copies skin texts and configuration values into m_surface and hands the surface to the
 * panel frame, and then creates the surface's window. Later OnSize stretches that window over the
 * panel and gives the frame the current image again.
 */
#include "Panels/WndRender.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTElementKinds.h"
#include "measure/elements/DTImage.h"
#include "Panels/BodyMath.h"
#include "Qeno/QenoUI.h"

using namespace Panels;

namespace {

const wchar_t* SkinText(const wchar_t* name)
{
    // Returns null when there is no skin or no such element, so callers test the result. Asking
    // for the Text kind is what justifies the static_cast.
    QenoUI* skin = QenoUI::GetInstance();
    QenoUiElementText* text =
        skin != nullptr ? static_cast<QenoUiElementText*>(skin->FindElement(name, QenoElementKind::Text)) : nullptr;
    return text != nullptr ? text->GetText() : nullptr;
}

}  // namespace

CWndRender::~CWndRender() { ReleaseResources(); }

void CWndRender::Configure()
{
    // The window does not exist yet, so every setter stores a default for
    // new elements.
    m_surface.SetCursor(::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kCursorId)));

    for (int i = 0; i < DTElementKindCount; ++i) {
        const DTElementKind& row = DTElementKinds[i];
        // A row without a prefix name is skipped. A name the skin does not know leaves the
        // surface's present prefix for that kind alone.
        if (row.prefix == nullptr)
            continue;
        if (const wchar_t* prefix = SkinText(row.prefix))
            m_surface.SetElementNamePrefix(row.kind, prefix);
    }

    CPanelFrame* frame = GetPanelFrame();
    m_surface.SetObserver(m_observer);
    // The main frame's window is the top of this panel's window chain.
    m_surface.SetOwnerWindow(frame != nullptr && m_hWnd != nullptr ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr);

    // Without a configuration the surface keeps the values it already has.
    if (const CConfiguration* config = g_pConfiguration) {
        // The surface keeps no ruler unit of its own; the ruler element
        // takes UnitRuler from the configuration.
        m_surface.m_nLengthUnit = config->m_nUnitLength;
        m_surface.m_nDistanceUnit = config->m_nUnitDistance;
        m_surface.m_nAngleUnit = config->m_nUnitAngle;
        m_surface.m_nPointUnit = config->m_nUnitPoint;
        m_surface.m_nCurveUnit = config->m_nUnitCurve;
        m_surface.m_nCircleUnit = config->m_nUnitCircle;
        m_surface.m_nEllipseUnit = config->m_nUnitEllipse;
        m_surface.m_nRectangleUnit = config->m_nUnitRectangle;
        m_surface.m_nAreaUnit = config->m_nUnitArea;

        m_surface.SetFont(config->m_nTextWeight, config->m_pszFont);
        // The null second argument means no particular element: the value becomes the default. The
        // settings panels pass a selected element there instead.
        m_surface.SetColor(config->m_nMeasureColor, nullptr);
        m_surface.SetPenWeight(config->m_nPenWeight, nullptr);
        m_surface.SetTextColor(config->m_nTextColor, nullptr);
        m_surface.m_clrRuler = config->m_nRulerColor;
        m_surface.m_clrRulerText = config->m_nRulerTextColor;
        m_surface.m_nRulerTextSize = config->m_nRulerWeight;
        m_surface.m_nRulerPenWeight = config->m_nRulerPenWeight;
        m_surface.SetLineCap(config->m_nLineCap, nullptr);
        m_surface.SetSolid(config->m_nSolid, nullptr);
        m_surface.SetShowResult(config->m_nShowMeasureResult, nullptr);

        m_surface.SetBackgroundColor(config->m_nBackgroundColor);
        m_surface.ShowGrid(config->m_nGridShow);
        m_surface.SetGridWeight(config->m_nGridWeight);
        m_surface.SetGridColor(config->m_nGridColor);
    }
    if (const wchar_t* text = SkinText(L"TextInput"))
        m_surface.SetToolText(text);

    // From here on other panels can get the surface through the frame. It is configured by now but
    // has no window until OnInit calls Create.
    if (frame != nullptr)
        frame->SetDirectUI(&m_surface);
}

LRESULT CWndRender::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    Configure();
    // Must come after Configure, whose setters count on the window not existing yet.
    m_surface.Create(nullptr, m_hWnd);
    return 0;
}

LRESULT CWndRender::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int width = LOWORD(lParam), height = HIWORD(lParam);
    // A size message can arrive before OnInit has created the surface window; there is nothing to
    // move then.
    if (!RenderTakesSize(width, height) || m_surface.GetWindow() == nullptr)
        return 0;
    ::MoveWindow(m_surface.GetWindow(), 0, 0, width, height, TRUE);
    if (CPanelFrame* frame = GetPanelFrame())
        frame->SetZoomImage(m_surface.GetImage());
    return 0;
}
