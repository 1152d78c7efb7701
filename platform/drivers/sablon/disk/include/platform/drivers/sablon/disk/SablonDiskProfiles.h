#pragma once
// What each disk-protocol USB 3 camera model sends: its identity bytes, its
// register form and how it lays a picture into its frame area. The picture
// is a known test picture, so tests compare delivered frames pixel by pixel.

#include <cstdint>
#include <vector>

namespace sablon {

class CSimDiskCamera;

// How a model's camera lays out a frame.
enum SimDiskLayout {
    kDiskPlain,       // row after row
    kDiskDualOutput,  // each line as output-width byte pairs from both ends
    kDiskQuadrants,   // height / 2 groups of width / 2 four-byte corner units
    kDiskStride672,   // lines of 672 bytes, the picture in the first ones
};

// How a model sends a frame: whole, or in two halves whose first byte is a tag.
enum SimDiskHalves {
    kDiskWhole,
    kDiskTaggedHalves,   // tag = frame number (high nibble) and 0 / 0xF
    kDiskCountedHalves,  // the same tag form, the high nibble a counter
};

struct SimDiskModelProfile {
    int type;
    uint8_t modelByte;   // status byte 27
    uint8_t familyByte;  // status byte 26
    bool wordForm;
    int width;  // full frame
    int height;
};

// The profile of a camera type id; null for a model without one.
const SimDiskModelProfile* SimDiskProfile(int type);

// The test picture's pixel at (row, column).
uint8_t SimDiskPicture(int row, int column);
// The rows and columns of the picture inside a window.
std::vector<uint8_t> SimDiskPictureWindow(int x, int y, int width, int height);

// The frame area as the camera fills it for a window of the picture.
std::vector<uint8_t> SimDiskFrame(SimDiskLayout layout, int width, int height);

// Splits frames into halves as the camera sends them: transfer n (1, 2, ...)
// is half (n - 1) % 2 of frame (n - 1) / 2, its first byte replaced by the
// tag. `skip` lists transfer numbers the camera loses (a missing half).
class CSimHalfFrameSource {
public:
    CSimHalfFrameSource(std::vector<uint8_t> frame, SimDiskHalves kind, std::vector<int> skip = {});
    std::vector<uint8_t> operator()(int transfer);

private:
    std::vector<uint8_t> m_frame;
    SimDiskHalves m_kind;
    std::vector<int> m_skip;
    int m_sent = 0;
};

// A camera for the profile: signature, identity bytes, camera id, register
// form.
void SimDiskApplyProfile(CSimDiskCamera& camera, const SimDiskModelProfile& profile);

}  // namespace sablon
