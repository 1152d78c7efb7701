#pragma once

#include "Fusion.h"
#include "FusionPlane.h"

#include <cstdint>
#include <functional>

// The three planes of a picture and the fusion object of each.
class CFusionImageContainer {
public:
    CFusionImageContainer() = default;
    CFusionImageContainer(const CFusionImageContainer&) = delete;
    CFusionImageContainer& operator=(const CFusionImageContainer&) = delete;
    virtual ~CFusionImageContainer();

    void ReleaseFusions();
    // False, with no fusion objects, when the method is not 0, 1 or 2.
    bool CreateFusions(int method);

    FUSION::CPlane m_yPlane;
    FUSION::CPlane m_cbPlane;
    FUSION::CPlane m_crPlane;
    FUSION::CFusion* m_yFusion = nullptr;
    FUSION::CFusion* m_cbFusion = nullptr;
    FUSION::CFusion* m_crFusion = nullptr;
};

// Fuses colour pictures of one scene taken at different focus settings into
// one picture. Allocation failures escape as std::bad_alloc. Pictures are rows of 24-bit (rows padded to 4 bytes) or
// 32-bit pixels, first row first; the colour is fused as studio-range luma and chroma, each plane by its own fusion
// object of the selected method.
class CFusionImage {
public:
    enum { METHOD_LAPLACE = 0, METHOD_DWT = 1, METHOD_CDWT = 2 };

    CFusionImage();
    CFusionImage(const CFusionImage&) = delete;
    CFusionImage& operator=(const CFusionImage&) = delete;
    virtual ~CFusionImage();

    // Rebuilds the fusion objects for the method, discarding what they held.
    // A method other than 0, 1 or 2 is refused and changes nothing.
    bool SetMethod(int method);
    // Sizes the planes to the next powers of two (at least 2). False, with
    // no planes, for sizes below 1 or too large to hold.
    bool SetSize(int width, int height);
    // 24 or 32 bits per pixel; any other value converts nothing and fuses the
    // planes as they stand.
    void AddImage(int bitsPerPixel, const unsigned char* pixels);
    // Composes the fused planes (once: composing uses up the accumulated
    // state) and, with 24 or 32 bits per pixel, writes them as pixels.
    // Pictures fused at another size than the present one give no pixels.
    void GetResult(int bitsPerPixel, unsigned char* pixels);
    void Reset();

    // Planes of height rows of width values, no row gaps, no colour conversion.
    void AddPlanes8(const unsigned char* y, const unsigned char* cb, const unsigned char* cr);
    void AddPlanesFloat(const float* y, const float* cb, const float* cr);
    void GetPlanesFloat(float* y, float* cb, float* cr);
    void GetPlanes8(unsigned char* y, unsigned char* cb, unsigned char* cr);

    int GetMethod() const { return m_method; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPlaneWidth() const { return m_planeWidth; }
    int GetPlaneHeight() const { return m_planeHeight; }

private:
    bool HasPlanes() const;
    bool PlanesFitPicture() const;
    void UnsharePlanes();
    void MirrorMargins();
    void FusePlanes();
    void ComposePlanes();

    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_planeHeight = 0;
    int32_t m_planeWidth = 0;
    CFusionImageContainer* m_container = nullptr;
    int32_t m_method = 0;
};

// Where a picture of 32-bit BGRA pixels (rows of width x 4 bytes, first row
// first) meets the fusion: fuses count such pictures of one size into out,
// whose fourth bytes are left as they were. False when the input is unusable.
bool FuseBgraPictures(int method, int width, int height, const unsigned char* const* pictures, int count,
                      unsigned char* out);

// The same for a caller that makes or loads the pictures one at a time:
// picture(i) is asked for in the order 0 .. count - 1, each only after the
// one before has been taken in, so its pixels need to last only until the
// next call. A null picture ends the fusion with false and out untouched.
bool FuseBgraPictures(int method, int width, int height, int count,
                      const std::function<const unsigned char*(int index)>& picture, unsigned char* out);

// The same for a caller that can give each picture again (from memory or a
// file): picture(i) may be asked for in the order 0 .. count - 1 more than
// once, each call's pixels needed only until the next call. The dual tree,
// which fuses its three colour planes one after the other, then takes each
// plane from the pictures themselves instead of keeping a copy of every
// picture for the later planes. A picture null the first time ends the
// fusion with false and out untouched, as does one null when asked again.
bool FuseBgraPicturesAgain(int method, int width, int height, int count,
                           const std::function<const unsigned char*(int index)>& picture, unsigned char* out);

// The same for 24-bit pictures in rows padded to 4 bytes (a bitmap's rows),
// with out in that layout, where a picture after the first may be missing:
// a null picture ends the series, and the pictures before it are fused.
// Returns the count of pictures fused, 0 when none could be (out untouched).
int FuseBitmapRows(int method, int width, int height, int count,
                   const std::function<const unsigned char*(int index)>& picture, unsigned char* out);
