/*
 * Finds the red and blue gains that bring the average colour of a Bayer plane to grey, with green
 * fixed at 128. Measure stores the plane's stride and then takes one of two routes: plain channel
 * means over the samples, or a colorimetric mean in XYZ that leaves out dark and very bright
 * pixels. Both routes finish in GreyWorldGains, which rejects unusable means and leaves the
 * caller's gains alone. Resize has to come first, because it sets the geometry and the buffers
 * that the colorimetric route works in.
 */
#include "device/image/WhiteBalance.h"
#include "Interpolate5x5.h"

#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace sablon;

uint8_t g_srgbGammaTable[256];

// Maps a linear level to its sRGB code, cut to a whole number instead of rounded. Index 0 alone
// takes the linear branch, since 1 / 255 is already above 0.00304.
void BuildSrgbGammaTable()
{
    for (int i = 0; i < 256; ++i) {
        const double v = i / 255.0;
        const double e = v <= 0.00304 ? 12.92 * v * 255.0 : (1.055 * std::pow(v, 1.0 / 2.4) - 0.055) * 255.0;
        g_srgbGammaTable[i] = e > 255.0 ? 255 : e < 0.0 ? 0 : static_cast<uint8_t>(e);
    }
}

// The sum s and the 3 cancel out, so each gain is 128 x green mean / channel mean. Means of 60,
// 120 and 120 give red 256, green 128 and blue 128.
bool GreyWorldGains(double meanRed, double meanGreen, double meanBlue, int* red, int* green, int* blue)
{
    // The negated comparisons also catch NaN, which would pass a test for <= 0. The outputs are
    // not touched on failure.
    if (!(meanRed > 0) || !(meanGreen > 0) || !(meanBlue > 0) || !std::isfinite(meanRed + meanGreen + meanBlue))
        return false;
    const double s = (meanGreen + meanRed) + meanBlue;
    const double g = (s / meanGreen) / 3;
    // Gains beyond 16 bits would wrap in the demosaic.
    auto clamp = [](double v) { return v >= 65535.0 ? 65535 : v <= 0.0 ? 0 : static_cast<int>(v); };
    *red = clamp(((s / meanRed) / 3 * 128) / g);
    *blue = clamp(((s / meanBlue) / 3 * 128) / g);
    *green = 128;
    return true;
}

CWhiteBalance::CWhiteBalance() { BuildSrgbGammaTable(); }

CWhiteBalance::~CWhiteBalance()
{
    std::free(m_mask);
    std::free(m_colors);
    m_width = m_height = 0;
}

void CWhiteBalance::Resize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // A new size drops both buffers; the same size keeps and clears them. A buffer that calloc
    // could not supply stays null and is tried again at the next call.
    if (width != m_width || height != m_height) {
        std::free(m_mask);
        std::free(m_colors);
        m_mask = nullptr;
        m_colors = nullptr;
        m_width = width;
        m_height = height;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // New buffers come zeroed from calloc, which takes large blocks from
    // pages the system has zeroed already: a full sensor's 13 bytes a pixel
    // are not cleared once more at every Play.
    if (m_mask)
        std::memset(m_mask, 0, pixels);
    else
        m_mask = static_cast<uint8_t*>(std::calloc(pixels, 1));
    if (m_colors)
        std::memset(m_colors, 0, pixels * 3 * sizeof(float));
    else
        m_colors = static_cast<float*>(std::calloc(pixels * 3, sizeof(float)));
}

bool CWhiteBalance::Measure(const uint8_t* origin, int bayerType, int method, int planeStride, int* red, int* green,
                            int* blue)
{
    m_planeStride = planeStride;
    // Types beyond the four layouts measure as GBRG.
    if (bayerType < 0 || bayerType > 3)
        bayerType = 3;
    // Any method but 0 is colorimetric. Without its buffers the measurement falls back to the grey
    // world.
    if (method != 0 && HasBuffers())
        return MeasureColorimetric(origin, bayerType, red, green, blue);
    return MeasureGreyWorld(origin, bayerType, red, green, blue);
}

bool CWhiteBalance::MeasureGreyWorld(const uint8_t* origin, int bayerType, int* red, int* green, int* blue)
{
    uint32_t sum[3] = {}, count[3] = {};
    // Rounds up to whole blocks of 16 columns: a width of 40 reads 48 samples a row, so the rows
    // must be readable that far past the picture.
    const int blocks = m_width > 0 ? (m_width + 15) / 16 : 0;
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* row = origin + static_cast<ptrdiff_t>(y) * m_planeStride;
        // A Bayer row holds two colours in turn, so one lookup for each column parity serves the
        // whole row.
        const int even = SiteColor(bayerType, y, 0), odd = SiteColor(bayerType, y, 1);
        uint32_t evenSum = 0, oddSum = 0;
        for (int x = 0; x < 16 * blocks; x += 2) {
            evenSum += row[x];
            oddSum += row[x + 1];
        }
        sum[even] += evenSum;
        sum[odd] += oddSum;
        count[even] += 8u * blocks;
        count[odd] += 8u * blocks;
    }
    // A plane without rows or columns leaves the counts at zero, and the divisions below must not
    // see that.
    if (!count[kRed] || !count[kGreen] || !count[kBlue])
        return false;
    return GreyWorldGains(static_cast<double>(sum[kRed]) / count[kRed],
                          static_cast<double>(sum[kGreen]) / count[kGreen],
                          static_cast<double>(sum[kBlue]) / count[kBlue], red, green, blue);
}

// The four layout forms differ in the type they pass on. They use m_planeStride as it stands and
// drop the result, so unusable means show up as unchanged gains.
void CWhiteBalance::MeasureGainsGrbgSse2(const uint8_t* origin, int* red, int* green, int* blue)
{
    MeasureGreyWorld(origin, 0, red, green, blue);
}

void CWhiteBalance::MeasureGainsBggrSse2(const uint8_t* origin, int* red, int* green, int* blue)
{
    MeasureGreyWorld(origin, 1, red, green, blue);
}

void CWhiteBalance::MeasureGainsRggbSse2(const uint8_t* origin, int* red, int* green, int* blue)
{
    MeasureGreyWorld(origin, 2, red, green, blue);
}

void CWhiteBalance::MeasureGainsGbrgSse2(const uint8_t* origin, int* red, int* green, int* blue)
{
    MeasureGreyWorld(origin, 3, red, green, blue);
}

namespace {
// Undoes the sRGB encoding. Level 10 (0.0392) still takes the linear part, level 11 the power.
double LinearLight(int level)
{
    const double v = level / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
}  // namespace

void CWhiteBalance::CollectColors(const uint8_t* origin, int bayerType)
{
    // Samples are bytes, so 256 entries spare a pow for each channel of each pixel.
    double linear[256];
    for (int i = 0; i < 256; ++i)
        linear[i] = LinearLight(i);
    // Even rows alone are filled in. The loops in MeasureColorimetric must keep the same step of
    // 2, as the odd rows hold no colours.
    for (int y = 0; y < m_height; y += 2) {
        const uint8_t* row = origin + static_cast<ptrdiff_t>(y) * m_planeStride;
        const int site[2] = {SiteColor(bayerType, y, 0), SiteColor(bayerType, y, 1)};
        const int rowOther = RowColor(bayerType, y);
        for (int x = 0; x < m_width; ++x) {
            int rgb[3];
            Interpolate(row + x, m_planeStride, site[x & 1], rowOther, rgb);
            const double r = linear[rgb[kRed]], g = linear[rgb[kGreen]], b = linear[rgb[kBlue]];
            float* xyz = m_colors + 3 * (static_cast<size_t>(y) * m_width + x);
            xyz[0] = static_cast<float>(0.4124f * r + 0.3576f * g + 0.1805f * b);
            xyz[1] = static_cast<float>(0.2126f * r + 0.7152f * g + 0.0722f * b);
            xyz[2] = static_cast<float>(0.0193f * r + 0.1192f * g + 0.9505f * b);
        }
    }
}

bool CWhiteBalance::MeasureColorimetric(const uint8_t* origin, int bayerType, int* red, int* green, int* blue)
{
    CollectColors(origin, bayerType);
    for (int y = 0; y < m_height; y += 2)
        for (int x = 0; x < m_width; ++x) {
            const size_t i = static_cast<size_t>(y) * m_width + x;
            float* xyz = m_colors + 3 * i;
            m_mask[i] = 1;
            // Drops pixels too dark to tell a colour: grey level 63 has a Y of about 0.0497 and
            // goes, level 64 has about 0.0513 and stays.
            if (xyz[1] < 0.05f) {
                xyz[0] = xyz[1] = xyz[2] = 0;
                m_mask[i] = 0;
            }
        }
    // Leave out bright outliers (highlights, light sources) until the
    // thresholds settle.
    double mean[3] = {}, previous[3] = {};
    for (int pass = 0; pass < 5; ++pass) {
        double sum[3] = {};
        ptrdiff_t count = 0;
        for (int y = 0; y < m_height; y += 2)
            for (int x = 0; x < m_width; ++x) {
                const size_t i = static_cast<size_t>(y) * m_width + x;
                if (!m_mask[i])
                    continue;
                for (int c = 0; c < 3; ++c)
                    sum[c] += m_colors[3 * i + c];
                ++count;
            }
        double threshold[3];
        for (int c = 0; c < 3; ++c) {
            // The extra 1 keeps the division defined when no pixel is left, and the means then
            // come out as 0.
            mean[c] = sum[c] / static_cast<double>(count + 1);
            threshold[c] = 3 * mean[c];
        }
        for (int y = 0; y < m_height; y += 2)
            for (int x = 0; x < m_width; ++x) {
                const size_t i = static_cast<size_t>(y) * m_width + x;
                const float* xyz = m_colors + 3 * i;
                // One component above three times its mean is enough: with a mean Y of 0.2, a
                // pixel with Y above 0.6 goes. Pixels are never put back.
                if (xyz[0] > threshold[0] || xyz[1] > threshold[1] || xyz[2] > threshold[2])
                    m_mask[i] = 0;
            }
        // Exact comparison works here: once a pass removes nothing, the next one adds the same
        // numbers in the same order.
        const bool settled = threshold[0] == previous[0] && threshold[1] == previous[1] && threshold[2] == previous[2];
        std::memcpy(previous, threshold, sizeof previous);
        if (settled)
            break;
    }
    // The 1 keeps the total above zero for a black frame. All three means share the divisor, so
    // their proportions hold.
    const double total = mean[0] + mean[1] + mean[2] + 1;
    const double x = mean[0] / total, y = mean[1] / total, z = mean[2] / total;
    const double linear[3] = {3.2406f * x - 1.5372f * y - 0.4986f * z, -0.9689f * x + 1.8758f * y + 0.0415f * z,
                              0.0557f * x - 0.2040f * y + 1.0570f * z};
    int encoded[3];
    for (int c = 0; c < 3; ++c) {
        // Values outside 0 to 1 can come out of the matrix and would index beyond the 256 table
        // entries.
        const double v = linear[c] < 0 ? 0 : linear[c] > 1 ? 1 : linear[c];
        encoded[c] = g_srgbGammaTable[static_cast<int>(255 * v)];
    }
    return GreyWorldGains(encoded[kRed], encoded[kGreen], encoded[kBlue], red, green, blue);
}
