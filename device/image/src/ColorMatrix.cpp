/*
 * Keeps a separate 4 x 4 matrix for each colour setting and multiplies them into one, so the
 * kernels have a single matrix to apply. The picture setters rebuild their own matrix and then
 * call Compose, which refreshes the float product and its fixed-point form together.
 * SetUserMatrixElement only stores its value, which reaches the product when SetColorCorrection(1)
 * next copies the user matrix. Nothing here locks, so threads that share an object must serialise
 * their calls.
 */
#include "device/image/ColorMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The camera's factory colour correction; each column sums to 1, so grey
// stays grey.
const float kUserMatrix[16] = {1.36f,  -0.25f, -0.10f, 0, -0.22f, 1.40f, -0.32f, 0,
                               -0.14f, -0.15f, 1.42f,  0, 0,      0,     0,      1};

// The weights sum to 1, so SetSaturation leaves greys unchanged.
const float kLumRed = 0.3086f, kLumGreen = 0.6094f, kLumBlue = 0.0820f;

void Identity(float* m) { std::memcpy(m, kIdentity, sizeof kIdentity); }

// m = m . step
void Apply(float* m, const float* step) { CColorMatrix::Product(step, m, m); }

void RotateRed(float* m, float s, float c)
{
    const float step[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    Apply(m, step);
}

void RotateGreen(float* m, float s, float c)
{
    const float step[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    Apply(m, step);
}

void RotateBlue(float* m, float s, float c)
{
    const float step[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Apply(m, step);
}

void ShearBlue(float* m, float dx, float dy)
{
    const float step[16] = {1, 0, dx, 0, 0, 1, dy, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Apply(m, step);
}

}  // namespace

// With row vectors, b acts on a colour before a does. The sum goes into a local array because out
// may be an input that later elements still need.
void CColorMatrix::Product(const float* a, const float* b, float* out)
{
    float result[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(b[4 * y + k]) * a[4 * k + x];
            result[4 * y + x] = static_cast<float>(sum);
        }
    std::memcpy(out, result, sizeof result);
}

CColorMatrix::CColorMatrix()
{
    std::memcpy(m_user, kUserMatrix, sizeof m_user);
    Identity(m_correction);
    Identity(m_brightness);
    Identity(m_reserved);
    Identity(m_saturation);
    Identity(m_hue);
    Identity(m_composed);
    // Must come last: it composes from the matrices set above and gives m_fixed its first values.
    SetColorCorrection(1);
}

void CColorMatrix::SetBrightness(int a)
{
    Identity(m_brightness);
    // 255 is neutral and 510, the upper limit, adds 255 to each channel. The offset sits in the
    // fourth row, which the constant 1 multiplies.
    const float x = static_cast<float>(std::min(a, 510) - 255);
    m_brightness[12] = m_brightness[13] = m_brightness[14] = x;
    Compose();
}

void CColorMatrix::SetSaturation(int a)
{
    // 10 gives s = 1, the identity; 0 gives s = 0, where each output is the luminance; 20 and
    // above give s = 2.
    const float s = 1.0f + 0.1f * static_cast<float>(std::min(a, 20) - 10);
    const float rw = (1.0f - s) * kLumRed;
    const float gw = (1.0f - s) * kLumGreen;
    const float bw = (1.0f - s) * kLumBlue;
    const float m[16] = {rw + s, rw, rw, 0, gw, gw + s, gw, 0, bw, bw, bw + s, 0, 0, 0, 0, 1};
    std::memcpy(m_saturation, m, sizeof m);
    Compose();
}

void CColorMatrix::SetHue(int degrees)
{
    // Rotate about the grey axis while keeping luminance: turn the grey axis
    // onto blue, shear so that luminance is constant in the blue plane,
    // rotate there, and undo the shear and the turn.
    float* m = m_hue;
    Identity(m);
    const float invSqrt2 = static_cast<float>(1.0 / std::sqrt(2.0));
    const float invSqrt3 = static_cast<float>(1.0 / std::sqrt(3.0));
    const float sqrt2Over3 = static_cast<float>(std::sqrt(2.0) / std::sqrt(3.0));
    RotateRed(m, invSqrt2, invSqrt2);
    RotateGreen(m, -invSqrt3, sqrt2Over3);
    const float lum[4] = {kLumRed, kLumGreen, kLumBlue, 1};
    float l[3];
    // Carries the luminance weights through the turn. Shearing by their ratios makes the blue
    // coordinate proportional to luminance, which the rotation about blue then leaves alone.
    for (int x = 0; x < 3; ++x)
        l[x] = lum[0] * m[x] + lum[1] * m[4 + x] + lum[2] * m[8 + x] + lum[3] * m[12 + x];
    const float zx = l[0] / l[2];
    const float zy = l[1] / l[2];
    ShearBlue(m, zx, zy);
    const double theta = degrees * 3.14159265358979323846 / 180.0;
    RotateBlue(m, static_cast<float>(std::sin(theta)), static_cast<float>(std::cos(theta)));
    ShearBlue(m, -zx, -zy);
    RotateGreen(m, invSqrt3, sqrt2Over3);
    RotateRed(m, -invSqrt2, invSqrt2);
    Compose();
}

void CColorMatrix::SetColorCorrection(int on)
{
    if (on)
        std::memcpy(m_correction, m_user, sizeof m_correction);
    else
        Identity(m_correction);
    Compose();
}

void CColorMatrix::SetColorMatrixElement(int a, int b, float v)
{
    if (a < 0 || a > 3 || b < 0 || b > 3)
        return;
    // Lasts until the next SetColorCorrection, which overwrites the whole correction matrix.
    m_correction[4 * b + a] = v;
    Compose();
}

void CColorMatrix::GetColorMatrixElement(int a, int b, float* v) const
{
    if (a < 0 || a > 3 || b < 0 || b > 3 || !v)
        return;
    *v = m_correction[4 * b + a];
}

void CColorMatrix::SetUserMatrixElement(int index, float v)
{
    if (index >= 0 && index < 16)
        m_user[index] = v;
}

// Each product puts its factor on the left, so a colour meets hue first, then saturation,
// brightness, the reserved identity and finally the correction.
void CColorMatrix::Compose()
{
    float f[16];
    Identity(f);
    Product(f, m_correction, f);
    Product(f, m_reserved, f);
    Product(f, m_brightness, f);
    Product(f, m_saturation, f);
    Product(f, m_hue, f);
    std::memcpy(m_composed, f, sizeof f);
    // Rounds to the nearest 1/64: 1.36 becomes 87 and -0.25 becomes -16.
    for (int k = 0; k < 16; ++k)
        m_fixed[k] = static_cast<int16_t>(std::lrint(static_cast<double>(f[k]) * 64.0));
}
