/*
 * Keeps a set of integers as one flat, sorted vector of bounds, where even positions begin an
 * interval and odd positions end it. Inserting and erasing share one routine that differs only in
 * that parity, while merging walks two sets in step and builds a new vector. Insertion and merging
 * join intervals that touch, so the bounds stay strictly ascending, which the binary searches rely
 * on. The object owns its vector through a pointer, and copies are deep.
 */
#include "Utils/IntervalSet.h"

#include "Vedov/SystemCall.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Corvane {
namespace Utils {

struct CIntervalSet::Internal {
    // Bounds in order: interval i is [keys[2i], keys[2i + 1]).
    std::vector<int> keys;
};

namespace {

// p is 0 to insert, 1 to erase: a position of parity p in keys is where a
// range of that kind would begin.
void insert_erase_range(std::vector<int>& keys, CIntervalSet::Range const& range, std::size_t p)
{
    int const b = range.first;
    int const e = range.second;
    if (b >= e)
        return;
    // lo and hi count the bounds below b and e. An even count puts the value in a gap or exactly
    // on a begin, an odd one inside an interval or exactly on an end.
    std::size_t lo = std::lower_bound(keys.begin(), keys.end(), b) - keys.begin();
    std::size_t hi = std::lower_bound(keys.begin() + lo, keys.end(), e) - keys.begin();
    if (lo == hi) {
        if (lo % 2 == p) {
            // When the range ends exactly on the next bound, that bound moves instead of a pair
            // being added: inserting [0,1) into [1,5) gives [0,5), where a new pair would leave
            // two touching intervals.
            if (lo != keys.size() && keys[lo] == e) {
                keys[lo] = b;
            } else {
                int const pair[2] = {b, e};
                keys.insert(keys.begin() + lo, pair, pair + 2);
            }
        }
    } else {
        if (lo % 2 == p) {
            keys[lo] = b;
            ++lo;
        }
        if (hi % 2 == p) {
            // Inserting [4,7) into {[1,5), [7,9)} has lo = 1 and hi = 2. Bound 7 equals e, so hi
            // becomes 3 and bounds 5 and 7 are dropped, leaving [1,9).
            if (hi != keys.size() && keys[hi] == e) {
                ++hi;
            } else {
                --hi;
                keys[hi] = e;
            }
        }
        keys.erase(keys.begin() + lo, keys.begin() + hi);
    }
    VEDOV_ASSERT(keys.size() % 2 == 0);
}

}  // namespace

CIntervalSet::CIntervalSet() : m_internal(new Internal()) {}

CIntervalSet::CIntervalSet(CIntervalSet const& other) : m_internal(new Internal(*other.m_internal)) {}

CIntervalSet::~CIntervalSet() { delete m_internal; }

CIntervalSet& CIntervalSet::operator=(CIntervalSet const& other)
{
    // Copy first, so a failed allocation leaves this set as it was.
    std::vector<int> copy(other.m_internal->keys);
    m_internal->keys.swap(copy);
    return *this;
}

void CIntervalSet::insert(Range const& range) { insert_erase_range(m_internal->keys, range, 0); }

void CIntervalSet::erase(Range const& range) { insert_erase_range(m_internal->keys, range, 1); }

void CIntervalSet::clear() { m_internal->keys.clear(); }

bool CIntervalSet::empty() const { return m_internal->keys.empty(); }

unsigned CIntervalSet::size() const { return static_cast<unsigned>(m_internal->keys.size() / 2); }

CIntervalSet::Range CIntervalSet::get(int index) const
{
    std::vector<int> const& keys = m_internal->keys;
    // Checked in a wider type, so that no index can overflow the test itself.
    if (index < 0 || static_cast<std::size_t>(index) * 2 + 1 >= keys.size())
        Vedov::Detail::assertionFailed("size_t(index * 2 + 1) < m_internal->keys.size()", VEDOV_FUNCTION_SIGNATURE,
                                       __FILE__, __LINE__);
    return Range(keys[static_cast<std::size_t>(index) * 2], keys[static_cast<std::size_t>(index) * 2 + 1]);
}

int CIntervalSet::find(int value) const
{
    std::vector<int> const& keys = m_internal->keys;
    // An index is no proof of membership: with {[1,5), [7,9)}, 5 gives 0 and 6 gives 1, though
    // neither is in the set.
    std::size_t const pos = std::lower_bound(keys.begin(), keys.end(), value) - keys.begin();
    return pos < keys.size() ? static_cast<int>(pos / 2) : -1;
}

void CIntervalSet::swap(CIntervalSet& other) { m_internal->keys.swap(other.m_internal->keys); }

CIntervalSet& CIntervalSet::merge(CIntervalSet const& other)
{
    std::vector<int> const& theirs = other.m_internal->keys;
    std::vector<int>& mine = m_internal->keys;
    if (theirs.empty())
        return *this;
    if (mine.empty()) {
        mine = theirs;
        return *this;
    }
    // The union is built aside, so both inputs stay intact while they are read, even when other is
    // this set.
    std::vector<int> joined;
    joined.reserve(mine.size() + theirs.size());
    std::size_t i = 0, j = 0;
    while (i < mine.size() || j < theirs.size()) {
        int begin, end;
        // On equal begins the other set's interval goes first.
        if (j < theirs.size() && (i >= mine.size() || theirs[j] <= mine[i])) {
            begin = theirs[j];
            end = theirs[j + 1];
            j += 2;
        } else {
            begin = mine[i];
            end = mine[i + 1];
            i += 2;
        }
        // Comparing with <= also joins intervals that merely touch. The end only ever moves up,
        // because the new interval may lie wholly inside the last one.
        if (!joined.empty() && begin <= joined.back()) {
            if (end > joined.back())
                joined.back() = end;
        } else {
            joined.push_back(begin);
            joined.push_back(end);
        }
    }
    mine.swap(joined);
    return *this;
}

}  // namespace Utils
}  // namespace Corvane
