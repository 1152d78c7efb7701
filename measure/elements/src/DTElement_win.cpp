/*
 * Forms the tree of screen elements and passes drawing, device loss and teardown down to the
 * children. Attach stores the view, image and bounds and then joins the parent, whose AddChild
 * runs InitDevice and so needs those fields already set. A parent owns its listed children, but
 * frees them in DestroyTree and not in its destructor. Visibility and locking are sent through the
 * view as commands 0 and 1, the codes OnCommand handles.
 */
#include "measure/elements/DTElement.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DirectUI.h"

#include <algorithm>
#include <cwchar>

CDTElement::CDTElement()
    : m_pView(nullptr), m_pImage(nullptr), m_pLabel(nullptr), m_pDevice(nullptr),
      m_pszName(nullptr), m_rcBounds{0, 0, 0, 0}, m_fDepth(0.0f), m_bActive(0), m_bHover(0), m_bVisible(1),
      m_bRemove(0), m_bLocked(0)
{}

CDTElement::~CDTElement()
{
    // Children are not deleted here: whoever removes an element runs
    // DestroyTree first.
    delete[] m_pszName;
}

HRESULT CDTElement::Attach(CDirectUI* view, CDTImage* image, const wchar_t* name, const RECT* rect)
{
    m_pView = view;
    m_pImage = image;
    if (rect)
        m_rcBounds = *rect;
    if (name)
        SetName(name);
    if (image)
        return image->AddChild(this);
    // Without a parent image the element itself must be a CDTImage, as the cast is not checked.
    return view ? view->AddImage(static_cast<CDTImage*>(this)) : E_INVALIDARG;
}

HRESULT CDTElement::SetRect(int x, int y, int width, int height)
{
    m_rcBounds = RECT{x, y, x + width, y + height};
    return OnSize(width, height);
}

HRESULT CDTElement::DrawTree()
{
    // Hiding an element hides its whole subtree.
    if (!m_bVisible)
        return 0;
    HRESULT hr = Draw();
    // Child 0 goes last so that it lies on top of the others.
    for (size_t i = 1; i < m_children.size(); ++i)
        m_children[i]->DrawTree();
    if (!m_children.empty())
        m_children[0]->DrawTree();
    return hr;
}

HRESULT CDTElement::OnCommand(int code, int value, void*, int*)
{
    if (code == 0)
        m_bVisible = value;
    else if (code == 1)
        m_bLocked = value;
    return 0;
}

HRESULT CDTElement::OnMouseEnter(int, POINT*)
{
    m_bHover = 1;
    return 0;
}

HRESULT CDTElement::OnMouseLeave(int, POINT*)
{
    m_bHover = 0;
    return 0;
}

void CDTElement::SetName(const wchar_t* name)
{
    // Passing the element's own name buffer is a no-op; otherwise the copy is made before the old
    // name is freed.
    if (!name || name == m_pszName)
        return;
    const size_t n = std::wcslen(name);
    wchar_t* copy = new wchar_t[n + 1];
    std::wmemcpy(copy, name, n + 1);
    delete[] m_pszName;
    m_pszName = copy;
}

HRESULT CDTElement::InitDevice()
{
    m_pDevice = m_pView ? m_pView->GetDevice() : nullptr;
    HRESULT hr = Resize(m_rcBounds.right - m_rcBounds.left, m_rcBounds.bottom - m_rcBounds.top);
    // A failed resize destroys the children and device objects, but not the element itself.
    if (FAILED(hr)) {
        DestroyTree();
        return hr;
    }
    return CreateDeviceObjects();
}

HRESULT CDTElement::AddChild(CDTElement* child)
{
    HRESULT hr = child->InitDevice();
    // A child that fails to initialise is not listed, so DestroyTree will not delete it and it
    // stays with the caller.
    if (SUCCEEDED(hr)) {
        m_children.push_back(child);
        if (m_pView)
            m_pView->Redraw();
    }
    return hr;
}

// Returns 0 when the child was unlisted and 1 when it was not found. The child is not deleted, so
// the caller has to see to that.
int CDTElement::RemoveChild(CDTElement* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return 1;
    m_children.erase(it);
    return 0;
}

void CDTElement::DestroyTree()
{
    for (CDTElement* child : m_children) {
        // Each child clears its own subtree before it is deleted, since its destructor would leave
        // the grandchildren behind.
        child->DestroyTree();
        delete child;
    }
    m_children.clear();
    ReleaseDeviceObjects();
}

HRESULT CDTElement::Resize(int width, int height)
{
    m_rcBounds.right = m_rcBounds.left + width;
    m_rcBounds.bottom = m_rcBounds.top + height;
    return OnSize(width, height);
}

void CDTElement::InvalidateTree()
{
    for (CDTElement* child : m_children)
        child->InvalidateTree();
    InvalidateDeviceObjects();
}

void CDTElement::RestoreTree()
{
    for (CDTElement* child : m_children)
        child->RestoreTree();
    RestoreDeviceObjects();
}

void CDTElement::SetVisible(int visible)
{
    if (!m_pView)
        return;
    m_pView->SendCommand(this, 0, visible, 0);
    m_pView->Redraw();
}

void CDTElement::SetLocked(int locked)
{
    if (!m_pView)
        return;
    m_pView->SendCommand(this, 1, locked, 0);
    m_pView->Redraw();
}

bool CDTElement::HitTestLabel(const POINT* pt) const { return m_pLabel && m_pLabel->HitTest(pt); }
