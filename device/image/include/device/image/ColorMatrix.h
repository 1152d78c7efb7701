#pragma once
// Hue, saturation, brightness and the user's colour correction composed into
// one 4 x 4 matrix (row vector on the left: element (i, j) takes input channel
// i, red, green, blue, constant 1, to output channel j) and its fixed-point
// form with 64 = 1.0, which the demosaic kernels apply.

#include <cstdint>

class CColorMatrix {
public:
    CColorMatrix();

    void SetBrightness(int a);
    void SetSaturation(int a);
    void SetHue(int degrees);
    void SetColorCorrection(int on);
    // Column a, row b of the correction matrix; other indexes do nothing.
    void SetColorMatrixElement(int a, int b, float v);
    void GetColorMatrixElement(int a, int b, float* v) const;
    // The property's colour correction, row-major; it counts from the next
    // SetColorCorrection on.
    void SetUserMatrixElement(int index, float v);

    const float* Composed() const { return m_composed; }
    const int16_t* Fixed() const { return m_fixed; }

    // out = b . a, summed in double precision; out may be either input.
    static void Product(const float* a, const float* b, float* out);

private:
    void Compose();

    float m_user[16];
    float m_correction[16];
    float m_brightness[16];
    float m_reserved[16];
    float m_saturation[16];
    float m_hue[16];
    float m_composed[16];
    int16_t m_fixed[16];
};
