#pragma once
// Vertex store of the path stores: coordinates and command bytes in blocks
// of 256 vertices that never move, so the store can be read while it grows.

class PVertexBlockStorage {
public:
    enum : unsigned { BlockShift = 8, BlockSize = 1u << BlockShift, BlockMask = BlockSize - 1, BlockPool = 256 };

    PVertexBlockStorage() {}
    ~PVertexBlockStorage();
    PVertexBlockStorage(const PVertexBlockStorage&) = delete;
    PVertexBlockStorage& operator=(const PVertexBlockStorage&) = delete;

    void Add(double x, double y, unsigned cmd);
    unsigned Count() const { return m_totalVertices; }
    unsigned Command(unsigned i) const { return m_cmdBlocks[i >> BlockShift][i & BlockMask]; }
    unsigned Vertex(unsigned i, double* x, double* y) const
    {
        const double* p = m_coordBlocks[i >> BlockShift] + ((i & BlockMask) << 1);
        *x = p[0];
        *y = p[1];
        return m_cmdBlocks[i >> BlockShift][i & BlockMask];
    }
    // Command of the last vertex, 0 for an empty store.
    unsigned LastCommand() const { return m_totalVertices ? Command(m_totalVertices - 1) : 0; }
    unsigned LastVertex(double* x, double* y) const { return m_totalVertices ? Vertex(m_totalVertices - 1, x, y) : 0; }
    unsigned PrevVertex(double* x, double* y) const
    {
        return m_totalVertices > 1 ? Vertex(m_totalVertices - 2, x, y) : 0;
    }

private:
    void AllocateBlock(unsigned block);

    unsigned m_totalVertices = 0;
    unsigned m_totalBlocks = 0;
    unsigned m_maxBlocks = 0;
    double** m_coordBlocks = nullptr;
    unsigned char** m_cmdBlocks = nullptr;
};
