// Velcam: the program's camera and effect names (CVelCamera and its kinds, the live image "Velcam", velcam.effect).
// The six image effects of the velcam plug-in, as plain functions over two
// pictures of the same size. T is the effect's strength (nominally 0 to
// 1000, any value accepted).
#pragma once

#include <cstdint>

#include "Quadrel/Image.h"

namespace velcam {

// Grey level derived from the strength: 1 ... 255, 128 for T = 500.
int StrengthLevel(int32_t strength);
// Percentage derived from the strength: 0 ... 100, 50 for T = 500.
int StrengthPercent(int32_t strength);

void Sharpen(Quadrel::CImage& destination, const Quadrel::CImage& source);
void Negative(Quadrel::CImage& destination, const Quadrel::CImage& source);
void Solarize(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength);
void SplitRGB(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength);
void Sepia(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength);
void Threshold(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength);

}  // namespace velcam
