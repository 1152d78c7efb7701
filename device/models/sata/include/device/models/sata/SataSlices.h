#pragma once
// Frames of the slice-transfer grabber model: the grabber sends a few lines
// at a time, each slice carrying the number of its first line in two of its
// bytes, and the program lays the slices into a frame. A slice numbered
// below the line expected next ends the frame early; it is kept and opens
// the next frame.

#include <cstddef>
#include <cstdint>

namespace mirelsata {

struct SliceGeometry {
    int lineBytes = 0;     // bytes of one aligned line (doubled again for 16-bit samples)
    int height = 0;        // aligned frame height in lines
    int readingLines = 1;  // lines a slice carries, at most the height
    int highPosition = 1;  // where the line number's high byte sits in the slice
    int lowPosition = 0;
    bool wide = false;  // two bytes a sample
};

// The geometry for a start of capture: both byte positions kept inside one
// line and the reading lines cut to the frame height.
SliceGeometry MakeSliceGeometry(int lineBytes, int height, int readingLines, int highPosition, int lowPosition,
                                bool wide);

class CSliceAssembler {
public:
    enum Result { kFramePartial = 0, kFrameReady = 1 };

    void Start(const SliceGeometry& geometry);
    const SliceGeometry& Geometry() const { return m_geometry; }

    // Bytes of `rows` lines.
    size_t RowBytes(int rows) const;
    // The line number a slice carries.
    int LineNumber(const uint8_t* slice) const;

    // Before the next slice is read: a slice held back by the last frame's
    // end goes into the (now emptied) frame.
    void PlacePending(const uint8_t* slice, uint8_t* frame);
    // Lays a slice that arrived into the frame; kFrameReady when the frame
    // in `frame` is to be delivered. A slice numbered beyond the frame is
    // dropped.
    Result Add(const uint8_t* slice, uint8_t* frame);

    int NextLine() const { return m_nextLine; }
    int PendingLines() const { return m_pending; }

private:
    SliceGeometry m_geometry;
    int m_nextLine = -1;  // -1 while no frame is under way
    int m_pending = 0;
};

}  // namespace mirelsata
