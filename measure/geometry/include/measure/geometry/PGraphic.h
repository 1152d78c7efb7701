/*
 * Defines the command codes, the interface of a vertex source and the block store that generators
 * collect points in. A command sits in the low four bits and the polygon flags above them, so a
 * closing end of polygon is 0x4F. Vertex takes no index: a source keeps its own position, and two
 * readers cannot share it at once.
 */
#pragma once
// Vertex sources: every shape of the measuring view is first a stream of
// vertices tagged with path commands. A consumer calls Rewind once, then
// Vertex until it returns PCmdStop.

#include <cstdlib>
#include <cstring>
#include <new>

enum : unsigned {
    PCmdStop = 0,
    PCmdMoveTo = 1,
    PCmdLineTo = 2,
    PCmdCurve3 = 3,
    PCmdCurve4 = 4,
    PCmdEndPoly = 0x0F,

    PFlagCcw = 0x10,
    PFlagCw = 0x20,
    PFlagClose = 0x40,
};

inline bool PIsStop(unsigned c) { return c == PCmdStop; }
inline bool PIsMoveTo(unsigned c) { return c == PCmdMoveTo; }
inline bool PIsLineTo(unsigned c) { return c == PCmdLineTo; }
// Covers 1 to 14, curve points included. An end of polygon is 0x0F or more with its flags, so it
// falls outside.
inline bool PIsVertex(unsigned c) { return c >= PCmdMoveTo && c < PCmdEndPoly; }
inline bool PIsCurve(unsigned c) { return c == PCmdCurve3 || c == PCmdCurve4; }
inline bool PIsEndPoly(unsigned c) { return (c & PCmdEndPoly) == PCmdEndPoly; }
// The direction flags are masked off first: 0x5F becomes 0x4F and counts as closing, while a bare
// 0x0F does not.
inline bool PIsClose(unsigned c) { return (c & ~unsigned(PFlagCw | PFlagCcw)) == (PCmdEndPoly | PFlagClose); }
inline unsigned PGetCloseFlag(unsigned c) { return c & PFlagClose; }

class PGraphic {
public:
    virtual ~PGraphic() {}
    virtual void Rewind() = 0;
    virtual unsigned Vertex(double* x, double* y) = 0;
    virtual void SetApproximationScale(double scale) { m_scale = scale; }
    virtual void SetOrientation(bool flag) { m_orientation = flag; }

    double GetApproximationScale() const { return m_scale; }
    bool GetOrientation() const { return m_orientation; }

protected:
    double m_scale = 1.0;
    bool m_orientation = true;
};

struct PPoint {
    double x;
    double y;
    PPoint() : x(0), y(0) {}
    PPoint(double px, double py) : x(px), y(py) {}
};

// Growable store whose elements never move once stored: blocks of 64
// elements, so generators can hold element references while they append.
template <class T>
class PBlockVector {
public:
    enum : unsigned { BlockShift = 6, BlockSize = 1u << BlockShift, BlockMask = BlockSize - 1 };

    PBlockVector() {}
    ~PBlockVector()
    {
        // Runs to m_numBlocks, not m_maxBlocks, because table entries past the allocated blocks
        // are never set.
        for (unsigned i = m_numBlocks; i > 0; --i)
            delete[] m_blocks[i - 1];
        delete[] m_blocks;
    }
    PBlockVector(const PBlockVector&) = delete;
    PBlockVector& operator=(const PBlockVector&) = delete;

    void add(const T& value)
    {
        // Element 70 goes to block 70 >> 6 = 1, slot 70 & 63 = 6. The size grows by one at a time,
        // so at most one new block is needed.
        unsigned block = m_size >> BlockShift;
        if (block >= m_numBlocks)
            allocateBlock(block);
        m_blocks[block][m_size & BlockMask] = value;
        ++m_size;
    }
    void remove_last()
    {
        if (m_size)
            --m_size;
    }
    // On an empty store this simply adds the value.
    void modify_last(const T& value)
    {
        remove_last();
        add(value);
    }
    void remove_all() { m_size = 0; }

    unsigned size() const { return m_size; }
    T& operator[](unsigned i) { return m_blocks[i >> BlockShift][i & BlockMask]; }
    const T& operator[](unsigned i) const { return m_blocks[i >> BlockShift][i & BlockMask]; }
    // Adding the size before taking one off keeps the unsigned index from wrapping: with 5
    // elements, prev(0) is element 4. The store must not be empty, as the remainder would divide
    // by zero.
    T& prev(unsigned i) { return (*this)[(i + m_size - 1) % m_size]; }
    T& curr(unsigned i) { return (*this)[i]; }
    T& next(unsigned i) { return (*this)[(i + 1) % m_size]; }

private:
    void allocateBlock(unsigned block)
    {
        if (block >= m_maxBlocks) {
            T** grown = new T*[m_maxBlocks + m_blockPtrInc];
            if (m_blocks) {
                // Only the table of block pointers is copied. The elements stay where they are,
                // which keeps references to them valid.
                std::memcpy(grown, m_blocks, m_numBlocks * sizeof(T*));
                delete[] m_blocks;
            }
            m_blocks = grown;
            m_maxBlocks += m_blockPtrInc;
        }
        m_blocks[block] = new T[BlockSize];
        ++m_numBlocks;
    }

    unsigned m_size = 0;
    unsigned m_numBlocks = 0;
    unsigned m_maxBlocks = 0;
    T** m_blocks = nullptr;
    unsigned m_blockPtrInc = 64;
};
