// The image's eight cross-hair markers: their commands, setters and getters.
#include "measure/elements/DTImage.h"

#include "measure/elements/DirectUI.h"

HRESULT CDTImage::OnCrossCommand(int code, int index, intptr_t value)
{
    if (code == DTImgShowCrossText) {
        // The text switch applies to the whole set, so the index is ignored and is not checked.
        for (CDTCross& cross : m_cross)
            cross.m_bShowText = static_cast<int>(value);
        Changed();
        return 0;
    }
    // Panels send the index as it comes from their own controls; a wrong
    // one must never reach past the eight markers.
    if (!DTCrossIndexValid(index))
        return E_INVALIDARG;
    CDTCross& cross = m_cross[index];
    switch (code) {
    case DTImgShowCross: cross.m_bShow = static_cast<int>(value); break;
    case DTImgSetCrossX: cross.SetX(static_cast<uint32_t>(value)); break;
    case DTImgSetCrossY: cross.SetY(static_cast<uint32_t>(value)); break;
    case DTImgSetCrossColor: cross.SetColor(static_cast<uint32_t>(value)); break;
    case DTImgSetCrossRadiusX: cross.m_nRadiusX = static_cast<int>(value); break;
    case DTImgSetCrossRadiusY: cross.m_nRadiusY = static_cast<int>(value); break;
    // An unknown code changes nothing, so it leaves without a redraw.
    default: return 0;
    }
    Changed();
    return 0;
}

// With a window the command travels through the view and comes back by way of OnCommand; without
// one it is applied at once, so markers can be set up before a window exists.
LRESULT CDTImage::CrossCommand(int code, int index, intptr_t value)
{
    if (m_pView && m_pView->GetWindow())
        return m_pView->SendCommand(this, code, index, value);
    return OnCrossCommand(code, index, value);
}

LRESULT CDTImage::ShowCross(int show, int index) { return CrossCommand(DTImgShowCross, index, show); }

// The cast keeps a negative position from being sign-extended in a 64-bit value: -1 travels as
// 4294967295 and is stored with the same 32 bits.
LRESULT CDTImage::SetCrossX(int x, int index) { return CrossCommand(DTImgSetCrossX, index, static_cast<uint32_t>(x)); }

LRESULT CDTImage::SetCrossY(int y, int index) { return CrossCommand(DTImgSetCrossY, index, static_cast<uint32_t>(y)); }

LRESULT CDTImage::SetCrossColor(uint32_t color, int index) { return CrossCommand(DTImgSetCrossColor, index, color); }

LRESULT CDTImage::SetCrossRadiusX(int size, int index) { return CrossCommand(DTImgSetCrossRadiusX, index, size); }

LRESULT CDTImage::SetCrossRadiusY(int size, int index) { return CrossCommand(DTImgSetCrossRadiusY, index, size); }

LRESULT CDTImage::ShowCrossText(int show) { return CrossCommand(DTImgShowCrossText, 0, show); }

// The pointer leads into the image's own array, so it must not be deleted or outlive the image.
// The getters below build on it and answer 0 for a wrong index, which cannot be told from a hidden
// marker or a position of 0.
const CDTCross* CDTImage::GetCross(int index) const { return DTCrossIndexValid(index) ? &m_cross[index] : nullptr; }

int CDTImage::IsCrossShown(int index) const
{
    const CDTCross* cross = GetCross(index);
    return cross ? cross->m_bShow : 0;
}

uint32_t CDTImage::GetCrossX(int index) const
{
    const CDTCross* cross = GetCross(index);
    return cross ? cross->GetX() : 0;
}

uint32_t CDTImage::GetCrossY(int index) const
{
    const CDTCross* cross = GetCross(index);
    return cross ? cross->GetY() : 0;
}

uint32_t CDTImage::GetCrossColor(int index) const
{
    const CDTCross* cross = GetCross(index);
    return cross ? cross->GetColor() : 0;
}

int CDTImage::GetCrossRadiusX(int index) const
{
    const CDTCross* cross = GetCross(index);
    return cross ? cross->m_nRadiusX : 0;
}

int CDTImage::GetCrossRadiusY(int index) const
{
    const CDTCross* cross = GetCross(index);
    return cross ? cross->m_nRadiusY : 0;
}

void CDTImage::RefreshCrossFonts()
{
    for (CDTCross& cross : m_cross)
        cross.RefreshFont();
}

// Called from Draw after the grid. The markers are drawn in index order, so a later one covers an
// earlier one where they overlap.
void CDTImage::DrawCrosses()
{
    for (CDTCross& cross : m_cross)
        cross.Draw();
}
