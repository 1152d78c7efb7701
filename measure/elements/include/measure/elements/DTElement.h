// DT...: the measuring view and its elements (CDTImage, CDTDraw and every measurement element).
// Base of everything drawn on the measuring view: the image element and
// every measurement shape. Elements form a tree; a parent owns its children.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <vector>

class CDirectUI;
class CDTImage;
class CDTLabel;

// Draw is the one method a derived class must supply; the device, size and input hooks defined
// here return 0, which is S_OK, so a shape overrides just those it needs.
class CDTElement {
public:
    CDTElement();
    // Virtual because children are held as CDTElement pointers, and deleting a derived element
    // through one needs its own destructor to run.
    virtual ~CDTElement();
    // A copy would hold the same child pointers, giving two parents to one set of children.
    CDTElement(const CDTElement&) = delete;
    CDTElement& operator=(const CDTElement&) = delete;

    virtual HRESULT Attach(CDirectUI* view, CDTImage* image, const wchar_t* name, const RECT* rect);
    virtual HRESULT SetRect(int x, int y, int width, int height);
    virtual HRESULT DrawTree();
    virtual HRESULT Draw() = 0;
    virtual HRESULT CreateDeviceObjects() { return 0; }
    virtual HRESULT ReleaseDeviceObjects() { return 0; }
    virtual HRESULT InvalidateDeviceObjects() { return 0; }
    virtual HRESULT RestoreDeviceObjects() { return 0; }
    virtual HRESULT OnSize(int, int) { return 0; }
    virtual HRESULT OnCommand(int code, int value, void* argument, int* handled);
    virtual HRESULT OnLButtonDown(int, POINT*) { return 0; }
    virtual HRESULT OnLButtonUp(int, POINT*) { return 0; }
    virtual HRESULT OnMouseMove(int, POINT*) { return 0; }
    virtual HRESULT OnMouseEnter(int, POINT*);
    virtual HRESULT OnMouseLeave(int, POINT*);
    virtual HRESULT Reserved1(int, int) { return 0; }
    virtual HRESULT Reserved2(int, int) { return 0; }
    virtual HRESULT OnChar(int, int) { return 0; }
    // The base versions just set the flag IsActive reads, so an override must call them or set
    // m_bActive itself.
    virtual void Deactivate() { m_bActive = 0; }
    virtual void Activate() { m_bActive = 1; }
    virtual HRESULT Reserved3(int) { return 0; }

    void SetName(const wchar_t* name);
    const wchar_t* GetName() const { return m_pszName; }
    HRESULT InitDevice();
    HRESULT AddChild(CDTElement* child);
    int RemoveChild(CDTElement* child);
    void DestroyTree();
    HRESULT Resize(int width, int height);
    void InvalidateTree();
    void RestoreTree();
    void SetVisible(int visible);
    void SetLocked(int locked);

    int GetRemoveFlag() const { return m_bRemove; }
    // Records the flag and nothing more: the element stays in its parent's list until it is taken
    // out.
    void SetRemoveFlag(int flag) { m_bRemove = flag; }
    CDTLabel* GetLabelPosition() const { return m_pLabel; }
    // Whether the point is on this element's result label.
    bool HitTestLabel(const POINT* pt) const;
    int IsLocked() const { return m_bLocked; }
    int IsVisible() const { return m_bVisible; }
    int IsActive() const { return m_bActive; }
    int IsHover() const { return m_bHover; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // With three children, 0 to 2 give a child while -1 and 3 give null. The sign is tested before
    // the cast, which would turn -1 into a huge index.
    CDTElement* GetChild(int i) const
    {
        return i >= 0 && i < GetChildCount() ? m_children[static_cast<size_t>(i)] : nullptr;
    }
    // A reference to the live rectangle, so copy it to compare bounds before and after a move.
    const RECT& GetBounds() const { return m_rcBounds; }
    CDirectUI* GetView() const { return m_pView; }

protected:
    CDirectUI* m_pView;
    CDTImage* m_pImage;
    CDTLabel* m_pLabel;
    IDirect3DDevice9* m_pDevice;
    wchar_t* m_pszName;
    // For the image element, left and top are the picture's origin in the view.
    RECT m_rcBounds;
    float m_fDepth;
    // Plain pointers in child order: clearing the vector deletes no element, so owned children
    // must be deleted explicitly.
    std::vector<CDTElement*> m_children;
    int m_bActive;
    int m_bHover;
    int m_bVisible;
    int m_bRemove;
    int m_bLocked;
};
