/*
 * Integer filters and statistics that rate the contrast of a block of samples, stored row by row
 * as width * height values. The median step smooths a block in place, the filter step turns a
 * block into a map of local contrast, and the measuring step reduces such a map to one number; a
 * separate scale comes from a block's brightest samples. Nothing is kept between calls. Border
 * samples get no filter result, since their 3x3 neighbourhood would reach outside the block.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "device/core/MirelAutoFocus.h"

namespace mirel_focus {

namespace {

// Samples at least `margin` away from every border, row by row.
template <typename Visit>
void ForInner(int width, int height, int margin, Visit visit)
{
    // A block no larger than twice the margin in either direction gives no visits, so callers must
    // cope with a count of zero.
    for (int i = margin; i < height - margin; ++i)
        for (int j = margin; j < width - margin; ++j)
            visit(i * width + j);
}

}  // namespace

void MedianFilter(std::vector<int>& block, int width, int height)
{
    if (width < 3 || height < 3)
        return;
    // The medians come from a copy, so that samples already replaced do not feed the windows after
    // them. The outermost ring keeps its values.
    const std::vector<int> source = block;
    int window[9];
    ForInner(width, height, 1, [&](int at) {
        int n = 0;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                window[n++] = source[at + di * width + dj];
        std::nth_element(window, window + 4, window + 9);
        block[at] = window[4];
    });
}

int Normaliser(const std::vector<int>& block, int width, int height)
{
    long long sum = 0;
    int count = 0;
    int maximum = 0;
    ForInner(width, height, 2, [&](int at) {
        sum += block[at];
        maximum = std::max(maximum, block[at]);
        ++count;
    });
    // Too small a block has nothing to normalise by.
    if (count == 0)
        return 23;
    // Three quarters of the way from the mean to the maximum: mean 40 and maximum 200 give 160.
    const long long t = (sum / count + 3LL * maximum) / 4;
    long long above = 0;
    int aboveCount = 0;
    ForInner(width, height, 1, [&](int at) {
        if (block[at] > t) {
            above += block[at];
            ++aboveCount;
        }
    });
    // t counts as one more sample, which keeps the divisor above zero. The result starts at 23,
    // also reached by d = 35, and stops at 668 from d = 250 on.
    const long long d = (t + above) / (aboveCount + 1);
    return d > 34 ? static_cast<int>(3 * std::min<long long>(d, 250) - 82) : 23;
}

std::vector<int> Filter(const std::vector<int>& block, int width, int height, int type)
{
    std::vector<int> out(block.size(), 0);
    if (width < 3 || height < 3)
        return out;
    long long mean = 0;
    if (type == 2) {
        long long sum = 0;
        long long count = 0;
        ForInner(width, height, 1, [&](int at) {
            sum += block[at];
            ++count;
        });
        mean = sum / (count + 1);
    }
    ForInner(width, height, 1, [&](int at) {
        const int* c = &block[at];
        const int nw = c[-width - 1], n = c[-width], ne = c[-width + 1];
        const int w = c[-1], e = c[1];
        const int sw = c[width - 1], s = c[width], se = c[width + 1];
        switch (type) {
        case 0: {
            const double gx = (ne + 2.0 * e + se) - (nw + 2.0 * w + sw);
            const double gy = (sw + 2.0 * s + se) - (nw + 2.0 * n + ne);
            // Sobel gradient length: an upright edge from 0 to 10 gives gx = 40, gy = 0 and the
            // result 40.
            out[at] = static_cast<int>(std::sqrt(gx * gx + gy * gy));
            break;
        }
        // The neighbour weights 1, 1, 4, 5 and 5 add up to 16, so a flat area gives 0.
        case 1: out[at] = std::abs(nw + sw + 4 * w + 5 * n + 5 * s - 16 * c[0]); break;
        default: out[at] = static_cast<int>(5 * std::llabs(c[0] - mean)); break;
        }
    });
    return out;
}

int Measure(const std::vector<int>& filtered, int width, int height)
{
    std::vector<int> inner;
    ForInner(width, height, 2, [&](int at) { inner.push_back(filtered[at]); });
    if (inner.empty())
        return 0;
    // Averages the strongest hundredth, but at least nine samples if there are that many: 64 x 64
    // has 3600 inner samples and k = 36, while 5 x 5 has one and k = 1.
    const size_t k = std::min(inner.size(), static_cast<size_t>(std::max(9, (width - 4) * (height - 4) / 100)));
    std::partial_sort(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(k), inner.end(), std::greater<int>());
    long long sum = 0;
    for (size_t i = 0; i < k; ++i)
        sum += inner[i];
    return static_cast<int>(sum / static_cast<long long>(k));
}

}  // namespace mirel_focus
