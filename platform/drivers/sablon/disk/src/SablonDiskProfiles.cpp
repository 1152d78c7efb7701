/*
 * Supplies test data for simulated disk cameras: a table of models, a computed picture, and that
 * picture rearranged into the byte orders a camera can deliver. SimDiskFrame builds a whole frame,
 * which CSimHalfFrameSource can then cut into alternating numbered halves, one per call.
 * SimDiskApplyProfile writes a model's identity into a camera's status sector and selects its
 * register form.
 */
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"

#include <algorithm>

#include "platform/drivers/sablon/disk/SablonDiskSim.h"

namespace sablon {

namespace {

// Searched front to back by type, so rows need not be sorted (61 comes last), and an earlier row
// would hide a later one of the same type.
const SimDiskModelProfile kProfiles[] = {
    {44, 2, 0x70, false, 3488, 2616}, {45, 2, 0x50, true, 2560, 1920},  {47, 2, 0xC0, false, 1360, 1024},
    {49, 5, 0x70, true, 4384, 3288},  {50, 2, 0xE0, false, 1360, 1024}, {52, 6, 0x30, true, 2456, 2058},
    {53, 3, 0x00, true, 1600, 1200},  {54, 6, 0x40, true, 6644, 4384},  {55, 6, 0x50, true, 659, 494},
    {58, 6, 0x60, true, 4896, 3264},  {60, 5, 0x40, true, 3856, 2764},  {62, 6, 0x90, true, 3296, 2472},
    {75, 6, 0xC0, true, 6576, 4384},  {76, 6, 0xD0, true, 2336, 1752},  {78, 6, 0xE0, true, 4896, 3264},
    {79, 6, 0xF0, true, 1920, 1080},  {80, 7, 0x90, true, 1600, 1200},  {81, 7, 0x00, true, 1024, 1024},
    {83, 7, 0x30, true, 3296, 2472},  {61, 6, 0x80, true, 2048, 1080},
};

}  // namespace

const SimDiskModelProfile* SimDiskProfile(int type)
{
    for (const SimDiskModelProfile& p : kProfiles)
        if (p.type == type)
            return &p;
    // An unknown type gives null, so check the result before passing it on as a reference.
    return nullptr;
}

uint8_t SimDiskPicture(int row, int column)
{
    // The cast keeps the sum modulo 256: row 33, column 70 gives 957 + 770 + 1 * 2 = 1729, stored
    // as 193. Without the product term the picture would repeat every 256 rows or columns.
    return static_cast<uint8_t>(row * 29 + column * 11 + (row >> 5) * (column >> 5));
}

std::vector<uint8_t> SimDiskPictureWindow(int x, int y, int width, int height)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            out[static_cast<size_t>(r) * width + c] = SimDiskPicture(y + r, x + c);
    return out;
}

std::vector<uint8_t> SimDiskFrame(SimDiskLayout layout, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> out;
    switch (layout) {
    case kDiskPlain: return SimDiskPictureWindow(0, 0, width, height);
    case kDiskDualOutput:
        // The sensor reads each line from both ends at once; the camera
        // interleaves the two outputs a byte at a time.
        out.resize(w * height);
        // With width 8, k = 0 puts columns 0 and 7 in bytes 0 and 1, and k = 3 puts columns 3 and
        // 4 in bytes 6 and 7.
        for (int r = 0; r < height; ++r)
            for (int k = 0; k < width / 2; ++k) {
                out[r * w + 2 * k] = SimDiskPicture(r, k);
                out[r * w + 2 * k + 1] = SimDiskPicture(r, width - 1 - k);
            }
        return out;
    case kDiskQuadrants:
        // One output in each corner, all reading towards the middle.
        out.reserve(w * height);
        // For a 4 x 4 frame the first four bytes are pixels (3,0), (0,0), (3,3), (0,3) and the
        // last four (2,1), (1,1), (2,2), (1,2).
        for (int r = 0; r < height / 2; ++r)
            for (int k = 0; k < width / 2; ++k) {
                out.push_back(SimDiskPicture(height - 1 - r, k));
                out.push_back(SimDiskPicture(r, k));
                out.push_back(SimDiskPicture(height - 1 - r, width - 1 - k));
                out.push_back(SimDiskPicture(r, width - 1 - k));
            }
        return out;
    case kDiskStride672:
        // Lines are 672 bytes apart whatever the width. A width of 659 leaves 13 filler bytes of
        // 0xEE per line, and columns from 672 on are dropped.
        out.assign(672 * static_cast<size_t>(height), 0xEE);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width && c < 672; ++c)
                out[r * 672u + c] = SimDiskPicture(r, c);
        return out;
    }
    return out;
}

CSimHalfFrameSource::CSimHalfFrameSource(std::vector<uint8_t> frame, SimDiskHalves kind, std::vector<int> skip)
    : m_frame(std::move(frame)), m_kind(kind), m_skip(std::move(skip))
{}

std::vector<uint8_t> CSimHalfFrameSource::operator()(int)
{
    // A lost half never reaches the frame area: the camera goes on with the
    // next one.
    int n = ++m_sent;
    // Loops because consecutive numbers may be listed. With 3 skipped, the third call sends half
    // 4: frame 1, second half.
    while (std::find(m_skip.begin(), m_skip.end(), n) != m_skip.end())
        n = ++m_sent;
    const size_t half = m_frame.size() / 2;
    const int frame = (n - 1) / 2, second = (n - 1) % 2;
    std::vector<uint8_t> out(m_frame.begin() + (second ? half : 0), m_frame.begin() + (second ? 2 * half : half));
    const int counter = m_kind == kDiskCountedHalves ? (frame + 5) & 0xF : (frame + 3) & 0xF;
    // Overwrites the first pixel: counter in the high four bits, half marker in the low four. Half
    // 4 of counted halves gives (1 + 5) and 0xF, so 0x6F. The frame must hold at least two bytes.
    out[0] = static_cast<uint8_t>(counter << 4 | (second ? 0xF : 0x0));
    return out;
}

void SimDiskApplyProfile(CSimDiskCamera& camera, const SimDiskModelProfile& profile)
{
    uint8_t status[512];
    // Starts from the current sector so that the bytes not patched below, such as the camera id at
    // 28 and 29, survive.
    const std::vector<uint8_t> now = camera.Peek(CSimDiskCamera::kStatus, 512);
    std::copy(now.begin(), now.end(), status);
    std::copy_n("SABLON", 6, status);
    status[26] = profile.familyByte;
    status[27] = profile.modelByte;
    camera.Poke(CSimDiskCamera::kStatus, status, 512);
    camera.SetWordForm(profile.wordForm);
    // Geometry sizes only the stamped frames, here 256 bytes; an installed frame source decides
    // its own length.
    camera.SetGeometry(16, 16);
}

}  // namespace sablon
