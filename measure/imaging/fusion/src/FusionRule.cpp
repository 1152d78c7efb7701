/*
 * Folds images into an accumulator one at a time: base planes are summed and finally divided by
 * the image count, while detail planes keep whichever coefficient has the larger magnitude.
 * Complex detail is chosen by modulus, so both parts of a result come from the same image. The
 * merges go through ForEachRow and touch only the area the planes share. The finishing step
 * belongs once after the last merge, because each call divides again.
 */
#include "measure/imaging/fusion/FusionRule.h"

#include "measure/imaging/fusion/Fusion.h"
#include "FusionParallel.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace FUSION {

namespace {

// The merge covers the added rectangle; a smaller accumulated plane limits it
// rather than being written past its end.
int CommonWidth(const CPlane& a, const CPlane& b) { return std::min(a.Width(), b.Width()); }
int CommonHeight(const CPlane& a, const CPlane& b) { return std::min(a.Height(), b.Height()); }

}  // namespace

void CMaxSelectRule::MergeBase(CPlane& acc, const CPlane& add)
{
    const int w = CommonWidth(acc, add), h = CommonHeight(acc, add);
    ForEachRow(h, w, [&](int y) {
        float* a = acc.RowPtr(y);
        const float* b = add.RowPtr(y);
        for (int x = 0; x < w; ++x)
            a[x] += b[x];
    });
}

void CMaxSelectRule::MergeDetail(CPlane& acc, const CPlane& add)
{
    const int w = CommonWidth(acc, add), h = CommonHeight(acc, add);
    ForEachRow(h, w, [&](int y) {
        float* a = acc.RowPtr(y);
        const float* b = add.RowPtr(y);
        int x = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Four at a time: magnitudes by clearing the sign, compared as one
        // at a time compares them (a NaN never replaces nor is replaced).
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        // With w = 10 this covers columns 0 to 7 and leaves 8 and 9 to the scalar loop, which
        // carries on from the same x.
        for (; x + 4 <= w; x += 4) {
            const __m128 kept = _mm_loadu_ps(a + x), added = _mm_loadu_ps(b + x);
            // The strict comparison keeps the accumulated value on a tie, so the earlier image
            // wins: 3 followed by -3 stays 3.
            const __m128 take = _mm_cmplt_ps(_mm_and_ps(kept, magnitude), _mm_and_ps(added, magnitude));
            // Each lane of the mask is all ones or all zeros, so this selects added or kept
            // without a branch.
            _mm_storeu_ps(a + x, _mm_or_ps(_mm_and_ps(take, added), _mm_andnot_ps(take, kept)));
        }
#endif
        for (; x < w; ++x) {
            if (std::fabs(a[x]) < std::fabs(b[x]))
                a[x] = b[x];
        }
    });
}

void CMaxSelectRule::MergeBaseComplex(CPlane& accRe, CPlane& accIm, const CPlane& addRe, const CPlane& addIm)
{
    MergeBase(accRe, addRe);
    MergeBase(accIm, addIm);
}

void CMaxSelectRule::MergeDetailComplex(CPlane& accRe, CPlane& accIm, const CPlane& addRe, const CPlane& addIm)
{
    // One loop reads and writes all four planes, so the smallest of them sets the limit.
    const int w = std::min(CommonWidth(accRe, addRe), CommonWidth(accIm, addIm));
    const int h = std::min(CommonHeight(accRe, addRe), CommonHeight(accIm, addIm));
    ForEachRow(h, w, [&](int y) {
        float* ar = accRe.RowPtr(y);
        float* ai = accIm.RowPtr(y);
        const float* br = addRe.RowPtr(y);
        const float* bi = addIm.RowPtr(y);
        int x = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Four at a time: the same single-precision sums and correctly
        // rounded roots, so the same choices as one at a time.
        for (; x + 4 <= w; x += 4) {
            const __m128 r = _mm_loadu_ps(ar + x), i = _mm_loadu_ps(ai + x);
            const __m128 nr = _mm_loadu_ps(br + x), ni = _mm_loadu_ps(bi + x);
            const __m128 accRoot = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i)));
            const __m128 addRoot = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(nr, nr), _mm_mul_ps(ni, ni)));
            // One mask serves both parts: 3+4i (root 5) gives way to 0+6i (root 6) as a whole,
            // although its real part is larger.
            const __m128 take = _mm_cmplt_ps(accRoot, addRoot);
            _mm_storeu_ps(ar + x, _mm_or_ps(_mm_and_ps(take, nr), _mm_andnot_ps(take, r)));
            _mm_storeu_ps(ai + x, _mm_or_ps(_mm_and_ps(take, ni), _mm_andnot_ps(take, i)));
        }
#endif
        for (; x < w; ++x) {
            const float accSquare = ar[x] * ar[x] + ai[x] * ai[x];
            const float addSquare = br[x] * br[x] + bi[x] * bi[x];
            // Unequal squares can round to equal roots, which counts as a tie, so comparing the
            // squares directly could choose differently from the vector loop.
            if (std::sqrt(accSquare) < std::sqrt(addSquare)) {
                ar[x] = br[x];
                ai[x] = bi[x];
            }
        }
    });
}

void CMaxSelectRule::FinishBase(CPlane& acc, const CFusion& fusion)
{
    const float count = static_cast<float>(fusion.GetImageCount());
    // With no images the plane keeps its contents instead of being divided by zero.
    if (count == 0.0f)
        return;
    for (int y = 0; y < acc.Height(); ++y) {
        float* a = acc.RowPtr(y);
        for (int x = 0; x < acc.Width(); ++x)
            a[x] = a[x] / count;
    }
}

void CMaxSelectRule::FinishBaseComplex(CPlane& re, CPlane& im, const CFusion& fusion)
{
    FinishBase(re, fusion);
    FinishBase(im, fusion);
}

}  // namespace FUSION
