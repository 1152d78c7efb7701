/*
 * Blends two images of equal size into a wipe, using a grey mask that decides when each pixel
 * changes over. CreateTransition reads an entry of the transition archive by index and decodes it
 * into the mask the new wipe owns. Render scales that mask to the output size once, keeps its
 * green channel as a cache for later calls, and compares each mask value with a level derived from
 * progress. Dark mask pixels change to the second image first, bright ones last. Without a mask to
 * work from, the wipe turns into a hard cut.
 */
#include "Quadrel/Transition.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Quadrel/Decode.h"
#include "Quadrel/Image.h"
#include "Quadrel/ImageS.h"
#include "zip_file.h"

namespace Quadrel {

// Takes byte 1 of each four-byte pixel as the grey value. An invalid source leaves target
// untouched.
void ExtractGreen(const CImage& source, CImageS& target)
{
    if (!source.IsValid())
        return;
    target.Create(source.m_nWidth, source.m_nHeight);
    if (target.m_pBits == nullptr)
        return;
    for (int y = 0; y < source.m_nHeight; ++y) {
        const uint8_t* in = source.m_pBits + static_cast<ptrdiff_t>(y) * source.m_nPitch;
        uint8_t* out = target.m_pBits + static_cast<ptrdiff_t>(y) * target.m_nPitch;
        for (int x = 0; x < source.m_nWidth; ++x)
            out[x] = in[x * 4 + 1];
    }
}

}  // namespace Quadrel

namespace {

bool SameSize(const Quadrel::CImage* a, const Quadrel::CImage* b)
{
    return a->m_nWidth == b->m_nWidth && a->m_nHeight == b->m_nHeight;
}

// The cast widens the offset before the multiplication, so a large image cannot overflow int.
inline uint8_t* Row(const Quadrel::CImage* image, int y)
{
    return image->m_pBits + static_cast<ptrdiff_t>(y) * image->m_nPitch;
}

// Without a usable mask the wipe becomes a cut at half way.
void RenderCut(Quadrel::CImage* output, const Quadrel::CImage* from, const Quadrel::CImage* to, int progress)
{
    // Progress 49 still shows from, 50 already shows to.
    const Quadrel::CImage* shown = progress < 50 ? from : to;
    for (int y = 0; y < output->m_nHeight; ++y) {
        const uint8_t* in = Row(shown, y);
        uint8_t* out = Row(output, y);
        for (int x = 0; x < output->m_nWidth; ++x) {
            std::memcpy(out + x * 4, in + x * 4, 3);
            out[x * 4 + 3] = 255;
        }
    }
}

}  // namespace

CTransitionWipe::~CTransitionWipe()
{
    delete m_pMask;
    delete m_pMaskCache;
}

void CTransitionWipe::Render(Quadrel::CImage* output, const Quadrel::CImage* from, const Quadrel::CImage* to,
                             int progress)
{
    // The loops below run over all three images with the output's dimensions, so a size mismatch
    // would read past a row or the buffer. The output stays unchanged in that case.
    if (output == nullptr || from == nullptr || to == nullptr || output->m_pBits == nullptr ||
        from->m_pBits == nullptr || to->m_pBits == nullptr || !SameSize(output, from) || !SameSize(output, to)) {
        return;
    }
    const int width = output->m_nWidth;
    const int height = output->m_nHeight;
    progress = std::min(std::max(progress, 0), 100);

    // Only the size is compared: a mask replaced after a Render at the same size would not reach
    // the cache.
    if (m_pMaskCache != nullptr && (m_pMaskCache->m_nWidth != width || m_pMaskCache->m_nHeight != height)) {
        delete m_pMaskCache;
        m_pMaskCache = nullptr;
    }
    if (m_pMaskCache == nullptr && m_pMask != nullptr && m_pMask->IsValid()) {
        auto* cache = new Quadrel::CImageS();
        cache->Create(width, height);
        Quadrel::CImage scaled(width, height);
        m_pMask->Stretch(scaled, true);
        Quadrel::ExtractGreen(scaled, *cache);
        m_pMaskCache = cache;
    }
    if (m_pMaskCache == nullptr || m_pMaskCache->m_pBits == nullptr) {
        RenderCut(output, from, to, progress);
        return;
    }

    // The gain is single precision; the product and rounding are not, so
    // that progress 50 gives 127 as 127.4999... + 0.5 should.
    const int level = static_cast<int>(static_cast<double>(m_fGain) * progress + 0.5);
    int edge = m_nEdge;
    int slope = m_nSlope;
    // Near the end the edge shrinks to the grey levels left above level, and the slope steepens to
    // match. With level 250 and a larger m_nEdge, edge becomes 5 and slope 51, so mask 250 gives
    // weight 255, 249 gives 204 and 245 gives 0.
    if (255 - level <= edge) {
        edge = 255 - level;
        // At full progress no grey level lies inside the edge.
        slope = edge > 0 ? 255 / edge : 0;
    }
    // Returns the share of from, 0 to 255; to gets the rest.
    auto weight = [level, edge, slope](int m) -> int {
        if (m > level)
            return 255;
        const int d = level - m;
        return d < edge ? 255 - slope * d : 0;
    };

    const __m128i full = _mm_set1_epi16(255);
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const int groups = width / 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* mask = m_pMaskCache->m_pBits + static_cast<ptrdiff_t>(y) * m_pMaskCache->m_nPitch;
        const uint8_t* a = Row(from, y);
        const uint8_t* b = Row(to, y);
        uint8_t* out = Row(output, y);
        for (int g = 0; g < groups; ++g) {
            const int x = g * 4;
            const short w0 = static_cast<short>(weight(mask[x])), w1 = static_cast<short>(weight(mask[x + 1]));
            const short w2 = static_cast<short>(weight(mask[x + 2])), w3 = static_cast<short>(weight(mask[x + 3]));
            // The intrinsic lists the highest lane first, so w0 lands on the four channels of
            // pixel x, which the low unpack yields.
            const __m128i wLow = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0);
            const __m128i wHigh = _mm_set_epi16(w3, w3, w3, w3, w2, w2, w2, w2);
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x * 4));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x * 4));
            // Each product and their sum stay below 65536: unsigned 16-bit lanes.
            const __m128i low =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), _mm_sub_epi16(full, wLow)),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wLow)),
                               8);
            const __m128i high =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), _mm_sub_epi16(full, wHigh)),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wHigh)),
                               8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                             _mm_or_si128(_mm_packus_epi16(low, high), opaque));
        }
        // Columns left over when width is no multiple of 4: width 10 leaves 8 and 9. The
        // arithmetic must match the vector form, or these columns would differ visibly.
        for (int x = groups * 4; x < width; ++x) {
            const int w = weight(mask[x]);
            for (int c = 0; c < 3; ++c) {
                out[x * 4 + c] = static_cast<uint8_t>((b[x * 4 + c] * (255 - w) + a[x * 4 + c] * w) >> 8);
            }
            out[x * 4 + 3] = 255;
        }
    }
}

int GetTransitionCount() { return static_cast<int>(TransitionArchive().m_names.size()); }

// Returns null for an index out of range; otherwise the caller owns the result and hands it to
// DestroyTransition.
Quadrel::CTransition* CreateTransition(int index)
{
    CZipFile& archive = TransitionArchive();
    if (index < 0 || index >= GetTransitionCount())
        return nullptr;
    auto* wipe = new CTransitionWipe();
    std::vector<uint8_t> bytes;
    // If the entry cannot be read, the wipe keeps no mask and Render cuts.
    if (archive.ReadEntryAt(static_cast<size_t>(index), bytes)) {
        auto* mask = new Quadrel::CImage();
        // The decoding result is not examined here; Render tests the mask with IsValid before
        // using it.
        Quadrel::DecodeImageMemory(mask, bytes.data(), static_cast<int64_t>(bytes.size()));
        wipe->m_pMask = mask;
    }
    return wipe;
}

// Deletes through the base type, so CTransition's destructor must be virtual for the masks to be
// freed. Null is accepted.
void DestroyTransition(Quadrel::CTransition* transition) { delete transition; }
