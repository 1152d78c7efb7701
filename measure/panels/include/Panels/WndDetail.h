// The settings host at the bottom of the measuring view body: one settings
// panel per measuring tool and per view or camera function, exactly one of
// them shown, beside the image strip and the image tool bar. The rest of the
// program asks for a panel by its identifier (the CommandID of its
// placeholder) and hands the host the current image, the selected element
// and their changes, which the host passes on to the panels that take them.
#pragma once

#include "Panels/PanelFrame.h"
#include "Panels/WndImageList.h"
#include "Panels/WndSettingsAwb.h"
#include "Panels/WndSettingsEffect.h"
#include "Panels/WndSettingsMeasure.h"
#include "Panels/WndSettingsRuler.h"
#include "Panels/WndSettingsView.h"
#include "Panels/WndSmallPanels.h"
#include "Panels/WndSettingsVertex.h"
#include "Panels/WndSettingsVoz.h"
#include "measure/settings/ProgramCodes.h"

class CDTDraw;

class CWndDetail : public QenoWindowImpl<CWndDetail> {
public:
    // Panel identifiers, the CommandIDs of their placeholders.
    enum {
        kRuler = lensmark::kPanelRuler,
        kLength = lensmark::kPanelLength,
        kAngle = lensmark::kPanelAngle,
        kDistance = lensmark::kPanelDistance,
        kPoints = lensmark::kPanelPoints,
        kCurve = lensmark::kPanelCurve,
        kCircle = lensmark::kPanelCircle,
        kEllipse = lensmark::kPanelEllipse,
        kRectangle = lensmark::kPanelRectangle,
        kArea = lensmark::kPanelArea,
        kClipart = lensmark::kPanelClipart,
        kText = lensmark::kPanelText,
        kGrid = lensmark::kPanelGrid,
        kGlobal = lensmark::kPanelGlobal,
        kAwb = lensmark::kPanelAwb,
        kCamera = lensmark::kPanelCamera,
        kZoom = lensmark::kPanelZoom,
        kVertex = lensmark::kPanelVertex,
        kEffect = lensmark::kPanelEffect,
        kImageList = lensmark::kPanelImageList,
        kImageTool = lensmark::kPanelImageTool,
    };

    CWndDetail() = default;
    ~CWndDetail() override { ReleaseResources(); }

    void ShowPanel(int id);
    void SetImage(CDTImage* image);
    void SetElement(CDTDraw* element);
    void SetZoomImage(CDTImage* image);
    void OnElementChanged(int index);

    // The identifier of the panel shown, 0 before initialisation.
    int GetCurrentId() const { return m_current != nullptr ? m_current->GetCommandId() : 0; }
    // The panel of an element kind, 0 for a kind without one.
    static int PanelOfKind(int kind);

    CWndSettingsRuler& GetRuler() { return m_ruler; }
    CWndSettingsMeasure& GetMeasure(int id) { return *Measures()[id - kLength]; }
    CWndSettingsAwb& GetAwb() { return m_awb; }
    CWndSettingsVoz& GetCamera() { return m_camera; }
    CWndSettingsVertex& GetVertex() { return m_vertex; }
    CWndSettingsEffect& GetEffect() { return m_effect; }
    CWndSettingsZoom& GetZoom() { return m_zoom; }
    CWndSettingsGrid& GetGrid() { return m_grid; }
    CWndSettingsClipart& GetClipart() { return m_clipart; }
    CWndSettingsGlobal& GetGlobal() { return m_global; }
    CWndImageList& GetImageList() { return m_imageList; }

    BEGIN_MSG_MAP(CWndDetail)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    CHAIN_MSG_MAP(PanelMessageMap<CWndDetail>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    void RefreshShown(int id);
    // The nine measurement panels, from length to area.
    struct MeasureList {
        CWndSettingsMeasure* panels[9];
        CWndSettingsMeasure* operator[](int i) const { return panels[i]; }
    };
    MeasureList Measures();

    CWndSettingsRuler m_ruler;
    CWndSettingsLength m_length;
    CWndSettingsAngle m_angle;
    CWndSettingsDistance m_distance;
    CWndSettingsPoints m_points;
    CWndSettingsCurve m_curve;
    CWndSettingsCircle m_circle;
    CWndSettingsEllipse m_ellipse;
    CWndSettingsRectangle m_rectangle;
    CWndSettingsArea m_area;
    CWndSettingsClipart m_clipart;
    CWndSettingsText m_text;
    CWndSettingsGrid m_grid;
    CWndSettingsGlobal m_global;
    CWndSettingsAwb m_awb;
    CWndSettingsVoz m_camera;
    CWndSettingsZoom m_zoom;
    CWndSettingsVertex m_vertex;
    CWndSettingsEffect m_effect;
    // The window of the panel shown; null until initialised.
    QenoWindowBase* m_current = nullptr;
    CWndImageTool m_imageTool;
    CWndImageList m_imageList;
};
