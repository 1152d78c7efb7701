#pragma once

#include "FusionPlane.h"
#include "FusionRef.h"

namespace FUSION {

class CFusion;

// How the coefficients of a new picture are merged into the accumulated ones.
// Merges walk the rectangle of the added plane.
class CFusionRule : public CRefTarget {
public:
    virtual void MergeBase(CPlane& acc, const CPlane& add) = 0;
    virtual void MergeDetail(CPlane& acc, const CPlane& add) = 0;
    virtual void MergeBaseComplex(CPlane& accRe, CPlane& accIm, const CPlane& addRe, const CPlane& addIm) = 0;
    virtual void MergeDetailComplex(CPlane& accRe, CPlane& accIm, const CPlane& addRe, const CPlane& addIm) = 0;
    virtual void FinishBase(CPlane& acc, const CFusion& fusion) = 0;
    virtual void FinishDetail(CPlane& acc, const CFusion& fusion) = 0;
    virtual void FinishBaseComplex(CPlane& re, CPlane& im, const CFusion& fusion) = 0;
    virtual void FinishDetailComplex(CPlane& re, CPlane& im, const CFusion& fusion) = 0;
    virtual CFusionRule* Clone() const = 0;
};

// The base becomes the mean of the pictures' bases; each detail coefficient
// comes from the picture where it is strongest, so the sharpest picture wins
// region by region. Ties keep the earlier picture.
class CMaxSelectRule : public CFusionRule {
public:
    void MergeBase(CPlane& acc, const CPlane& add) override;
    void MergeDetail(CPlane& acc, const CPlane& add) override;
    void MergeBaseComplex(CPlane& accRe, CPlane& accIm, const CPlane& addRe, const CPlane& addIm) override;
    void MergeDetailComplex(CPlane& accRe, CPlane& accIm, const CPlane& addRe, const CPlane& addIm) override;
    void FinishBase(CPlane& acc, const CFusion& fusion) override;
    void FinishDetail(CPlane&, const CFusion&) override {}
    void FinishBaseComplex(CPlane& re, CPlane& im, const CFusion& fusion) override;
    void FinishDetailComplex(CPlane&, CPlane&, const CFusion&) override {}
    CFusionRule* Clone() const override { return new CMaxSelectRule(); }
};

}  // namespace FUSION
