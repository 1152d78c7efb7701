// Slide-show transitions: grey masks from the transition archive, each
// wiping from one picture to the next.
#pragma once

#include <cstdint>

namespace Quadrel {

class CImage;
class CImageS;

class CTransition {
public:
    virtual ~CTransition() = default;
    // Writes the mixture of from and to at progress 0 ... 100 into output;
    // the three images have the same size.
    virtual void Render(CImage* output, const CImage* from, const CImage* to, int progress) = 0;
    virtual void* ReservedA() { return nullptr; }
    virtual void* ReservedB() { return nullptr; }
};

// Copies byte 1 (green) of every source pixel into target, sized to match.
void ExtractGreen(const CImage& source, CImageS& target);

}  // namespace Quadrel

class CTransitionWipe : public Quadrel::CTransition {
public:
    CTransitionWipe() = default;
    ~CTransitionWipe() override;

    CTransitionWipe(const CTransitionWipe&) = delete;
    CTransitionWipe& operator=(const CTransitionWipe&) = delete;

    void Render(Quadrel::CImage* output, const Quadrel::CImage* from, const Quadrel::CImage* to, int progress) override;

    Quadrel::CImage* m_pMask = nullptr;
    Quadrel::CImageS* m_pMaskCache = nullptr;
    int32_t m_nEdge = 6;
    int32_t m_nSlope = 255 / 6;
    float m_fGain = 2.55f;
};

// Opens the transition archive; returns the number of masks it lists.
int LoadTransitionArchive(const wchar_t* path);
int GetTransitionCount();
// A wipe for the archive entry at index, or null for an index out of range.
Quadrel::CTransition* CreateTransition(int index);
void DestroyTransition(Quadrel::CTransition* transition);
