#pragma once
// The rows of the 5 x 5 demosaic, in a scalar and an SSE2 form that give the
// same bytes; DemosaicRows runs the fastest the build has.

#include <cstdint>

#include "device/image/FilterBayer.h"

namespace sablon {

struct KernelArgs {
    const uint8_t* origin;  // P(0, 0) of the working plane
    uint8_t* output;        // 4 x width x height bytes
    int width, height, stride;
    unsigned gain[3];        // red, green, blue; low 16 bits of the filter's
    unsigned magnitude[16];  // |m(i, j)|, row-major
    const uint8_t* signs;    // m(i, j) > 0
    const uint8_t* gamma;    // null: no table
};

void DemosaicRowsScalar(const KernelArgs& a, int bayerType, CFilterBayer::Variant variant);
// False when the build has no SSE2 form.
bool DemosaicRowsSse2(const KernelArgs& a, int bayerType, CFilterBayer::Variant variant);

inline void DemosaicRows(const KernelArgs& a, int bayerType, CFilterBayer::Variant variant)
{
    if (!DemosaicRowsSse2(a, bayerType, variant))
        DemosaicRowsScalar(a, bayerType, variant);
}

}  // namespace sablon
