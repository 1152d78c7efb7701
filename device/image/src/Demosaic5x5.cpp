// The high-quality demosaic: 5 x 5 interpolation, gains, and by variant the
// colour matrix and gamma table, or grey. The results are fixed to the byte
// (16-bit lanes, wrapping matrix accumulators), whatever computes them. This
// file holds the scalar form, which is the definition the SSE2 form is
// tested against, and the kernels' entry points.
#include "device/image/FilterBayer.h"
#include "DemosaicRows.h"
#include "Interpolate5x5.h"

#include <cstddef>
#include <algorithm>

namespace sablon {

namespace {

// Multiplies by a gain in units of 1/128 and saturates at 255. A gain of 192 is 1.5: 100 gives
// 19200 >> 7 = 150, while 200 gives 38400, past the limit of 32640, and so 255.
inline int Gained(int v, unsigned gain)
{
    const unsigned product = static_cast<unsigned>(v) * gain;
    return product >= (255u << 7) ? 255 : static_cast<int>(product >> 7);
}

// Output j is the row vector (in, 1) times column j, in units of 1/64; elements 12 to 14 are the
// offsets. Positive and negative terms are summed apart in 16 bits and wrap: 255 * 300 = 76500 is
// kept as 10964, which gives 171 and not 255. The SSE2 lanes wrap the same way, so a wider
// accumulator here would break the match.
inline int MatrixOutput(const KernelArgs& a, const int in[3], int j)
{
    uint16_t pos = a.signs[12 + j] ? static_cast<uint16_t>(a.magnitude[12 + j]) : 0;
    uint16_t neg = a.signs[12 + j] ? 0 : static_cast<uint16_t>(a.magnitude[12 + j]);
    for (int i = 0; i < 3; ++i) {
        const uint16_t product = static_cast<uint16_t>(static_cast<unsigned>(in[i]) * a.magnitude[4 * i + j]);
        if (a.signs[4 * i + j])
            pos = static_cast<uint16_t>(pos + product);
        else
            neg = static_cast<uint16_t>(neg + product);
    }
    // Each sum is shifted before the subtraction. With pos 64 and neg 63 this gives 1 - 0 = 1,
    // where shifting the difference would give 0.
    const int v = (pos >> 6) - (neg >> 6);
    return v <= 0 ? 0 : std::min(v, 255);
}

// Walks the plane row by row and writes packed pixels in blue, green, red order, with no padding
// between output rows. The variant is a template argument, so its tests are constant within each
// instance. Gains come first, then the matrix, then the gamma table.
template <CFilterBayer::Variant V>
void RunRows(const KernelArgs& a, int bayerType)
{
    const bool matrix = V == CFilterBayer::kMatrix || V == CFilterBayer::kMatrixGamma;
    const bool gamma = V == CFilterBayer::kGamma || V == CFilterBayer::kMatrixGamma;
    uint8_t* out = a.output;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* row = a.origin + static_cast<ptrdiff_t>(y) * a.stride;
        // Site colours repeat every two columns, so two entries serve the whole row.
        const int site[2] = {SiteColor(bayerType, y, 0), SiteColor(bayerType, y, 1)};
        const int rowOther = RowColor(bayerType, y);
        for (int x = 0; x < a.width; ++x, out += 4) {
            int rgb[3];
            Interpolate(row + x, a.stride, site[x & 1], rowOther, rgb);
            for (int c = 0; c < 3; ++c)
                rgb[c] = Gained(rgb[c], a.gain[c]);
            if (V == CFilterBayer::kGrey) {
                // The weights add up to 256, but each product is shifted by itself, so white comes
                // out as 76 + 149 + 28 = 253. The SSE2 form truncates at the same points. Grey
                // uses neither the matrix nor the gamma table.
                const int grey = ((77 * rgb[kRed]) >> 8) + ((150 * rgb[kGreen]) >> 8) + ((29 * rgb[kBlue]) >> 8);
                out[0] = out[1] = out[2] = static_cast<uint8_t>(grey);
                out[3] = 255;
                continue;
            }
            // The matrix reads rgb and writes v, so one output never feeds the next. Both hold
            // 0..255, which keeps the gamma index within 256 entries.
            int v[3] = {rgb[0], rgb[1], rgb[2]};
            if (matrix)
                for (int j = 0; j < 3; ++j)
                    v[j] = MatrixOutput(a, rgb, j);
            if (gamma) {
                // The fourth byte keeps what the buffer held.
                out[0] = a.gamma[v[kBlue]];
                out[1] = a.gamma[v[kGreen]];
                out[2] = a.gamma[v[kRed]];
            } else {
                out[0] = static_cast<uint8_t>(v[kBlue]);
                out[1] = static_cast<uint8_t>(v[kGreen]);
                out[2] = static_cast<uint8_t>(v[kRed]);
                out[3] = 255;
            }
        }
    }
}

}  // namespace

void DemosaicRowsScalar(const KernelArgs& a, int bayerType, CFilterBayer::Variant variant)
{
    switch (variant) {
    case CFilterBayer::kPlain: RunRows<CFilterBayer::kPlain>(a, bayerType); break;
    case CFilterBayer::kMatrix: RunRows<CFilterBayer::kMatrix>(a, bayerType); break;
    case CFilterBayer::kGamma: RunRows<CFilterBayer::kGamma>(a, bayerType); break;
    case CFilterBayer::kMatrixGamma: RunRows<CFilterBayer::kMatrixGamma>(a, bayerType); break;
    case CFilterBayer::kGrey: RunRows<CFilterBayer::kGrey>(a, bayerType); break;
    }
}

}  // namespace sablon

// Common end of the named kernels: repacks the vector arguments and members as KernelArgs and runs
// the rows. A Bayer type outside 0..3, an empty size or a null buffer returns with the output
// untouched.
void CFilterBayer::RunKernel(int bayerType, Variant variant, const uint8_t* origin, uint8_t* output,
                             const SablonVector16* redGain, const SablonVector16* greenGain,
                             const SablonVector16* blueGain, const SablonVector16* matrix)
{
    if (bayerType < 0 || bayerType > 3 || m_width <= 0 || m_height <= 0 || !origin || !output)
        return;
    sablon::KernelArgs a;
    a.origin = origin;
    a.output = output;
    a.width = m_width;
    a.height = m_height;
    a.stride = m_planeStride;
    // One lane is enough, because Dispatch fills all lanes of a vector with the same value.
    a.gain[sablon::kRed] = redGain->lane[0];
    a.gain[sablon::kGreen] = greenGain->lane[0];
    a.gain[sablon::kBlue] = blueGain->lane[0];
    for (int k = 0; k < 16; ++k)
        a.magnitude[k] = matrix[k].lane[0];
    a.signs = m_matrixSigns;
    a.gamma = m_currentGamma;
    // The gamma loops index the table without a test, so a missing table must change the variant
    // here. The fallback variants also write 255 to the fourth byte, which the gamma variants
    // leave alone.
    if ((variant == kGamma || variant == kMatrixGamma) && !a.gamma)
        variant = variant == kGamma ? kPlain : kMatrix;
    sablon::DemosaicRows(a, bayerType, variant);
}

// Each kernel only fixes a Bayer type and a variant. Despite the Sse2 in the names, DemosaicRows
// falls back to the scalar rows in a build without SSE2.
#define SABLON_DEFINE_KERNEL(name, type, variant)                                                                      \
    void CFilterBayer::name(const uint8_t* origin, uint8_t* output, const SablonVector16* redGain,                     \
                            const SablonVector16* greenGain, const SablonVector16* blueGain,                           \
                            const SablonVector16* matrix)                                                              \
    {                                                                                                                  \
        RunKernel(type, variant, origin, output, redGain, greenGain, blueGain, matrix);                                \
    }

// The type number is the first index of the table in SiteColor, so the two must stay in the same
// order.
SABLON_DEFINE_KERNEL(DemosaicGrbgSse2, 0, kPlain)
SABLON_DEFINE_KERNEL(DemosaicBggrSse2, 1, kPlain)
SABLON_DEFINE_KERNEL(DemosaicRggbSse2, 2, kPlain)
SABLON_DEFINE_KERNEL(DemosaicGbrgSse2, 3, kPlain)
SABLON_DEFINE_KERNEL(DemosaicGrbgMatrixSse2, 0, kMatrix)
SABLON_DEFINE_KERNEL(DemosaicBggrMatrixSse2, 1, kMatrix)
SABLON_DEFINE_KERNEL(DemosaicRggbMatrixSse2, 2, kMatrix)
SABLON_DEFINE_KERNEL(DemosaicGbrgMatrixSse2, 3, kMatrix)
SABLON_DEFINE_KERNEL(DemosaicGrbgGammaSse2, 0, kGamma)
SABLON_DEFINE_KERNEL(DemosaicBggrGammaSse2, 1, kGamma)
SABLON_DEFINE_KERNEL(DemosaicRggbGammaSse2, 2, kGamma)
SABLON_DEFINE_KERNEL(DemosaicGbrgGammaSse2, 3, kGamma)
SABLON_DEFINE_KERNEL(DemosaicGrbgMatrixGammaSse2, 0, kMatrixGamma)
SABLON_DEFINE_KERNEL(DemosaicBggrMatrixGammaSse2, 1, kMatrixGamma)
SABLON_DEFINE_KERNEL(DemosaicRggbMatrixGammaSse2, 2, kMatrixGamma)
SABLON_DEFINE_KERNEL(DemosaicGbrgMatrixGammaSse2, 3, kMatrixGamma)
SABLON_DEFINE_KERNEL(DemosaicGrbgGreySse2, 0, kGrey)
SABLON_DEFINE_KERNEL(DemosaicBggrGreySse2, 1, kGrey)
SABLON_DEFINE_KERNEL(DemosaicRggbGreySse2, 2, kGrey)
SABLON_DEFINE_KERNEL(DemosaicGbrgGreySse2, 3, kGrey)
