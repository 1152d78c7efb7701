#pragma once
// The Bayer filter of an image buffer: the working plane (the frame with two
// border rows and columns on every side), the gains, colour matrix, white
// balance and gamma tables of the high-quality demosaic, and its kernels.
//
// Bayer types, by the colours of the first two rows: 0 GRBG, 1 BGGR,
// 2 RGGB, 3 GBRG.

#include <cstdint>

#include "ColorMatrix.h"
#include "WhiteBalance.h"

// Processor features: 1 MMX, 2 SSE, 4 SSE2, 8 3DNow!.
enum { kCpuMmx = 1, kCpuSse = 2, kCpuSse2 = 4, kCpu3DNow = 8 };
int DetectCpuFeatures();
// The process-wide word, detected once by the first 32-bit buffer.
int GetCpuFeatures();
// Tests run the paths of other processors by replacing the word.
void OverrideCpuFeaturesForTest(int features);

// Eight equal 16-bit lanes, as the kernels take gains and matrix magnitudes.
struct alignas(16) SablonVector16 {
    uint16_t lane[8];
};

class CFilterBayer {
public:
    CFilterBayer();
    virtual ~CFilterBayer();

    CFilterBayer(const CFilterBayer&) = delete;
    CFilterBayer& operator=(const CFilterBayer&) = delete;

    void Resize(int width, int height);
    void LoadPaddedRows(const uint8_t* raw, int pitch);

    void BuildGammaTable(int gamma);
    void SelectGammaTable(int gamma);

    void SetBrightness(int v);
    void SetSaturation(int v);
    void SetHue(int v);
    void SetColorCorrection(int v);
    void SetColorMatrixElement(int a, int b, float v);
    void GetColorMatrixElement(int a, int b, float* v) const;
    void SetUserMatrixElement(int index, float v) { m_matrix.SetUserMatrixElement(index, v); }
    void SetChannelGains(int red, int green, int blue);
    // The colour matrix the next demosaic uses, copied while the settings'
    // lock is held.
    void TakeFrameMatrix();

    bool MeasureWhiteBalance(int method, const uint8_t* raw, int bayerType, int pitch, int* red, int* green, int* blue);

    void DemosaicColorSse2(const uint8_t* plane, uint8_t* output, int pitch, int bayerType);
    void DemosaicGreySse2(const uint8_t* plane, uint8_t* output, int pitch, int bayerType);
    // The same with the matrix TakeFrameMatrix copied, for a frame whose
    // settings were taken under the lock.
    void DemosaicFrame(uint8_t* output, int bayerType, bool grey);

    // The high-quality 5 x 5 demosaic, one kernel per Bayer type and variant.
#define SABLON_KERNEL(name)                                                                                            \
    void name(const uint8_t* origin, uint8_t* output, const SablonVector16* redGain, const SablonVector16* greenGain,  \
              const SablonVector16* blueGain, const SablonVector16* matrix)
    SABLON_KERNEL(DemosaicGrbgSse2);
    SABLON_KERNEL(DemosaicBggrSse2);
    SABLON_KERNEL(DemosaicRggbSse2);
    SABLON_KERNEL(DemosaicGbrgSse2);
    SABLON_KERNEL(DemosaicGrbgMatrixSse2);
    SABLON_KERNEL(DemosaicBggrMatrixSse2);
    SABLON_KERNEL(DemosaicRggbMatrixSse2);
    SABLON_KERNEL(DemosaicGbrgMatrixSse2);
    SABLON_KERNEL(DemosaicGrbgGammaSse2);
    SABLON_KERNEL(DemosaicBggrGammaSse2);
    SABLON_KERNEL(DemosaicRggbGammaSse2);
    SABLON_KERNEL(DemosaicGbrgGammaSse2);
    SABLON_KERNEL(DemosaicGrbgMatrixGammaSse2);
    SABLON_KERNEL(DemosaicBggrMatrixGammaSse2);
    SABLON_KERNEL(DemosaicRggbMatrixGammaSse2);
    SABLON_KERNEL(DemosaicGbrgMatrixGammaSse2);
    SABLON_KERNEL(DemosaicGrbgGreySse2);
    SABLON_KERNEL(DemosaicBggrGreySse2);
    SABLON_KERNEL(DemosaicRggbGreySse2);
    SABLON_KERNEL(DemosaicGbrgGreySse2);
#undef SABLON_KERNEL

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPlaneStride() const { return m_planeStride; }
    uint8_t* GetOrigin() const { return m_plane ? m_plane + 2 * m_planeStride + 5 : nullptr; }
    const uint8_t* GetCurrentGammaTable() const { return m_currentGamma; }
    const CColorMatrix& GetColorMatrix() const { return m_matrix; }
    bool HasColorProcessing() const;
    void GetChannelGains(int* red, int* green, int* blue) const;

    enum Variant { kPlain, kMatrix, kGamma, kMatrixGamma, kGrey };
    // Runs the kernel of a type and variant (types outside 0..3 run none).
    void RunKernel(int bayerType, Variant variant, const uint8_t* origin, uint8_t* output,
                   const SablonVector16* redGain, const SablonVector16* greenGain, const SablonVector16* blueGain,
                   const SablonVector16* matrix);

private:
    struct GammaTable {
        uint8_t table[256];
        int32_t built;
    };
    void Dispatch(uint8_t* output, int bayerType, bool grey);

    int m_width = 0;
    int m_height = 0;
    int m_alignedWidth = 0;
    int m_planeStride = 0;
    uint8_t* m_plane = nullptr;
    int m_brightness = 0;
    int m_contrast = 0;
    int m_saturation = 0;
    int m_hue = 0;
    int m_redGain = 128;
    int m_greenGain = 128;
    int m_blueGain = 128;
    int m_colorCorrection = 1;
    uint8_t m_matrixSigns[16] = {};
    int16_t m_frameMatrix[16] = {};
    bool m_frameMatrixOn = false;
    CColorMatrix m_matrix;
    CWhiteBalance m_whiteBalance;
    int m_gamma = 0;
    GammaTable m_gammaTables[201] = {};
    const uint8_t* m_currentGamma = nullptr;
};
