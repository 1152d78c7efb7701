// The settings panels that belong to no measurement kind: the drawing
// defaults and grid (global), the grid colour, the zoom of the current image
// with the controls of a video, the text tool's text and the clip-art tool's
// picture. Each reaches the drawing surface through the panel frame.
#pragma once

#include "Panels/ZoomVideo.h"
#include "Panels/PanelFrame.h"
#include "Panels/WndSmallPanels.h"

#include <cstdint>

class CDirectUI;
class CDTDraw;
class CVelCamera;
class CVGAColorButton;
class QenoButton;
class QenoProgress;
class QenoSlider;

// The drawing defaults for new elements (fill, result label, line ends) and
// the grid's weight, colour and visibility.
class CWndSettingsGlobal : public QenoWindowImpl<CWndSettingsGlobal> {
public:
    enum {
        kFillId = 1,
        kResultId = 2,
        kMarkedEndsId = 3,
        kPlainEndsId = 4,
        kGridWeightId = 6,
        kGridColorId = 7,
        kGridShowId = 8
    };
    enum { kGridWeightMin = 5, kGridWeightMax = 125 };

    CWndSettingsGlobal() = default;

    void SetImage(CDTImage* image);
    void SetElement(CDTDraw* element);
    void Refresh();
    CDTImage* GetImage() const { return m_image; }

    BEGIN_MSG_MAP(CWndSettingsGlobal)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(kFillId, OnFill)
    COMMAND_ID_HANDLER(kResultId, OnResult)
    COMMAND_ID_HANDLER(kMarkedEndsId, OnLineEnds)
    COMMAND_ID_HANDLER(kPlainEndsId, OnLineEnds)
    COMMAND_ID_HANDLER(kGridWeightId, OnGridWeight)
    COMMAND_ID_HANDLER(kGridColorId, OnGridColor)
    COMMAND_ID_HANDLER(kGridShowId, OnGridShow)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsGlobal>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFill(WORD, WORD, HWND, BOOL&);
    LRESULT OnResult(WORD, WORD, HWND, BOOL&);
    LRESULT OnLineEnds(WORD, WORD id, HWND, BOOL&);
    LRESULT OnGridWeight(WORD, WORD, HWND, BOOL&);
    LRESULT OnGridColor(WORD, WORD, HWND, BOOL&);
    LRESULT OnGridShow(WORD, WORD, HWND, BOOL&);

    CDTImage* m_image = nullptr;
    QenoButton* m_fill = nullptr;
    QenoButton* m_result = nullptr;
    QenoButton* m_plain = nullptr;
    QenoButton* m_marked = nullptr;
};

// The grid colour on a VGA-palette button; it also keeps the current camera.
class CWndSettingsGrid : public QenoWindowImpl<CWndSettingsGrid> {
public:
    enum { kColorId = 1 };

    CWndSettingsGrid() = default;

    // Stores the camera; its answer whether it is the Q014 model (0 without
    // a camera).
    int SetCamera(CVelCamera* camera);
    void SetImage(CDTImage* image);
    void SetElement(CDTDraw* element);
    void Refresh();
    CVelCamera* GetCamera() const { return m_camera; }
    CDTImage* GetImage() const { return m_image; }

    BEGIN_MSG_MAP(CWndSettingsGrid)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(kColorId, OnColor)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsGrid>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnColor(WORD, WORD, HWND, BOOL&);

    CVelCamera* m_camera = nullptr;
    CDTImage* m_image = nullptr;
    CVGAColorButton* m_color = nullptr;
};

// The zoom of the current image, its size, and for a video its length, a
// position bar and play and pause.
class CWndSettingsZoom : public QenoWindowImpl<CWndSettingsZoom> {
public:
    enum {
        kItem1Id = 1,
        kZoomLabelId = 3,
        kSliderId = 4,
        kSizeLabelId = 5,
        kTimeLabelId = 6,
        kPositionId = 7,
        kPlayId = 8,
        kPauseId = 9
    };
    enum { kSliderMin = 20, kSliderMax = 1000 };
    // The video player moves the position bar with this (percent).
    static constexpr UINT kSetPositionMessage = WM_USER + 2;

    // Publishes the panel for the video player.
    CWndSettingsZoom();
    ~CWndSettingsZoom() override;

    void SetImage(CDTImage* image);
    void Refresh();
    void ShowImageSize();
    void ShowZoom(CDTImage* image);
    CDTImage* GetImage() const { return m_image; }
    const wchar_t* GetZoomText() const { return m_zoomText; }
    const wchar_t* GetTimeText() const { return m_timeText; }

    BEGIN_MSG_MAP(CWndSettingsZoom)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SLIDER_POSITION, OnSliderPosition)
    MESSAGE_HANDLER(kSetPositionMessage, OnSetPosition)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    COMMAND_ID_HANDLER(kPlayId, OnPlay)
    COMMAND_ID_HANDLER(kPauseId, OnPause)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsZoom>)
    END_MSG_MAP()

    // The video's length, position bar, play and pause, shown once its
    // graph is built: again when it starts to play.
    void ShowVideo();

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSliderPosition(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSetPosition(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnHScroll(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnPlay(WORD, WORD, HWND, BOOL&);
    LRESULT OnPause(WORD, WORD, HWND, BOOL&);

    void ShowSize();
    // The stored image's video when its graph is built.
    CZoomVideo* BuiltVideo() const;
    HWND Item(int id) const;

    QenoSlider* m_slider = nullptr;
    HWND m_zoomLabel = nullptr;
    HWND m_sizeLabel = nullptr;
    HWND m_play = nullptr;
    HWND m_pause = nullptr;
    HWND m_timeLabel = nullptr;
    QenoProgress* m_position = nullptr;
    CDTImage* m_image = nullptr;
    wchar_t m_zoomText[32] = {};
    wchar_t m_timeText[32] = {};
};

// The zoom panel the video player reaches; null while there is none.
extern CWndSettingsZoom* g_pSettingsZoom;

// The lock of the selected text element and the text the text tool writes.
// The clip-art panel shares its image, element, refresh and lock.
class CWndSettingsText : public QenoWindowImpl<CWndSettingsText> {
public:
    enum { kLockId = 2, kEditId = 3, kApplyId = 4 };
    enum { kTextChars = 256 };

    CWndSettingsText() = default;

    void SetImage(CDTImage* image);
    void SetElement(CDTDraw* element);
    void Refresh();
    CDTImage* GetImage() const { return m_image; }
    CDTDraw* GetElement() const { return m_element; }

    BEGIN_MSG_MAP(CWndSettingsText)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    COMMAND_ID_HANDLER(kLockId, OnLock)
    COMMAND_ID_HANDLER(kApplyId, OnApply)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsText>)
    END_MSG_MAP()

protected:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLock(WORD, WORD, HWND, BOOL&);
    LRESULT OnApply(WORD, WORD, HWND, BOOL&);
    // Looks up the lock button and takes the surface's image and element.
    void InitShared();
    CDirectUI* Surface() const;

    CDTImage* m_image = nullptr;
    CDTDraw* m_element = nullptr;
    QenoButton* m_lock = nullptr;
    wchar_t m_text[kTextChars] = {};
};

// The lock of the selected clip-art element and the picture the clip-art
// tool places, with a preview.
class CWndSettingsClipart : public CWndSettingsText {
public:
    enum { kBrowseId = 3, kFileNameId = 4, kPreviewId = 5 };

    CWndSettingsClipart() = default;

    void SetClipartFile(const wchar_t* path);
    CWndIcon& GetPreview() { return m_preview; }

    BEGIN_MSG_MAP(CWndSettingsClipart)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInitClipart)
    COMMAND_ID_HANDLER(kLockId, OnLock)
    COMMAND_ID_HANDLER(kBrowseId, OnBrowse)
    CHAIN_MSG_MAP(PanelMessageMap<CWndSettingsText>)
    END_MSG_MAP()

private:
    LRESULT OnInitClipart(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);

    CWndIcon m_preview;
};
