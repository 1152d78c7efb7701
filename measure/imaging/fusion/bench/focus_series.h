#pragma once

// The focus series that the fusion is measured on: a textured scene seen at
// several focus depths. Picture k is sharp in the k-th band of rows and more
// blurred the further a row is from it, so a good fusion is as sharp as
// picture k in band k.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

inline std::vector<std::vector<unsigned char>> MakeFocusSeries(int width, int height, int count)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(0, 255);
    std::vector<unsigned char> scene(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                scene[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<unsigned char>(
                    c == 3 ? 255 : 128 + 60 * std::sin(x * 0.01 + c) * std::cos(y * 0.013) + (noise(random) - 128) / 3);
    std::vector<std::vector<unsigned char>> pictures(count, scene);
    const int band = height / count;
    for (int k = 0; k < count; ++k) {
        auto& picture = pictures[k];
        for (int y = 0; y < height; ++y) {
            const int radius = std::min(6, std::abs(y / band - k) * 2);
            if (radius == 0)
                continue;
            unsigned char* row = &picture[static_cast<size_t>(y) * width * 4];
            const unsigned char* source = &scene[static_cast<size_t>(y) * width * 4];
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int d = -radius; d <= radius; ++d)
                        sum += source[std::min(std::max(x + d, 0), width - 1) * 4 + c];
                    row[x * 4 + c] = static_cast<unsigned char>(sum / (2 * radius + 1));
                }
        }
    }
    return pictures;
}
