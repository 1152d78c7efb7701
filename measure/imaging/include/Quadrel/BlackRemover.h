// Finds dead (dark) sensor pixels on a bright even picture, keeps for each a
// healthy neighbour to copy from, and patches frames with that map.
#pragma once

#include <cstddef>
#include <cstdint>

struct RemovePixelRecord {
    int32_t x;
    int32_t y;
    int32_t sourceX;
    int32_t sourceY;
};

class CBlackRemover {
public:
    CBlackRemover() = default;
    virtual ~CBlackRemover();

    CBlackRemover(const CBlackRemover&) = delete;
    CBlackRemover& operator=(const CBlackRemover&) = delete;

    int Detect(const uint8_t* pixels, int width, int height, int pitch);
    int Apply(uint8_t* pixels, int width, int height, int pitch) const;
    // Returns 1 when the whole map was written; a failed write leaves no file.
    int SaveMap(const wchar_t* path) const;
    void LoadMap(const wchar_t* path);
    // The same checks as LoadMap, for map bytes already in memory.
    void LoadMapMemory(const uint8_t* data, uint64_t size);

    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nThreshold = 94;
    int32_t m_nCount = 0;
    int32_t* m_pLuminance = nullptr;
    RemovePixelRecord* m_pRecords = nullptr;
    int32_t m_nPitch = 0;
    float m_fMean = 250.0f;
    int32_t m_nMarginLeft = 12;
    int32_t m_nMarginTop = 12;
    int32_t m_nMarginRight = 12;
    int32_t m_nMarginBottom = 12;

private:
    void Reset(int width, int height);
    void FreeArrays();
    bool FindReplacement(int x, int y, int tolerance, RemovePixelRecord* record) const;
};
