/*
 * Puts together frames from slices that carry their own first line number in two of their bytes.
 * Start() fixes the geometry; then, for each slice, PlacePending() must run before the slice
 * buffer is refilled and Add() after it. A slice that starts before the expected line ends the
 * current frame and is held back, so the finished frame can be copied before it is changed.
 */
#include "device/models/sata/SataSlices.h"

#include <algorithm>
#include <cstring>

namespace mirelsata {

SliceGeometry MakeSliceGeometry(int lineBytes, int height, int readingLines, int highPosition, int lowPosition,
                                bool wide)
{
    SliceGeometry g;
    g.lineBytes = std::max(lineBytes, 0);
    g.height = std::max(height, 0);
    const int last = std::max(g.lineBytes - 1, 0);
    // Both positions are held inside the line, so LineNumber() reads within the first line of a
    // slice.
    g.highPosition = std::min(std::max(highPosition, 0), last);
    g.lowPosition = std::min(std::max(lowPosition, 0), last);
    g.readingLines = std::min(std::max(readingLines, 1), std::max(g.height, 1));
    g.wide = wide;
    return g;
}

void CSliceAssembler::Start(const SliceGeometry& geometry)
{
    m_geometry = geometry;
    m_nextLine = -1;
    m_pending = 0;
}

size_t CSliceAssembler::RowBytes(int rows) const
{
    return static_cast<size_t>(rows) * static_cast<size_t>(m_geometry.lineBytes) * (m_geometry.wide ? 2 : 1);
}

int CSliceAssembler::LineNumber(const uint8_t* slice) const
{
    return slice[m_geometry.highPosition] * 256 + slice[m_geometry.lowPosition];
}

void CSliceAssembler::PlacePending(const uint8_t* slice, uint8_t* frame)
{
    if (m_pending > 0 && m_nextLine >= 0 && m_nextLine < m_geometry.height)
        std::memcpy(frame + RowBytes(m_nextLine), slice, RowBytes(m_pending));
    m_pending = 0;
}

CSliceAssembler::Result CSliceAssembler::Add(const uint8_t* slice, uint8_t* frame)
{
    const int line = LineNumber(slice);
    const int height = m_geometry.height;
    if (line >= height)
        return kFramePartial;
    // The last slice may reach past the frame: 16 lines starting at 1016 of 1024 are cut to 8.
    const int lines = std::min(m_geometry.readingLines, height - line);
    // After Start() or a full frame m_nextLine is -1, so no slice can take this branch. A gap
    // forward is accepted and leaves the skipped rows as they were.
    if (line < m_nextLine) {
        // The frame under way ends here; this slice starts the next one.
        m_nextLine = line;
        m_pending = lines;
        return kFrameReady;
    }
    m_nextLine = line + lines;
    m_pending = 0;
    if (lines > 0)
        std::memcpy(frame + RowBytes(line), slice, RowBytes(lines));
    if (m_nextLine >= height) {
        m_nextLine = -1;
        return kFrameReady;
    }
    return kFramePartial;
}

}  // namespace mirelsata
