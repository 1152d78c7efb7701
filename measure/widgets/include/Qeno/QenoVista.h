// The Vista-style glass button, which paints its face on every draw through
// a painter that keeps the face's outlines for one rectangle, and turns its
// text into a link when it has a Url; and the tab-shaped painter.
#pragma once

#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickerMath.h"

#include <memory>

// Paints a glass face (dark translucent body, shine, blue glow) into a
// rectangle, keeping the outlines until the rectangle changes.
class QenoVistaBackGround {
public:
    QenoVistaBackGround() = default;
    virtual ~QenoVistaBackGround();
    QenoVistaBackGround(const QenoVistaBackGround&) = delete;
    QenoVistaBackGround& operator=(const QenoVistaBackGround&) = delete;

    void Draw(Gdiplus::Graphics& graphics, const RECT& rect, bool pressed, bool hot, bool lit, float glow);
    void Reset();
    // How many times the outlines were built.
    int GetBuildCount() const { return m_builds; }

protected:
    // A tab's outline is open at the bottom and has no inner border.
    bool m_tab = false;

private:
    void Build(int x, int y, int w, int h);

    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    std::unique_ptr<Gdiplus::GraphicsPath> m_outer, m_inner, m_body, m_glow, m_shine;
    const Gdiplus::Color m_outerColour{0xFF808080}, m_innerColour{0xFF000000}, m_bodyColour{0xFF000000},
        m_glowColour{0xFF8DBDFF}, m_shineColour{0xFFFFFFFF};
    int m_builds = 0;
};

// The painter with tab outlines, for tab headers.
class QenoTabPaint : public QenoVistaBackGround {
public:
    QenoTabPaint() { m_tab = true; }
    ~QenoTabPaint() override;
};

class QenoButtonVista : public QenoButton, public QenoVistaBackGround {
public:
    QenoButtonVista();
    ~QenoButtonVista() override;

    bool IsDefault() const { return m_default; }
    void SetIdleFace(bool idle) { m_idleFace = idle; }
    bool HasIdleFace() const { return m_idleFace; }
    void SetImage(int index, Gdiplus::Bitmap* bitmap);
    bool IsLinkHover() const { return m_linkHover; }
    void DrawStateImage(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, bool pressed, bool disabled);
    static Gdiplus::Bitmap* GetSharedArrow();

    BEGIN_MSG_MAP(QenoButtonVista)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMoveVista)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    CHAIN_MSG_MAP(QenoButton)
    END_MSG_MAP()

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMoveVista(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);

    bool m_idleFace = false;
    bool m_default = false;
    bool m_counted = false;
    HCURSOR m_hand = nullptr;
    HCURSOR m_arrowCursor = nullptr;
    bool m_linkHover = false;
};
