/*
 * Keeps a padded copy of the raw Bayer frame, together with the gains, colour matrix and gamma
 * table, and runs the demosaic kernels on it. Resize allocates the plane and LoadPaddedRows fills
 * it; the demosaic and white balance calls ignore their raw pointer and read the plane, so loading
 * must come first. DemosaicColorSse2 and DemosaicGreySse2 take a fresh copy of the matrix, while
 * DemosaicFrame uses the one left by the last TakeFrameMatrix.
 */
#include "device/image/FilterBayer.h"

#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>

CFilterBayer::CFilterBayer() = default;

CFilterBayer::~CFilterBayer() { std::free(m_plane); }

// The same size again keeps the plane and its contents; any other size drops them. An empty size
// leaves no plane.
void CFilterBayer::Resize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    std::free(m_plane);
    m_plane = nullptr;
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) {
        m_alignedWidth = m_planeStride = 0;
        return;
    }
    // Room for whole 16-byte loads past the last block, and two border
    // columns on the left (the origin sits five bytes into each row).
    m_alignedWidth = 16 * ((width + 16) / 16);
    // The aligned width exceeds the width by 1 to 16: 640 gives 656 and a stride of 667.
    m_planeStride = m_alignedWidth + 11;
    // Two border rows above and two below, with an odd height rounded up: height 5 takes 10 rows.
    const size_t rows = static_cast<size_t>(height) + (height & 1) + 4;
    m_plane = static_cast<uint8_t*>(std::calloc(rows, static_cast<size_t>(m_planeStride)));
    m_whiteBalance.Resize(width, height);
}

void CFilterBayer::LoadPaddedRows(const uint8_t* raw, int pitch)
{
    uint8_t* const origin = GetOrigin();
    if (!origin || !raw)
        return;
    // A pitch of 0 means tightly packed rows.
    if (pitch == 0)
        pitch = m_width;
    const ptrdiff_t stride = m_planeStride;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(origin + y * stride, raw + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(m_width));
    // Frames this small are not mirrored; their borders keep the zeros from calloc.
    if (m_width < 8 || m_height < 8)
        return;
    // Mirror the rows first, then every row's columns, so the corners are
    // mirrored too. Image rows 0 and 1 are replaced by the mirror as well.
    auto copyRow = [&](int to, int from) {
        std::memcpy(origin + to * stride, origin + from * stride, static_cast<size_t>(m_width));
    };
    // Each copy moves an even number of rows, so a border row has the Bayer colours its position
    // calls for. At height 100, row 100 comes from 96 and row 101 from 97. The column copies below
    // keep parity likewise.
    copyRow(-2, 4);
    copyRow(-1, 3);
    copyRow(0, 4);
    copyRow(1, 3);
    copyRow(m_height, m_height - 4);
    copyRow(m_height + 1, m_height - 3);
    for (int y = -2; y <= m_height + 1; ++y) {
        uint8_t* row = origin + y * stride;
        row[-1] = row[1];
        row[-2] = row[2];
        row[m_width] = row[m_width - 2];
        row[m_width + 1] = row[m_width - 3];
    }
}

namespace {
int GammaIndex(int gamma)
{
    // Compared unsigned: negative values count as too large.
    return static_cast<unsigned>(gamma) > 200u ? 120 : gamma;
}
}  // namespace

// Tables are built on first use and kept. Gamma 0 means no table, and values outside 0..200 share
// the entry for 120.
void CFilterBayer::BuildGammaTable(int gamma)
{
    if (gamma == 0)
        return;
    GammaTable& t = m_gammaTables[GammaIndex(gamma)];
    if (t.built)
        return;
    const double exponent = GammaIndex(gamma) / 100.0;
    // The exponent is gamma / 100 and the result is truncated: at gamma 50, input 64 gives 127.7,
    // stored as 127.
    for (int i = 0; i < 256; ++i)
        t.table[i] = static_cast<uint8_t>(255.0 * std::pow(i / 255.0, exponent));
    t.built = 1;
}

void CFilterBayer::SelectGammaTable(int gamma)
{
    m_gamma = gamma;
    if (gamma == 0) {
        // A null table makes Dispatch choose a variant without gamma.
        m_currentGamma = nullptr;
        return;
    }
    BuildGammaTable(gamma);
    m_currentGamma = m_gammaTables[GammaIndex(gamma)].table;
}

void CFilterBayer::SetBrightness(int v)
{
    if (v == m_brightness)
        return;
    m_brightness = v;
    // The matrix object gets a shifted scale: 0 here is 255 there. Saturation is shifted by 10 in
    // the same way.
    m_matrix.SetBrightness(v + 255);
}

void CFilterBayer::SetSaturation(int v)
{
    if (v == m_saturation)
        return;
    m_saturation = v;
    m_matrix.SetSaturation(v + 10);
}

void CFilterBayer::SetHue(int v)
{
    if (v == m_hue)
        return;
    m_hue = v;
    m_matrix.SetHue(v);
}

void CFilterBayer::SetColorCorrection(int v)
{
    if (v == m_colorCorrection)
        return;
    m_colorCorrection = v;
    m_matrix.SetColorCorrection(v);
}

void CFilterBayer::SetColorMatrixElement(int a, int b, float v) { m_matrix.SetColorMatrixElement(a, b, v); }

void CFilterBayer::GetColorMatrixElement(int a, int b, float* v) const { m_matrix.GetColorMatrixElement(a, b, v); }

void CFilterBayer::SetChannelGains(int red, int green, int blue)
{
    m_redGain = red;
    m_greenGain = green;
    m_blueGain = blue;
}

void CFilterBayer::GetChannelGains(int* red, int* green, int* blue) const
{
    *red = m_redGain;
    *green = m_greenGain;
    *blue = m_blueGain;
}

// Decides whether the matrix variants run. Elements set through SetColorMatrixElement do not count
// here.
bool CFilterBayer::HasColorProcessing() const
{
    return m_brightness != 0 || m_contrast != 0 || m_saturation != 0 || m_hue != 0 || m_colorCorrection != 0;
}

// Measures the loaded plane, before any gains. Without a plane it returns false and leaves the
// outputs alone.
bool CFilterBayer::MeasureWhiteBalance(int method, const uint8_t*, int bayerType, int, int* red, int* green, int* blue)
{
    const uint8_t* origin = GetOrigin();
    if (!origin)
        return false;
    return m_whiteBalance.Measure(origin, bayerType, method, m_planeStride, red, green, blue);
}

// Copies the elements and the on/off flag together, so later setter calls do not alter a frame
// already prepared.
void CFilterBayer::TakeFrameMatrix()
{
    std::memcpy(m_frameMatrix, m_matrix.Fixed(), sizeof m_frameMatrix);
    m_frameMatrixOn = HasColorProcessing();
}

void CFilterBayer::Dispatch(uint8_t* output, int bayerType, bool grey)
{
    SablonVector16 gains[3];
    SablonVector16 matrix[16];
    const int values[3] = {m_redGain, m_greenGain, m_blueGain};
    // Only the low 16 bits of a gain survive, and 128 is unity.
    for (int c = 0; c < 3; ++c)
        for (uint16_t& lane : gains[c].lane)
            lane = static_cast<uint16_t>(values[c]);
    const int16_t* fixed = m_frameMatrix;
    for (int k = 0; k < 16; ++k) {
        // Negated as int, so -32768 becomes 32768, which the unsigned lane can hold.
        const int m = fixed[k];
        for (uint16_t& lane : matrix[k].lane)
            lane = static_cast<uint16_t>(m < 0 ? -m : m);
        // Zero counts as not positive and merely adds 0 to the negative sum. RunKernel reads these
        // signs from the member, so they must be set before the call.
        m_matrixSigns[k] = m > 0 ? 1 : 0;
    }
    Variant variant = kGrey;
    if (!grey) {
        const bool matrixOn = m_frameMatrixOn;
        if (m_currentGamma)
            variant = matrixOn ? kMatrixGamma : kGamma;
        else
            variant = matrixOn ? kMatrix : kPlain;
    }
    RunKernel(bayerType, variant, GetOrigin(), output, &gains[0], &gains[1], &gains[2], matrix);
}

void CFilterBayer::DemosaicColorSse2(const uint8_t*, uint8_t* output, int, int bayerType)
{
    TakeFrameMatrix();
    Dispatch(output, bayerType, false);
}

void CFilterBayer::DemosaicGreySse2(const uint8_t*, uint8_t* output, int, int bayerType)
{
    TakeFrameMatrix();
    Dispatch(output, bayerType, true);
}

void CFilterBayer::DemosaicFrame(uint8_t* output, int bayerType, bool grey) { Dispatch(output, bayerType, grey); }
