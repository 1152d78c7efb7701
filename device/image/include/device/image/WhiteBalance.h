#pragma once
// Automatic white balance of the 32-bit buffer, measured on the Bayer
// filter's working plane: the grey-world mean of the colour sites, or a
// colorimetric estimate over every other demosaiced row.

#include <cstdint>

// The sRGB encoding table the colorimetric estimate ends with.
extern uint8_t g_srgbGammaTable[256];
void BuildSrgbGammaTable();

class CWhiteBalance {
public:
    CWhiteBalance();
    virtual ~CWhiteBalance();

    CWhiteBalance(const CWhiteBalance&) = delete;
    CWhiteBalance& operator=(const CWhiteBalance&) = delete;

    void Resize(int width, int height);
    // Writes the three gains, or nothing when the frame gives no finite gain
    // (a colour without samples or with a mean of 0): the caller's values stay.
    bool Measure(const uint8_t* origin, int bayerType, int method, int planeStride, int* red, int* green, int* blue);

    // Grey-world kernels, one per Bayer type.
    void MeasureGainsGrbgSse2(const uint8_t* origin, int* red, int* green, int* blue);
    void MeasureGainsBggrSse2(const uint8_t* origin, int* red, int* green, int* blue);
    void MeasureGainsRggbSse2(const uint8_t* origin, int* red, int* green, int* blue);
    void MeasureGainsGbrgSse2(const uint8_t* origin, int* red, int* green, int* blue);

    bool HasBuffers() const { return m_mask && m_colors; }

private:
    bool MeasureGreyWorld(const uint8_t* origin, int bayerType, int* red, int* green, int* blue);
    bool MeasureColorimetric(const uint8_t* origin, int bayerType, int* red, int* green, int* blue);
    void CollectColors(const uint8_t* origin, int bayerType);

    int m_width = 0;
    int m_height = 0;
    uint8_t* m_mask = nullptr;
    float* m_colors = nullptr;
    int m_planeStride = 0;
};

// Gains that bring the red and blue means to the green one (128 = 1.0),
// clamped to 0..65535; false, writing nothing, when a mean is 0 or not finite.
bool GreyWorldGains(double meanRed, double meanGreen, double meanBlue, int* red, int* green, int* blue);
