// The picture shown by a measuring view together with everything measured
// on it. The picture lives in a system-memory surface and is drawn cell by
// cell through the view's shared 256 x 256 tile texture.
#pragma once

#include "DTCross.h"
#include "DTEditHistory.h"
#include "DTElement.h"
#include "DTMeasure.h"
#include "DTProjectFile.h"

#include <Quadrel/Image.h>

#include <cstdint>
#include <vector>

enum DTImageCommand {
    DTImgShowImage = 3,
    DTImgShowImageTile = 4,
    DTImgSetTileLayout = 5,
    DTImgSetZoom = 6,
    DTImgCalibrate = 7,
    DTImgCalibrateFromRuler = 8,
    DTImgSetRulerLength = 9,
    DTImgSetRulerUnit = 10,
    DTImgSetScale = 11,
    DTImgSetMagnification = 12,
    DTImgInfoLine = 13,
    DTImgRemoveElement = 14,
    DTImgSelectElement = 15,
    DTImgShowCross = 19,
    DTImgSetCrossX = 20,
    DTImgSetCrossY = 21,
    DTImgSetCrossColor = 22,
    DTImgSetCrossRadiusX = 23,
    DTImgSetCrossRadiusY = 24,
    DTImgShowCrossText = 25,
    DTImgLoadProjectAppend = 16,
    DTImgSaveProject = 17,
    DTImgOpenProject = 18,
};

struct DTShowImageRecord {
    const void* pixels;
    const wchar_t* caption;
    int width;
    int height;
    int pitch;
};

struct DTShowTileRecord {
    const void* pixels;
    int width;
    int height;
    int pitch;
    int tile;
    int x;
    int y;
    int flip;
    const wchar_t* caption;
    int format;
};

struct DTTileLayoutRecord {
    int count;
    int width;
    int height;
};

struct DTCalibrationRecord {
    int32_t unit;
    double length;
    double magnification;
};

struct DTZoomRecord {
    int mode;
    float factor;
};

class CDTRuler;

class CDTImage : public CDTElement {
public:
    struct CCell {
        IDirect3DVertexBuffer9* buffer = nullptr;
        RECT source{0, 0, 0, 0};
        RECT dest{0, 0, 0, 0};
        float u = 0;
        float v = 0;
    };

    CDTImage();
    ~CDTImage() override;

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT OnSize(int width, int height) override;
    HRESULT OnCommand(int code, int value, void* argument, int* handled) override;
    HRESULT OnLButtonDown(int keys, POINT* pt) override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    HRESULT OnMouseMove(int keys, POINT* pt) override;

    // Public setters: they travel to the view's thread as commands.
    LRESULT ShowImage(const void* pixels, int width, int height, int pitch, const wchar_t* caption);
    LRESULT ShowImageTile(const wchar_t* caption, const void* pixels, int width, int height, int pitch, int tile, int x,
                          int y, int flip, int format);
    LRESULT SetTileLayout(int count, int width, int height);
    LRESULT SetZoom(int mode, float factor);
    int Calibrate(const DTCalibrationRecord& record);
    // The length in the unit the calibration ruler shows.
    int CalibrateFromRuler(double length);
    // The ruler's real length in centimetres, whatever unit it shows.
    void SetRulerLength(double length);
    void SetRulerUnit(int unit);
    CDTRuler* GetRuler() const { return m_pRuler; }
    // A scale the user gave calibrates the picture, whatever its value.
    void SetScale(double scale);
    // The configuration's last scale for a new picture: calibrated only
    // when it differs from the default one centimetre per pixel.
    void SetStoredScale(double scale);
    void SetMagnification(double magnification);
    int RemoveElement(CDTElement* element);
    // Shows or hides one of the view's four info lines (clamped to 0-3) over
    // this image; the picture captions go there.
    void ShowInfoLine(int line);
    void HideInfoLine(int line);
    void SelectElement(CDTElement* element);
    // Project files (".prj"): 1 when done, 0 on failure. Opening a file that
    // cannot be read leaves the image as it was.
    int SaveProject(const wchar_t* path);
    int OpenProject(const wchar_t* path);
    int LoadProjectAppend(const wchar_t* path);
    // Their window-thread halves.
    int WriteProject(const wchar_t* path);
    int ReadProject(const wchar_t* path, bool append);
    // The measurements as undo keeps them, and back, on the view's thread:
    // restoring replaces every element but the ruler, which takes the
    // state's points, and the calibration. False for a state it cannot read.
    void CaptureEditState(DTEditState* state) const;
    bool RestoreEditState(const DTEditState& state);

    // The eight cross-hair markers, by index 0-7. A setter given any other
    // index changes nothing and returns E_INVALIDARG; a getter returns 0.
    LRESULT ShowCross(int show, int index);
    LRESULT SetCrossX(int x, int index);
    LRESULT SetCrossY(int y, int index);
    LRESULT SetCrossColor(uint32_t color, int index);
    LRESULT SetCrossRadiusX(int size, int index);
    LRESULT SetCrossRadiusY(int size, int index);
    LRESULT ShowCrossText(int show);
    int IsCrossShown(int index) const;
    uint32_t GetCrossX(int index) const;
    uint32_t GetCrossY(int index) const;
    uint32_t GetCrossColor(int index) const;
    int GetCrossRadiusX(int index) const;
    int GetCrossRadiusY(int index) const;
    const CDTCross* GetCross(int index) const;
    // Draws the shown markers over the picture.
    void DrawCrosses();
    // The markers' captions take the view's font again after it changed.
    void RefreshCrossFonts();

    // The window-thread halves of the uploads.
    void CaptionLine(int line, const wchar_t* caption);
    void UploadPicture(const wchar_t* caption, const void* pixels, int width, int height, int pitch, int flip,
                       int format);
    void UploadTile(const DTShowTileRecord& record);

    void MoveBy(int dx, int dy);
    void SetOrigin(int x, int y);
    void Recentre();
    int SetCurrentElement(CDTElement* element);
    void ReleaseSurface();
    // The smallest number from 1 up that no element of the image carries.
    int NextElementNumber() const;
    // Locks the whole picture for direct writing; false without a picture.
    bool LockSurface(D3DLOCKED_RECT* locked);
    void UnlockSurface();

    float GetZoom() const { return m_fZoom; }
    int GetZoomMode() const { return m_nZoomMode; }
    int GetViewMode() const { return m_nZoomMode; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetOriginX() const { return m_rcBounds.left; }
    int GetOriginY() const { return m_rcBounds.top; }
    double GetUnitsPerPixel() const { return m_cal.scale; }
    double GetMagnification() const { return m_cal.magnification; }
    const DTCalibration& GetCalibration() const { return m_cal; }
    CDTElement* GetSelected() const { return m_pCurrent; }
    int GetCellCount() const { return static_cast<int>(m_cells.size()); }
    int GetCellColumns() const { return m_nColumns; }
    int GetCellRows() const { return m_nRows; }
    const CCell& GetCell(int i) const { return m_cells[static_cast<size_t>(i)]; }
    int ImageToViewX(int x) const;
    int ImageToViewY(int y) const;
    DTViewMapping GetMapping() const;
    // The mapping before the latest layout change; shapes under construction
    // hold view pixels of it while they follow a zoom.
    DTViewMapping GetPreviousMapping() const { return m_previousMapping; }

    void UpdateLayout(bool clamp);

private:
    void CreateCells();
    void ReleaseCells();
    void LayoutCells();
    bool EnsureSurface(bool zero);
    void WriteRows(const uint8_t* pixels, int width, int height, int pitch, int flip, int format, int destX, int destY,
                   int clipRight, int clipBottom);
    void Changed();
    void RecomputeAll();
    int ViewWidth() const;
    int ViewHeight() const;

    // The element records of a project file; pen weights and text sizes
    // stored for a picture `width` wide.
    DTProject ElementRecords(int width) const;
    // Deletes every element but the ruler.
    void RemoveElements();
    enum class RecordsInto { Open, Append, Restore };
    void AddRecords(const DTProject& project, RecordsInto mode);
    void KeepRulerLength();
    double RulerPixels() const;
    LRESULT CrossCommand(int code, int index, intptr_t value);
    HRESULT OnCrossCommand(int code, int index, intptr_t value);

    CDTRuler* m_pRuler;
    bool m_bRulerInTree;
    bool m_bHasRulerLength;
    CDTElement* m_pCurrent;
    IDirect3DSurface9* m_pSurface;
    float m_fZoom;
    int m_nZoomMode;
    int m_nHeight;
    int m_nWidth;
    int m_nColumns;
    int m_nRows;
    std::vector<CCell> m_cells;
    bool m_bPanning;
    POINT m_ptGrab;
    int m_nPrevLeft;
    int m_nPrevTop;
    float m_fPrevZoom;
    DTViewMapping m_previousMapping;
    DTCalibration m_cal;
    POINT m_tileOrigin[4];
    int m_nTiles;
    int m_nTileWidth;
    int m_nTileHeight;
    // Reused frame for the colour conversions, so that a camera sending
    // frame after frame does not allocate each time.
    Quadrel::CImage m_frame;
    CDTCross m_cross[DTCrossCount];
};
