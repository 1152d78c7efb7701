/*
 * Appends vertices to fixed-size blocks, adding a block when the running count reaches a new one;
 * only the arrays of block pointers are ever reallocated, so the stored coordinates and commands
 * stay where they are.
 */
#include "PVertexBlockStorage.h"

#include <cstring>

PVertexBlockStorage::~PVertexBlockStorage()
{
    // Command bytes share the allocation of their block's coordinates, so only the coordinate
    // pointers are deleted.
    for (unsigned i = m_totalBlocks; i > 0; --i)
        delete[] m_coordBlocks[i - 1];
    delete[] m_coordBlocks;
}

void PVertexBlockStorage::AllocateBlock(unsigned block)
{
    if (block >= m_maxBlocks) {
        // Both pointer arrays live in one allocation, the command pointers
        // in its second half.
        unsigned grown = m_maxBlocks + BlockPool;
        double** coords = new double*[grown * 2];
        unsigned char** cmds = reinterpret_cast<unsigned char**>(coords + grown);
        if (m_coordBlocks) {
            std::memcpy(coords, m_coordBlocks, m_maxBlocks * sizeof(double*));
            std::memcpy(cmds, m_cmdBlocks, m_maxBlocks * sizeof(unsigned char*));
            delete[] m_coordBlocks;
        }
        m_coordBlocks = coords;
        m_cmdBlocks = cmds;
        m_maxBlocks = grown;
    }
    // 512 doubles of coordinate pairs, then the block's 256 command bytes.
    m_coordBlocks[block] = new double[BlockSize * 2 + BlockSize / sizeof(double)];
    m_cmdBlocks[block] = reinterpret_cast<unsigned char*>(m_coordBlocks[block] + BlockSize * 2);
    ++m_totalBlocks;
}

void PVertexBlockStorage::Add(double x, double y, unsigned cmd)
{
    unsigned block = m_totalVertices >> BlockShift;
    if (block >= m_totalBlocks)
        AllocateBlock(block);
    // Vertex 300 is in block 1 at slot 44, so its coordinates start at double 88.
    double* p = m_coordBlocks[block] + ((m_totalVertices & BlockMask) << 1);
    p[0] = x;
    p[1] = y;
    m_cmdBlocks[block][m_totalVertices & BlockMask] = static_cast<unsigned char>(cmd);
    ++m_totalVertices;
}
