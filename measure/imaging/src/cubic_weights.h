// The bicubic scaler's weight table, entry i for distance i / 256.
#pragma once

namespace Quadrel {
int CubicWeight(int i);
}
