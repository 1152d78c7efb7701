// The measuring view: a child window with its own Direct3D 9 device that
// shows the current image element and its measurements. Every operation on
// the view runs on the window's thread; other threads reach it through
// SendCommand.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDTElement;
class CDTImage;
class FTFontFactory;
class CDTLabel;
class CDTInfoLine;
class CDTGrid;
class CDTDragRectangle;

// What the view tells the main frame. Called on the view's thread only.
class CDirectUIMeasureObserver {
public:
    virtual void OnElementAdded(CDTElement* element) = 0;
    virtual void OnElementSelected(CDTElement* element) = 0;
    virtual void OnElementRemoved(CDTElement*) {}
    virtual void OnImageDetached(CDTImage*) {}
    virtual void OnImageAttached(CDTImage*) {}
    virtual void OnImageLayoutChanged() {}
    virtual void OnCursorMoved(const float*) {}
    virtual void OnElementChanged(int) {}
    virtual void OnZoomChanged(CDTImage*) {}
    virtual void OnRegionChanged(int) {}
    // The right button released over a finished element (not its label);
    // the point is on the screen. True when the observer showed a menu.
    virtual bool OnElementMenu(CDTElement*, POINT) { return false; }

protected:
    ~CDirectUIMeasureObserver() = default;
};

// One command, built on the sender's stack and valid during the send.
struct DTCommand {
    CDTElement* target;
    int32_t code;
    int32_t flag;
    intptr_t argument;
};

// The registered window message that carries commands to every view.
UINT DirectUICommandMessage();

enum DTViewCommand {
    DTCmdAddImage = 0,
    DTCmdRemoveImage = 1,
    DTCmdSetBackgroundColor = 2,
    DTCmdSetImage = 3,
    DTCmdSetTool = 4,
    DTCmdSetSolid = 5,
    DTCmdSetPenWeight = 6,
    DTCmdSetColor = 7,
    DTCmdSetTextColor = 8,
    DTCmdSetFont = 9,
    DTCmdSetTextSize = 10,
    DTCmdSetClipartFile = 11,
    DTCmdSetToolText = 12,
    DTCmdSetLineCap = 13,
    DTCmdSetShowResult = 14,
    DTCmdShowGrid = 15,
    DTCmdSetGridWeight = 16,
    DTCmdSetGridColor = 17,
};

class CDirectUI {
public:
    CDirectUI();
    virtual ~CDirectUI();
    CDirectUI(const CDirectUI&) = delete;
    CDirectUI& operator=(const CDirectUI&) = delete;

    virtual LRESULT OnCreate(WPARAM, LPARAM) { return 0; }
    virtual LRESULT OnSize(WPARAM, LPARAM) { return 0; }
    virtual LRESULT OnDestroy(WPARAM, LPARAM) { return 0; }
    virtual HRESULT OnDeviceReset() { return 0; }

    HWND Create(HINSTANCE instance, HWND parent);
    HWND GetWindow() const { return m_hWnd; }

    void SetObserver(CDirectUIMeasureObserver* observer) { m_pObserver = observer; }
    CDirectUIMeasureObserver* GetObserver() const { return m_pObserver; }
    // The window the surface belongs to (the main frame's); kept for the
    // program, the surface itself never draws into it.
    void SetOwnerWindow(HWND owner) { m_hOwner = owner; }
    HWND GetOwnerWindow() const { return m_hOwner; }

    // Hands a command to the view's thread and waits for its result.
    LRESULT SendCommand(CDTElement* target, int code, int flag, intptr_t argument);

    // The view holds a picture once: adding one it holds answers S_FALSE,
    // as does removing one it does not hold. Removing the picture shown
    // tells the observer it went (detached, then attached null).
    HRESULT AddImage(CDTImage* image);
    HRESULT RemoveImage(CDTImage* image);
    HRESULT SetBackgroundColor(uint32_t color);
    HRESULT SetImage(CDTImage* image, int redraw);
    HRESULT SetTool(int tool);
    void SetZoom(int mode, float factor);
    HRESULT SetPenWeight(int weight, CDTElement* element);
    HRESULT SetColor(uint32_t color, CDTElement* element);
    HRESULT SetSolid(int solid, CDTElement* element);
    HRESULT SetTextColor(uint32_t color, CDTElement* element);
    HRESULT SetFont(int size, const wchar_t* fontFile);
    HRESULT SetTextSize(int size, CDTElement* element);
    HRESULT SetClipartFile(const wchar_t* path);
    HRESULT SetToolText(const wchar_t* text);
    HRESULT SetLineCap(int cap, CDTElement* element);
    HRESULT SetShowResult(int show, CDTElement* element);
    // Grid mode 0 none, 1 centre cross, 2 centre line and quarter lines.
    HRESULT ShowGrid(int mode);
    HRESULT SetGridWeight(int weight);
    HRESULT SetGridColor(uint32_t color);
    CDTGrid* GetGrid() const { return m_grid.get(); }
    // The region rectangle of the region tool (15).
    CDTDragRectangle* GetRegion() const { return m_region.get(); }
    const std::wstring& GetFontFile() const { return m_fontFile; }
    // Fonts of every label of this view.
    std::shared_ptr<FTFontFactory> GetFontFactory() const { return m_fonts; }
    const std::wstring& GetClipartFile() const { return m_clipartFile; }
    const std::wstring& GetToolText() const { return m_toolText; }
    void SetElementNamePrefix(int kind, const wchar_t* text);
    // The pointer shown over the view for every tool but the hand; null
    // means the cross.
    void SetCursor(HCURSOR cursor) { m_hCursor = cursor; }
    HCURSOR GetCursor() const { return m_hCursor; }

    // The element under a view point: the last added first, locked ones
    // skipped. With a label pointer, a press on an element's result label
    // is reported through it instead, and the result is null.
    CDTElement* HitTest(POINT pt, CDTLabel** label = nullptr) const;
    CDTLabel* GetDraggedLabel() const { return m_pDragLabel; }
    // Info lines 0-3; null outside that range.
    CDTInfoLine* GetInfoLine(int i) const;
    // Starts a new element of the current tool at a view point; 1 when made.
    int CreateElement(const POINT* pt);

    CDTImage* GetImage() const { return m_pImage; }
    uint32_t GetDefaultColor() const { return m_clrDefault; }
    int GetDefaultTextSize() const { return m_nDefaultTextSize; }
    int GetTool() const { return m_nTool; }
    int GetDefaultLineCap() const { return m_nDefaultLineCap; }
    uint32_t GetBackgroundColor() const { return m_clrBackground; }
    size_t GetImageCount() const { return m_images.size(); }

    IDirect3DDevice9* GetDevice() const { return m_pDevice; }
    IDirect3DTexture9* GetTileTexture() const { return m_pTile; }
    int GetBackBufferWidth() const { return static_cast<int>(m_pp.BackBufferWidth); }
    int GetBackBufferHeight() const { return static_cast<int>(m_pp.BackBufferHeight); }

    // The point where the ray through view pixel (x, y) meets z = depth.
    void ViewToWorld(D3DVECTOR* out, float x, float y, float depth) const;

    HRESULT Redraw();
    int ResetLostDevice();
    // Releases and restores every device object around a device reset.
    HRESULT ResetDevice(int width, int height);
    int SaveSurfaceToFile(const wchar_t* path);
    void UploadToTexture(IDirect3DSurface9* source, int x, int y, const RECT* rect, bool clear);
    void SetAntialias(BOOL on);

    void EnterFullScreen();
    void LeaveFullScreen();
    bool IsFullScreen() const { return m_hFull != nullptr; }

    void SetCapturedElement(CDTElement* element);
    CDTElement* GetCapturedElement() const { return m_pCaptured; }
    // Whether a shape is being made point by point and is not finished.
    bool IsBuilding() const;
    // Ends the shape being made, as Escape and choosing a tool do, so that
    // the next click starts a new one: one the right button finishes (a
    // circle through its points) is finished, any other is dropped.
    void EndBuilding();
    void ForgetElement(CDTElement* element);

    // Defaults of new elements; the settings panels write the units directly.
    int m_bDefaultSolid = 0;
    int m_nDefaultPenWeight = 4;
    uint32_t m_clrDefault = 0xE0FF0000u;
    uint32_t m_clrDefaultText = 0xE0FF0000u;
    int m_nDefaultTextSize = 16;
    int m_nDefaultLineCap = 0;
    int m_bDefaultShowResult = 1;
    int m_nRulerUnit = 0;
    int m_nLengthUnit = 0;
    int m_nDistanceUnit = 0;
    int m_nAngleUnit = 5;
    int m_nPointUnit = 0;
    int m_nCurveUnit = 0;
    int m_nCircleUnit = 0;
    int m_nEllipseUnit = 0;
    int m_nRectangleUnit = 0;
    int m_nAreaUnit = 0;
    uint32_t m_clrRuler = 0xFFFF0000u;
    uint32_t m_clrRulerText = 0xFFFF0000u;
    int m_nRulerTextSize = 22;
    int m_nRulerPenWeight = 1;

protected:
    // Views of other window classes (the print renderer) use the same
    // window procedure.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ForgetWindow() { m_hWnd = nullptr; }

private:
    LRESULT OnInput(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
    void ResetPointerState();
    bool StartLabelDrag(POINT pt);
    // A press on a finished shape's point with a shape's tool waits for the
    // pointer: dragged, it moves the point; released where it began, it is
    // the first point of a new shape.
    void TakePointPress();
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
    LRESULT DoCommand(const DTCommand* cmd);
    bool IsPendingCommand(const DTCommand* cmd) const;
    HRESULT CreateDevice();
    HRESULT SetupDeviceState();
    HRESULT RenderScene();
    void ReleaseDevice();
    void CreateTiles();
    void ReleaseTiles();

    CDirectUIMeasureObserver* m_pObserver;
    HWND m_hOwner = nullptr;
    HWND m_hWnd;
    HWND m_hParent;
    HWND m_hFull;
    HINSTANCE m_hInstance;
    bool m_bMultisample;
    uint32_t m_clrBackground;
    D3DVIEWPORT9 m_viewport;
    D3DMATRIX m_world, m_view, m_projection;
    D3DPRESENT_PARAMETERS m_pp;
    IDirect3DTexture9* m_pTile;
    IDirect3DSurface9* m_pBlank;
    IDirect3DDevice9* m_pDevice;
    IDirect3D9* m_pD3D;
    HMODULE m_hD3D9;
    std::vector<CDTImage*> m_images;
    int m_nTool;
    CDTImage* m_pImage;
    CDTElement* m_pCaptured;
    CDTElement* m_pHovered;
    CDTLabel* m_pDragLabel = nullptr;
    POINT m_ptLabelGrab{0, 0};
    CDTElement* m_pPointPress = nullptr;
    POINT m_ptPointPress{0, 0};
    int m_nPointPressKeys = 0;
    HCURSOR m_hCursor = nullptr;
    bool m_bMouseCaptured;
    float m_cursor[4];
    std::vector<std::wstring> m_prefixes;
    std::wstring m_fontFile;
    std::shared_ptr<FTFontFactory> m_fonts;
    std::unique_ptr<CDTInfoLine[]> m_info;
    std::wstring m_clipartFile;
    std::wstring m_toolText;
    std::unique_ptr<CDTGrid> m_grid;
    std::unique_ptr<CDTDragRectangle> m_region;
    // Commands being sent by SendCommand, on any thread.
    mutable std::mutex m_commandLock;
    std::vector<const DTCommand*> m_pendingCommands;
};
