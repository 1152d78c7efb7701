#pragma once

#include <utility>

namespace Corvane {
namespace Utils {

// A set of integers kept as sorted, disjoint, non-touching half-open
// intervals [begin, end). Internal to Infrakit (not exported).
class CIntervalSet {
public:
    typedef std::pair<int, int> Range;

    CIntervalSet();
    CIntervalSet(CIntervalSet const& other);
    ~CIntervalSet();
    CIntervalSet& operator=(CIntervalSet const& other);

    void insert(Range const& range);
    void erase(Range const& range);
    void clear();
    bool empty() const;
    // Number of intervals.
    unsigned size() const;
    // The index-th interval in ascending order.
    Range get(int index) const;
    // Index of the first interval whose end is not below value; -1 when value
    // lies above the last end.
    int find(int value) const;
    void swap(CIntervalSet& other);
    // This set becomes the union of both.
    CIntervalSet& merge(CIntervalSet const& other);

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Utils
}  // namespace Corvane
