#pragma once

// The focus series that the fusion is measured on: a textured scene seen at
// several focus depths. Picture k is sharp in the k-th band of rows and more
// blurred the further a row is from it, so a good fusion is as sharp as
// picture k in band k, and picture k is the scene itself there.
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
    // Out of focus is a box blur in both directions, as a lens's blur disc
    // is, of the same radius across and down, rounded to the nearest byte.
    // A blur along the rows alone leaves a picture's detail across them as
    // sharp as in focus, which no lens does, and floored sums darken every
    // blurred picture by half a step. One blurred scene per radius; each row
    // of a picture is taken from the one its distance from focus asks for.
    const int band = height / count;
    const int largest = std::min(6, (height - 1) / band * 2);
    std::vector<std::vector<unsigned char>> blurred(static_cast<size_t>(largest / 2 + 1));
    blurred[0] = scene;
    const auto at = [](int v, int n) { return std::min(std::max(v, 0), n - 1); };
    for (int radius = 2; radius <= largest; radius += 2) {
        const int taps = 2 * radius + 1, area = taps * taps;
        std::vector<int> across(scene.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int d = -radius; d <= radius; ++d)
                        sum += scene[(static_cast<size_t>(y) * width + at(x + d, width)) * 4 + c];
                    across[(static_cast<size_t>(y) * width + x) * 4 + c] = sum;
                }
        std::vector<unsigned char>& out = blurred[static_cast<size_t>(radius / 2)];
        out = scene;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int d = -radius; d <= radius; ++d)
                        sum += across[(static_cast<size_t>(at(y + d, height)) * width + x) * 4 + c];
                    out[(static_cast<size_t>(y) * width + x) * 4 + c] =
                        static_cast<unsigned char>((sum + area / 2) / area);
                }
    }
    std::vector<std::vector<unsigned char>> pictures(count, scene);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int k = 0; k < count; ++k)
        for (int y = 0; y < height; ++y) {
            const int radius = std::min(6, std::abs(y / band - k) * 2);
            std::copy_n(&blurred[static_cast<size_t>(radius / 2)][rowBytes * y], rowBytes, &pictures[k][rowBytes * y]);
        }
    return pictures;
}
