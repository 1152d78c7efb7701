// The angle element: two arms placed by clicks or drags, the clockwise angle
// from the second arm's direction to the first's, in decimal degrees or in
// degrees, minutes and seconds, and a marker arc around the arms' meeting
// point.
#pragma once

#include "DTDraw.h"

#include <vector>

// The buffer of one arm.
struct DTGeometry {
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    int nPrimitives = 0;
    int nVertices = 0;
};

class CDTAngle : public CDTDraw {
public:
    CDTAngle() = default;
    explicit CDTAngle(const POINT* first);
    static CDTDraw* Create(DTPress& press);
    ~CDTAngle() override;

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT OnLButtonDown(int keys, POINT* pt) override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    HRESULT OnMouseMove(int keys, POINT* pt) override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;
    void SetTextColor(uint32_t color) override;
    // The angle text of the last computed angle.
    void FormatValue(wchar_t* buffer, int size) override;
    void RecolorVertices() override;
    void ReleaseVertices() override;
    void RebuildEndMarks() override { ReleaseVertices(); }

    // Degrees from the first four points (image pixels); 0 before there are
    // four, and for an arm of no length.
    double ComputeAngle() const;
    void BuildArm(DTGeometry& arm, int first);
    void BuildMarker();
    void DrawMarker();
    void BuildGeometry();
    void ShiftGeometry(float dx, float dy);

    double GetAngle() const { return m_dAngle; }
    double GetResult() const override { return m_dAngle; }
    bool HasResult() const override { return m_bComplete && IsDefined(); }
    const DTGeometry& GetArm(int i) const { return i ? m_arm2 : m_arm1; }
    int GetArcVertexCount() const { return m_nArcVertices; }
    bool HasMarker() const { return m_pArcBuffer != nullptr; }
    const std::vector<DTPointF>& GetArcOutline() const { return m_arcOutline; }
    const DTPointF* GetRadii() const { return m_radii; }
    const std::vector<DTPointF>& GetOutline() const { return m_outline; }

private:
    // Both arms have a length, so that the angle has a value.
    bool IsDefined() const;
    void WriteValue(bool trailingBlank);
    void ReleaseMarker();
    void Complete();
    // Whether the pointer went far enough from a press to drag.
    static bool Dragged(DTPointF from, POINT to);
    void FixFirstArm();
    void PlaceSecondArm(DTPointF start, DTPointF end);

    DTGeometry m_arm1;
    DTGeometry m_arm2;
    double m_dAngle = 0;
    unsigned char m_bSecondArm = 0;
    // While the second arm is placed: where it starts, whether a press is
    // held for it, whether that press was on a point of the first arm, and
    // whether a click there began it (a fourth click ends it).
    DTPointF m_armStart{};
    unsigned char m_bArmPressed = 0;
    unsigned char m_bPressOnArm = 0;
    unsigned char m_bArmStarted = 0;
    IDirect3DVertexBuffer9* m_pArcBuffer = nullptr;
    IDirect3DVertexBuffer9* m_pRadiiBuffer = nullptr;
    int m_nArcVertices = 0;
    std::vector<DTPointF> m_arcOutline;
    DTPointF m_radii[4]{};
};
