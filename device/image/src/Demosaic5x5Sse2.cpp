// The 5 x 5 demosaic in SSE2: sixteen pixels a block, as two halves of eight
// (even and odd columns) in 16-bit lanes. Each loaded 16-byte run gives one
// half's samples in its low bytes and the other column parity in its high
// bytes.
#include "DemosaicRows.h"
#include "Interpolate5x5.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace sablon {

namespace {

struct Half {
    __m128i lo, hi;  // samples of columns x0 + o + 2k and x0 + o + 1 + 2k
};

// Splits 16 unaligned bytes by column parity: 10, 20, 30, 40 gives lo 10, 30 and hi 20, 40. It
// reads all 16 bytes however few pixels are left, so the plane needs room past the image width.
inline Half Load(const uint8_t* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(v, 8)};
}

// Lane form of the scalar Scaled, for k of 3 or 4 only. The interpolation sums lie between -3060
// and 7140, so signed 16-bit lanes hold them. The scalar form returns 0 early for s <= 0; here the
// arithmetic shift and the maximum with 0 give the same.
inline __m128i Scaled(__m128i s, int k)
{
    const __m128i v = k == 3 ? _mm_srai_epi16(_mm_add_epi16(s, _mm_set1_epi16(4)), 3)
                             : _mm_srai_epi16(_mm_add_epi16(s, _mm_set1_epi16(8)), 4);
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The product can need more than 16 bits, so its high half is tested first. If that is not 0 the
// product is at least 65536, well past 255 << 7, and the result is 255. Otherwise the low half is
// exact, and after the shift it is at most 511, so the signed minimum works.
inline __m128i Gained(__m128i v, __m128i gain)
{
    const __m128i v255 = _mm_set1_epi16(255);
    const __m128i low = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, gain), 7), v255);
    const __m128i small = _mm_cmpeq_epi16(_mm_mulhi_epu16(v, gain), _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(small, low), _mm_andnot_si128(small, v255));
}

// The matrix with each element spread over eight lanes, built once per RunRows call.
struct MatrixVectors {
    __m128i magnitude[16];
    __m128i positive[16];  // all ones where the element is > 0
};

// The masks send each product to one of the two sums, as the sign test does in the scalar form.
// Low multiplies and plain adds wrap modulo 65536, just like the uint16_t casts there.
inline __m128i MatrixOutput(const MatrixVectors& m, const __m128i in[3], int j)
{
    __m128i pos = _mm_and_si128(m.magnitude[12 + j], m.positive[12 + j]);
    __m128i neg = _mm_andnot_si128(m.positive[12 + j], m.magnitude[12 + j]);
    for (int i = 0; i < 3; ++i) {
        const int k = 4 * i + j;
        const __m128i product = _mm_mullo_epi16(in[i], m.magnitude[k]);
        pos = _mm_add_epi16(pos, _mm_and_si128(m.positive[k], product));
        neg = _mm_add_epi16(neg, _mm_andnot_si128(m.positive[k], product));
    }
    // The sums are unsigned, so the shifts must be logical: 40000 >> 6 is 625, but an arithmetic
    // shift would see a negative number. After the shifts both are at most 1023 and the signed
    // subtraction cannot overflow.
    const __m128i v = _mm_sub_epi16(_mm_srli_epi16(pos, 6), _mm_srli_epi16(neg, 6));
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The 5 x 5 neighbourhoods of one half: centre, the four one and two sites
// away, and the sum of the diagonals.
struct Neighbours {
    __m128i c, n1, s1, w1, e1, n2, s2, w2, e2, d;
};

// Interpolated red, green and blue of one half, by its site colour.
inline void Interpolate(const Neighbours& q, int site, int rowOther, __m128i rgb[3])
{
    // At a green site the colour sharing the row comes from the left and right neighbours, and the
    // remaining colour from those above and below. The two formulas are the same with the axes
    // swapped.
    if (site == kGreen) {
        const __m128i d2 = _mm_slli_epi16(q.d, 1);
        const __m128i c10 = _mm_mullo_epi16(q.c, _mm_set1_epi16(10));
        __m128i horizontal = _mm_add_epi16(c10, _mm_slli_epi16(_mm_add_epi16(q.w1, q.e1), 3));
        horizontal = _mm_sub_epi16(horizontal, d2);
        horizontal = _mm_sub_epi16(horizontal, _mm_slli_epi16(_mm_add_epi16(q.w2, q.e2), 1));
        horizontal = _mm_add_epi16(horizontal, _mm_add_epi16(q.n2, q.s2));
        __m128i vertical = _mm_add_epi16(c10, _mm_slli_epi16(_mm_add_epi16(q.n1, q.s1), 3));
        vertical = _mm_sub_epi16(vertical, d2);
        vertical = _mm_sub_epi16(vertical, _mm_slli_epi16(_mm_add_epi16(q.n2, q.s2), 1));
        vertical = _mm_add_epi16(vertical, _mm_add_epi16(q.w2, q.e2));
        rgb[kGreen] = q.c;
        rgb[rowOther] = Scaled(horizontal, 4);
        rgb[rowOther == kRed ? kBlue : kRed] = Scaled(vertical, 4);
        return;
    }
    // At a red or blue site rowOther is not needed: green comes from the four nearest samples, and
    // the opposite colour from the diagonals.
    const __m128i far = _mm_add_epi16(_mm_add_epi16(q.n2, q.s2), _mm_add_epi16(q.w2, q.e2));
    const __m128i near = _mm_add_epi16(_mm_add_epi16(q.n1, q.s1), _mm_add_epi16(q.w1, q.e1));
    const __m128i green = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(q.c, 2), _mm_slli_epi16(near, 1)), far);
    const __m128i opposite =
        _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(q.c, _mm_set1_epi16(12)), _mm_slli_epi16(q.d, 2)),
                      _mm_mullo_epi16(far, _mm_set1_epi16(3)));
    rgb[site] = q.c;
    rgb[kGreen] = Scaled(green, 3);
    rgb[site == kRed ? kBlue : kRed] = Scaled(opposite, 4);
}

// Handles each row in blocks of 16 columns: load, split into even and odd halves, interpolate,
// apply the gains and the variant's steps, then put the halves back in column order. Loads reach
// from two columns before the block to 17 after its start, and two rows up and down, even when the
// last block is partial.
template <CFilterBayer::Variant V>
void RunRows(const KernelArgs& a, int bayerType)
{
    constexpr bool useMatrix = V == CFilterBayer::kMatrix || V == CFilterBayer::kMatrixGamma;
    constexpr bool useGamma = V == CFilterBayer::kGamma || V == CFilterBayer::kMatrixGamma;
    // The cast to short keeps the bit pattern, and Gained multiplies it as unsigned, so gains
    // above 32767 still work.
    const __m128i gain[3] = {_mm_set1_epi16(static_cast<short>(a.gain[0])),
                             _mm_set1_epi16(static_cast<short>(a.gain[1])),
                             _mm_set1_epi16(static_cast<short>(a.gain[2]))};
    MatrixVectors m;
    for (int k = 0; k < 16; ++k) {
        m.magnitude[k] = _mm_set1_epi16(static_cast<short>(a.magnitude[k]));
        m.positive[k] = a.signs[k] ? _mm_set1_epi16(-1) : _mm_setzero_si128();
    }
    const ptrdiff_t stride = a.stride;
    alignas(16) uint8_t staged[64];
    alignas(16) uint16_t values[2][3][8];
    uint8_t* out = a.output;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* row = a.origin + y * stride;
        // Blocks start at multiples of 16, so half h always holds the columns of parity h and
        // site[h] is its colour.
        const int site[2] = {SiteColor(bayerType, y, 0), SiteColor(bayerType, y, 1)};
        const int rowOther = RowColor(bayerType, y);
        for (int x0 = 0; x0 < a.width; x0 += 16) {
            const uint8_t* p = row + x0;
            // Loads at -2, 0 and +2 keep the parity of the split, so lane k of each register
            // belongs to the same pixel pair and no lane shuffles are needed.
            const Half mid[3] = {Load(p - 2), Load(p), Load(p + 2)};
            const Half up[3] = {Load(p - stride - 2), Load(p - stride), Load(p - stride + 2)};
            const Half down[3] = {Load(p + stride - 2), Load(p + stride), Load(p + stride + 2)};
            const Half up2 = Load(p - 2 * stride), down2 = Load(p + 2 * stride);
            Neighbours q[2];
            // Even columns x = x0 + 2k.
            q[0].c = mid[1].lo;
            // For column 0 of a block, the load at -2 has columns -2, 0, ... in lo and -1, 1, ...
            // in hi, so the left neighbour is mid[0].hi.
            q[0].w1 = mid[0].hi;
            q[0].e1 = mid[1].hi;
            q[0].w2 = mid[0].lo;
            q[0].e2 = mid[2].lo;
            q[0].n1 = up[1].lo;
            q[0].s1 = down[1].lo;
            q[0].n2 = up2.lo;
            q[0].s2 = down2.lo;
            q[0].d = _mm_add_epi16(_mm_add_epi16(up[0].hi, up[1].hi), _mm_add_epi16(down[0].hi, down[1].hi));
            // Odd columns x = x0 + 1 + 2k.
            q[1].c = mid[1].hi;
            // For column 1 the neighbours are columns 0 and 2, which are lane 0 of mid[1].lo and
            // mid[2].lo.
            q[1].w1 = mid[1].lo;
            q[1].e1 = mid[2].lo;
            q[1].w2 = mid[0].hi;
            q[1].e2 = mid[2].hi;
            q[1].n1 = up[1].hi;
            q[1].s1 = down[1].hi;
            q[1].n2 = up2.hi;
            q[1].s2 = down2.hi;
            q[1].d = _mm_add_epi16(_mm_add_epi16(up[1].lo, up[2].lo), _mm_add_epi16(down[1].lo, down[2].lo));

            __m128i bgra[2][2];  // [half][B|G<<8, R|A<<8]
            for (int h = 0; h < 2; ++h) {
                __m128i rgb[3];
                Interpolate(q[h], site[h], rowOther, rgb);
                for (int c = 0; c < 3; ++c)
                    rgb[c] = Gained(rgb[c], gain[c]);
                if (V == CFilterBayer::kGrey) {
                    // 150 * 255 = 38250 still fits an unsigned lane, so the low product is exact
                    // provided the shift is logical.
                    __m128i grey = _mm_srli_epi16(_mm_mullo_epi16(rgb[kRed], _mm_set1_epi16(77)), 8);
                    grey = _mm_add_epi16(grey, _mm_srli_epi16(_mm_mullo_epi16(rgb[kGreen], _mm_set1_epi16(150)), 8));
                    grey = _mm_add_epi16(grey, _mm_srli_epi16(_mm_mullo_epi16(rgb[kBlue], _mm_set1_epi16(29)), 8));
                    rgb[0] = rgb[1] = rgb[2] = grey;
                } else if (useMatrix) {
                    // A copy, because the loop overwrites rgb while later outputs still need the
                    // inputs.
                    const __m128i in[3] = {rgb[0], rgb[1], rgb[2]};
                    for (int j = 0; j < 3; ++j)
                        rgb[j] = MatrixOutput(m, in, j);
                }
                if (useGamma) {
                    // SSE2 has no table lookup, so the lanes go to memory and are looked up one by
                    // one below. bgra stays unset on this path.
                    for (int c = 0; c < 3; ++c)
                        _mm_store_si128(reinterpret_cast<__m128i*>(values[h][c]), rgb[c]);
                    continue;
                }
                bgra[h][0] = _mm_or_si128(rgb[kBlue], _mm_slli_epi16(rgb[kGreen], 8));
                // Every lane is at most 255, so two channels fit in one lane without overlap; the
                // high byte here is the opaque fourth byte.
                bgra[h][1] = _mm_or_si128(rgb[kRed], _mm_set1_epi16(static_cast<short>(0xFF00)));
            }
            const int count = a.width - x0 < 16 ? a.width - x0 : 16;
            if (useGamma) {
                // The fourth byte keeps what the buffer held.
                for (int i = 0; i < count; ++i, out += 4) {
                    // Pixel 5 is in the odd half, lane 2.
                    const int h = i & 1, k = i >> 1;
                    out[0] = a.gamma[values[h][kBlue][k]];
                    out[1] = a.gamma[values[h][kGreen][k]];
                    out[2] = a.gamma[values[h][kRed][k]];
                }
                continue;
            }
            // The 16-bit unpacks build whole pixels, columns 0, 2, 4, 6 in evenLo and 1, 3, 5, 7
            // in oddLo. The 32-bit unpacks then alternate them into 0, 1, 2, 3 and so on.
            const __m128i evenLo = _mm_unpacklo_epi16(bgra[0][0], bgra[0][1]);
            const __m128i evenHi = _mm_unpackhi_epi16(bgra[0][0], bgra[0][1]);
            const __m128i oddLo = _mm_unpacklo_epi16(bgra[1][0], bgra[1][1]);
            const __m128i oddHi = _mm_unpackhi_epi16(bgra[1][0], bgra[1][1]);
            const __m128i pixels[4] = {_mm_unpacklo_epi32(evenLo, oddLo), _mm_unpackhi_epi32(evenLo, oddLo),
                                       _mm_unpacklo_epi32(evenHi, oddHi), _mm_unpackhi_epi32(evenHi, oddHi)};
            if (count == 16) {
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), pixels[k]);
            } else {
                // A partial block is staged, so nothing is written past the end of the output. At
                // width 20 the second block has 4 pixels and copies 16 bytes.
                for (int k = 0; k < 4; ++k)
                    _mm_store_si128(reinterpret_cast<__m128i*>(staged + 16 * k), pixels[k]);
                std::memcpy(out, staged, 4 * static_cast<size_t>(count));
            }
            out += 4 * count;
        }
    }
}

}  // namespace

// True tells DemosaicRows that the work is done, so the scalar rows are not run as well.
bool DemosaicRowsSse2(const KernelArgs& a, int bayerType, CFilterBayer::Variant variant)
{
    switch (variant) {
    case CFilterBayer::kPlain: RunRows<CFilterBayer::kPlain>(a, bayerType); break;
    case CFilterBayer::kMatrix: RunRows<CFilterBayer::kMatrix>(a, bayerType); break;
    case CFilterBayer::kGamma: RunRows<CFilterBayer::kGamma>(a, bayerType); break;
    case CFilterBayer::kMatrixGamma: RunRows<CFilterBayer::kMatrixGamma>(a, bayerType); break;
    case CFilterBayer::kGrey: RunRows<CFilterBayer::kGrey>(a, bayerType); break;
    }
    return true;
}

}  // namespace sablon

#else

namespace sablon {
// Writes nothing; the false result makes DemosaicRows use the scalar form.
bool DemosaicRowsSse2(const KernelArgs&, int, CFilterBayer::Variant) { return false; }
}  // namespace sablon

#endif
