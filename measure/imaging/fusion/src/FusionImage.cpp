#include "measure/imaging/fusion/FusionImage.h"

#include "FusionCDWT.h"
#include "FusionDWT.h"
#include "FusionLaplace.h"
#include "FusionParallel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace FUSION;

namespace {

CFusion* MakeFusion(int method)
{
    switch (method) {
    case CFusionImage::METHOD_LAPLACE: return new CFusionLaplace();
    case CFusionImage::METHOD_DWT: return new CFusionDWT();
    case CFusionImage::METHOD_CDWT: return new CFusionCDWT();
    default: return nullptr;
    }
}

bool IsKnownMethod(int method) { return method >= CFusionImage::METHOD_LAPLACE && method <= CFusionImage::METHOD_CDWT; }

size_t RowBytes(int bitsPerPixel, int width)
{
    if (bitsPerPixel == 24)
        return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    return static_cast<size_t>(width) * 4;
}

// The nearest byte to a value, without undefined behaviour for values no
// picture gives: NaN becomes 0 and huge values saturate.
unsigned char NearestByte(double value)
{
    if (!(value >= 0))
        return 0;
    if (value >= 254.5)
        return 255;
    return static_cast<unsigned char>(value + 0.5);
}

// Studio-range weights on the byte positions b0, b1, b2. b0 is weighted as
// red although BGRA and the image list's 24-bit rows carry blue there; the
// way back uses the same positions, so colours return to their bytes and the
// three planes only change which mix of channels each one fuses.
inline float ToY(double b0, double b1, double b2)
{
    return static_cast<float>(0.256788 * b0 + 0.504129 * b1 + 0.097906 * b2 + 16);
}
inline float ToCb(double b0, double b1, double b2)
{
    return static_cast<float>(-0.148223 * b0 - 0.290993 * b1 + 0.439216 * b2 + 128);
}
inline float ToCr(double b0, double b1, double b2)
{
    return static_cast<float>(0.439216 * b0 - 0.367788 * b1 - 0.071427 * b2 + 128);
}

// Plane sides for a picture: the next powers of two, at least 2; false for
// sizes below 1 or too large to hold.
bool PlaneSides(int width, int height, int& planeWidth, int& planeHeight)
{
    if (width < 1 || height < 1 || width > (1 << 29) || height > (1 << 29))
        return false;
    planeWidth = planeHeight = 2;
    while (planeWidth < width)
        planeWidth *= 2;
    while (planeHeight < height)
        planeHeight *= 2;
    return true;
}

// Fills the columns right of the picture in row y of a plane.
inline void MirrorColumns(float* row, int width, int planeWidth)
{
    for (int x = width; x < planeWidth; ++x)
        row[x] = row[MarginSource(x, width, planeWidth)];
}

// Fills the margin of a plane whose top-left width x height elements hold a
// picture.
void MirrorMargin(CPlane& plane, int width, int height)
{
    const int planeWidth = plane.Width(), planeHeight = plane.Height();
    if (width < planeWidth)
        ForEachRow(height, planeWidth, [&](int y) { MirrorColumns(plane.RowPtr(y), width, planeWidth); });
    // Rows below the picture copy whole rows of it, margins and all.
    ForEachRow(planeHeight - height, planeWidth, [&](int k) {
        const int y = height + k;
        std::copy_n(plane.RowPtr(MarginSource(y, height, planeHeight)), planeWidth, plane.RowPtr(y));
    });
}

// One channel (0 Y, 1 Cb, 2 Cr) of a picture into its plane, with the same
// bits as the three-plane conversion, and the margin around it.
void ChannelToPlane(int channel, const unsigned char* pixels, size_t rowBytes, int pixelBytes, int width, int height,
                    CPlane& plane)
{
    float (*const convert)(double, double, double) = channel == 0 ? ToY : channel == 1 ? ToCb : ToCr;
    const int planeWidth = plane.Width();
    ForEachRow(height, planeWidth, [&](int y) {
        float* row = plane.RowPtr(y);
        const unsigned char* p = pixels + rowBytes * y;
        for (int x = 0; x < width; ++x, p += pixelBytes)
            row[x] = convert(p[0], p[1], p[2]);
        MirrorColumns(row, width, planeWidth);
    });
    MirrorMargin(plane, planeWidth, height);
}

// The inverse of the studio-range weights, in units of 1/65536. The
// fractions of the planes are kept and the sums rounded to the nearest byte:
// truncating them would move nearly every colour by one to three steps, so
// that not even a single fused picture came back as it was.
void PlanesToPixels(const CPlane& yPlane, const CPlane& cbPlane, const CPlane& crPlane, size_t rowBytes, int pixelBytes,
                    int width, int height, unsigned char* pixels)
{
    constexpr double kUnit = 1.0 / 65536;
    ForEachRow(height, width, [&](int y) {
        unsigned char* p = pixels + rowBytes * y;
        const float* yRow = yPlane.RowPtr(y);
        const float* cbRow = cbPlane.RowPtr(y);
        const float* crRow = crPlane.RowPtr(y);
        for (int x = 0; x < width; ++x, p += pixelBytes) {
            const double luma = (static_cast<double>(yRow[x]) - 16) * 76309;
            const double d = static_cast<double>(cbRow[x]) - 128;
            const double f = static_cast<double>(crRow[x]) - 128;
            p[2] = NearestByte((luma + 132201 * d) * kUnit);
            p[1] = NearestByte((luma - 25674 * d - 53278 * f) * kUnit);
            p[0] = NearestByte((luma + 104597 * f) * kUnit);
        }
    });
}

}  // namespace

CFusionImageContainer::~CFusionImageContainer()
{
    ReleaseFusions();
    m_crPlane.Reset();
    m_cbPlane.Reset();
    m_yPlane.Reset();
}

void CFusionImageContainer::ReleaseFusions()
{
    for (CFusion** fusion : {&m_yFusion, &m_cbFusion, &m_crFusion}) {
        if (*fusion)
            (*fusion)->Release();
        *fusion = nullptr;
    }
}

bool CFusionImageContainer::CreateFusions(int method)
{
    ReleaseFusions();
    if (!IsKnownMethod(method))
        return false;
    for (CFusion** fusion : {&m_yFusion, &m_cbFusion, &m_crFusion}) {
        *fusion = MakeFusion(method);
        (*fusion)->AddRef();
        (*fusion)->Init();
    }
    return true;
}

CFusionImage::CFusionImage() : m_container(new CFusionImageContainer()) { SetMethod(METHOD_LAPLACE); }

CFusionImage::~CFusionImage()
{
    delete m_container;
    // A finished fusion leaves no memory behind.
    ReleaseCachedPlanes();
}

bool CFusionImage::SetMethod(int method)
{
    if (!IsKnownMethod(method))
        return false;
    m_method = method;
    return m_container->CreateFusions(method);
}

void CFusionImage::Reset()
{
    if (m_container)
        m_container->CreateFusions(m_method);
}

bool CFusionImage::SetSize(int width, int height)
{
    m_width = m_height = m_planeWidth = m_planeHeight = 0;
    m_container->m_yPlane.Reset();
    m_container->m_cbPlane.Reset();
    m_container->m_crPlane.Reset();
    int planeWidth = 0, planeHeight = 0;
    if (!PlaneSides(width, height, planeWidth, planeHeight))
        return false;
    try {
        m_container->m_yPlane.Create(planeWidth, planeHeight);
        m_container->m_cbPlane.Create(planeWidth, planeHeight);
        m_container->m_crPlane.Create(planeWidth, planeHeight);
    } catch (const std::bad_alloc&) {
        m_container->m_yPlane.Reset();
        m_container->m_cbPlane.Reset();
        m_container->m_crPlane.Reset();
        return false;
    }
    m_width = width;
    m_height = height;
    m_planeWidth = planeWidth;
    m_planeHeight = planeHeight;
    return true;
}

bool CFusionImage::PlanesFitPicture() const
{
    for (const CPlane* plane : {&m_container->m_yPlane, &m_container->m_cbPlane, &m_container->m_crPlane})
        if (plane->IsEmpty() || plane->Width() < m_width || plane->Height() < m_height)
            return false;
    return true;
}

bool CFusionImage::HasPlanes() const
{
    return m_width > 0 && !m_container->m_yPlane.IsEmpty() && !m_container->m_cbPlane.IsEmpty() &&
           !m_container->m_crPlane.IsEmpty();
}

void CFusionImage::FusePlanes()
{
    CFusionImageContainer& c = *m_container;
    CFusion* fusions[3] = {c.m_yFusion, c.m_cbFusion, c.m_crFusion};
    const CPlane* planes[3] = {&c.m_yPlane, &c.m_cbPlane, &c.m_crPlane};
    // One plane after the other: every filter pass runs over all cores by
    // itself, and side by side the three planes' working planes would all
    // exist at once.
    for (int i = 0; i < 3; ++i)
        if (fusions[i])
            fusions[i]->AddPlane(*planes[i]);
}

void CFusionImage::ComposePlanes()
{
    CFusionImageContainer& c = *m_container;
    CFusion* fusions[3] = {c.m_yFusion, c.m_cbFusion, c.m_crFusion};
    CPlane* planes[3] = {&c.m_yPlane, &c.m_cbPlane, &c.m_crPlane};
    for (int i = 0; i < 3; ++i)
        if (fusions[i])
            fusions[i]->GetPlaneResult(*planes[i]);
}

void CFusionImage::UnsharePlanes()
{
    // After GetResult the planes share the fusion objects' composed result;
    // a new picture is written into copies of their own.
    m_container->m_yPlane.Unshare();
    m_container->m_cbPlane.Unshare();
    m_container->m_crPlane.Unshare();
}

void CFusionImage::MirrorMargins()
{
    for (CPlane* plane : {&m_container->m_yPlane, &m_container->m_cbPlane, &m_container->m_crPlane})
        MirrorMargin(*plane, m_width, m_height);
}

void CFusionImage::AddImage(int bitsPerPixel, const unsigned char* pixels)
{
    if (!HasPlanes() || !pixels)
        return;
    UnsharePlanes();
    if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        const size_t rowBytes = RowBytes(bitsPerPixel, m_width);
        const int pixelBytes = bitsPerPixel / 8;
        CFusionImageContainer& c = *m_container;
        ForEachRow(m_height, m_width, [&](int y) {
            const unsigned char* p = pixels + rowBytes * y;
            float* yRow = c.m_yPlane.RowPtr(y);
            float* cbRow = c.m_cbPlane.RowPtr(y);
            float* crRow = c.m_crPlane.RowPtr(y);
            for (int x = 0; x < m_width; ++x, p += pixelBytes) {
                yRow[x] = ToY(p[0], p[1], p[2]);
                cbRow[x] = ToCb(p[0], p[1], p[2]);
                crRow[x] = ToCr(p[0], p[1], p[2]);
            }
        });
        MirrorMargins();
    }
    FusePlanes();
}

void CFusionImage::GetResult(int bitsPerPixel, unsigned char* pixels)
{
    if (!HasPlanes())
        return;
    ComposePlanes();
    // A fusion begun at another size composes planes that do not cover this
    // picture: leave the pixels alone rather than read past them.
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || !pixels || !PlanesFitPicture())
        return;
    const CFusionImageContainer& c = *m_container;
    PlanesToPixels(c.m_yPlane, c.m_cbPlane, c.m_crPlane, RowBytes(bitsPerPixel, m_width), bitsPerPixel / 8, m_width,
                   m_height, pixels);
}

namespace {

template <class T>
void CopyIntoPlane(CPlane& plane, const T* values, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        float* row = plane.RowPtr(y);
        const T* from = values + static_cast<size_t>(width) * y;
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<float>(from[x]);
    }
}

}  // namespace

void CFusionImage::AddPlanes8(const unsigned char* y, const unsigned char* cb, const unsigned char* cr)
{
    if (!HasPlanes() || !y || !cb || !cr)
        return;
    UnsharePlanes();
    CopyIntoPlane(m_container->m_yPlane, y, m_width, m_height);
    CopyIntoPlane(m_container->m_cbPlane, cb, m_width, m_height);
    CopyIntoPlane(m_container->m_crPlane, cr, m_width, m_height);
    MirrorMargins();
    FusePlanes();
}

void CFusionImage::AddPlanesFloat(const float* y, const float* cb, const float* cr)
{
    if (!HasPlanes() || !y || !cb || !cr)
        return;
    UnsharePlanes();
    CopyIntoPlane(m_container->m_yPlane, y, m_width, m_height);
    CopyIntoPlane(m_container->m_cbPlane, cb, m_width, m_height);
    CopyIntoPlane(m_container->m_crPlane, cr, m_width, m_height);
    MirrorMargins();
    FusePlanes();
}

void CFusionImage::GetPlanesFloat(float* y, float* cb, float* cr)
{
    if (!HasPlanes() || !y || !cb || !cr)
        return;
    ComposePlanes();
    if (!PlanesFitPicture())
        return;
    const CPlane* planes[3] = {&m_container->m_yPlane, &m_container->m_cbPlane, &m_container->m_crPlane};
    float* outs[3] = {y, cb, cr};
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < m_height; ++row) {
            const float* from = planes[i]->RowPtr(row);
            float* to = outs[i] + static_cast<size_t>(m_width) * row;
            for (int x = 0; x < m_width; ++x)
                to[x] = from[x];
        }
}

void CFusionImage::GetPlanes8(unsigned char* y, unsigned char* cb, unsigned char* cr)
{
    if (!HasPlanes() || !y || !cb || !cr)
        return;
    ComposePlanes();
    if (!PlanesFitPicture())
        return;
    const CPlane* planes[3] = {&m_container->m_yPlane, &m_container->m_cbPlane, &m_container->m_crPlane};
    unsigned char* outs[3] = {y, cb, cr};
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < m_height; ++row) {
            const float* from = planes[i]->RowPtr(row);
            unsigned char* to = outs[i] + static_cast<size_t>(m_width) * row;
            // The nearest byte: a value the float arithmetic left a hair
            // below a whole number keeps that number.
            for (int x = 0; x < m_width; ++x)
                to[x] = NearestByte(from[x]);
        }
}

bool FuseBgraPictures(int method, int width, int height, const unsigned char* const* pictures, int count,
                      unsigned char* out)
{
    if (count < 1 || !pictures || !out)
        return false;
    for (int i = 0; i < count; ++i)
        if (!pictures[i])
            return false;
    return FuseBgraPicturesAgain(
        method, width, height, count, [pictures](int i) { return pictures[i]; }, out);
}

namespace {

// Converts one channel of a picture into plane and hands the plane to the
// channel's fusion, which works in it; false when no plane can be had.
bool FuseChannel(CFusion& fusion, int channel, const unsigned char* pixels, size_t rowBytes, int pixelBytes, int width,
                 int height, int planeWidth, int planeHeight, CPlane& plane)
{
    if (plane.IsEmpty()) {
        try {
            plane.CreateUninitialised(planeWidth, planeHeight);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const std::function<void(CPlane&)> write = [&](CPlane& target) {
        ChannelToPlane(channel, pixels, rowBytes, pixelBytes, width, height, target);
    };
    write(plane);
    fusion.TakePlane(plane, write);
    return true;
}

// Composes a channel's result and lets its fusion go, with whatever it still
// holds; false when the result does not cover the picture.
bool ComposeChannel(CFusion** owner, CPlane& result, int width, int height)
{
    if ((*owner)->GetPlaneResult(result) != FUSION_OK || result.IsEmpty() || result.Width() < width ||
        result.Height() < height)
        return false;
    (*owner)->Release();
    *owner = nullptr;
    return true;
}

// A null picture ends the fusion with false, or, where untilMissing is set
// and pictures came before it, ends the series there: those are fused and
// taken tells how many. With again set, the pictures may be asked for more
// than once, each time in order.
bool FuseStreamed(int method, int bitsPerPixel, int width, int height, int count,
                  const std::function<const unsigned char*(int index)>& picture, unsigned char* out, bool untilMissing,
                  bool again, int& taken)
{
    int planeWidth = 0, planeHeight = 0;
    CFusionImageContainer container;
    if (!PlaneSides(width, height, planeWidth, planeHeight) || !container.CreateFusions(method))
        return false;
    // Only the picture's part of each result is read: the dual tree keeps
    // its coefficients for that part alone, and takes planes of only the
    // picture's rows where it can.
    int workHeight = planeHeight;
    if (method == CFusionImage::METHOD_CDWT) {
        bool rowsOnly = true;
        for (CFusion* fusion : {container.m_yFusion, container.m_cbFusion, container.m_crFusion})
            rowsOnly =
                static_cast<CFusionCDWT*>(fusion)->SetPictureArea(width, height, planeWidth, planeHeight) && rowsOnly;
        if (rowsOnly)
            workHeight = height;
    }
    // The same fusion as CFusionImage's, but the channels take turns in one
    // plane: each channel's plane is handed over to its fusion, which works
    // in it, so the picture's three planes never exist at once.
    CPlane plane;
    CFusion* fusions[3] = {container.m_yFusion, container.m_cbFusion, container.m_crFusion};
    CFusion** owners[3] = {&container.m_yFusion, &container.m_cbFusion, &container.m_crFusion};
    const size_t rowBytes = RowBytes(bitsPerPixel, width);
    const int pixelBytes = bitsPerPixel / 8;
    CPlane results[3];
    taken = 0;
    // Whether the series ends at picture i, which came back null.
    const auto endsHere = [&](int i) { return untilMissing && i > 0; };

    if (method != CFusionImage::METHOD_CDWT || count < 2) {
        // Each fusion takes its channel of a picture before the next channel
        // is converted.
        for (int i = 0; i < count; ++i) {
            const unsigned char* pixels = picture(i);
            if (!pixels) {
                if (!endsHere(i))
                    return false;
                break;
            }
            for (int channel = 0; channel < 3; ++channel)
                if (!FuseChannel(*fusions[channel], channel, pixels, rowBytes, pixelBytes, width, height, planeWidth,
                                 workHeight, plane))
                    return false;
            ++taken;
        }
        plane.Reset();
        // Its result composed, a channel's fusion goes before the next
        // channel is composed.
        for (int channel = 0; channel < 3; ++channel)
            if (!ComposeChannel(owners[channel], results[channel], width, height))
                return false;
        // The blocks kept for reuse are of no more use: let them go before
        // the caller's pixels are written.
        ReleaseCachedPlanes();
        PlanesToPixels(results[0], results[1], results[2], rowBytes, pixelBytes, width, height, out);
        return true;
    }

    // The dual tree keeps four transformed planes per channel, several times
    // what the picture's three bytes a pixel take: the channels are fused one
    // after the other, so that only one channel's trees exist at a time,
    // from the pictures asked for again or else from a copy of their bytes
    // kept while the first is fused. Each channel's fusion is the same as
    // beside the others.
    std::vector<std::vector<unsigned char>> kept(static_cast<size_t>(count));
    const size_t keptRowBytes = static_cast<size_t>(width) * 3;
    for (int channel = 0; channel < 3; ++channel) {
        for (int i = 0; i < count; ++i) {
            std::vector<unsigned char>& copy = kept[static_cast<size_t>(i)];
            const bool fromCopy = channel > 0 && !again;
            const unsigned char* pixels = fromCopy ? copy.data() : picture(i);
            if (!pixels) {
                if (channel > 0)
                    return false;  // there the first time, gone now
                if (!endsHere(i))
                    return false;
                // The first channel has seen the whole series.
                count = i;
                break;
            }
            if (channel == 0)
                ++taken;
            if (channel == 0 && !again) {
                try {
                    copy.resize(keptRowBytes * height);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                ForEachRow(height, width, [&](int y) {
                    const unsigned char* from = pixels + rowBytes * y;
                    unsigned char* to = copy.data() + keptRowBytes * y;
                    for (int x = 0; x < width; ++x, from += pixelBytes, to += 3) {
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                    }
                });
            }
            const bool fused = fromCopy ? FuseChannel(*fusions[channel], channel, copy.data(), keptRowBytes, 3, width,
                                                      height, planeWidth, workHeight, plane)
                                        : FuseChannel(*fusions[channel], channel, pixels, rowBytes, pixelBytes, width,
                                                      height, planeWidth, workHeight, plane);
            if (!fused)
                return false;
            // The last channel needs each copy no more once it is fused.
            if (channel == 2)
                std::vector<unsigned char>().swap(copy);
        }
        if (channel == 2)
            plane.Reset();
        // Composing needs a padded plane; a plane of only the picture's rows
        // kept for reuse would only add to the peak.
        if (workHeight != planeHeight)
            ReleaseCachedPlanes();
        if (!ComposeChannel(owners[channel], results[channel], width, height))
            return false;
        // Only the picture's part of a channel's result waits for the others.
        if (channel < 2 && (results[channel].Width() != width || results[channel].Height() != height)) {
            try {
                results[channel] = results[channel].View(0, 0, width, height).Clone();
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        // The next channel's first picture needs planes of fewer sizes than
        // the others left behind: the blocks kept for reuse would only add
        // to the peak.
        if (channel < 2)
            ReleaseCachedPlanes();
    }
    ReleaseCachedPlanes();
    PlanesToPixels(results[0], results[1], results[2], rowBytes, pixelBytes, width, height, out);
    return true;
}

}  // namespace

bool FuseBgraPictures(int method, int width, int height, int count,
                      const std::function<const unsigned char*(int index)>& picture, unsigned char* out)
{
    if (count < 1 || !picture || !out)
        return false;
    int taken = 0;
    const bool fused = FuseStreamed(method, 32, width, height, count, picture, out, false, false, taken);
    // A finished fusion leaves no memory behind.
    ReleaseCachedPlanes();
    return fused;
}

bool FuseBgraPicturesAgain(int method, int width, int height, int count,
                           const std::function<const unsigned char*(int index)>& picture, unsigned char* out)
{
    if (count < 1 || !picture || !out)
        return false;
    int taken = 0;
    const bool fused = FuseStreamed(method, 32, width, height, count, picture, out, false, true, taken);
    ReleaseCachedPlanes();
    return fused;
}

int FuseBitmapRows(int method, int width, int height, int count,
                   const std::function<const unsigned char*(int index)>& picture, unsigned char* out)
{
    if (count < 1 || !picture || !out)
        return 0;
    int taken = 0;
    const bool fused = FuseStreamed(method, 24, width, height, count, picture, out, true, false, taken);
    ReleaseCachedPlanes();
    return fused ? taken : 0;
}
