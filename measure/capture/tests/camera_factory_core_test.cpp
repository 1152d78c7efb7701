/*
 * Checks the camera factory's decision rules on plain values, without drives, registry or windows.
 * The probe tests feed in disk blocks and USB ids and look at the type or product id that comes
 * out. The others cover path comparison, stale settings keys, the tile layout and the capture
 * region. Most are tables of cases run through one function, and output variables often start with
 * a marker value so that a result left unwritten can be told from one that was set.
 */
#include "measure/capture/CameraFactoryCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace camfactory;

namespace {

// Builds a probe block of zeros with the signature at the start and the type bytes at offsets 26
// and 27. The signature is copied without its terminator, so "" leaves the start of the block
// zero.
std::vector<uint8_t> Block(const char* signature, uint8_t series, uint8_t interfaceByte)
{
    std::vector<uint8_t> block(kDiskProbeSize, 0);
    std::memcpy(block.data(), signature, std::strlen(signature));
    block[26] = series;
    block[27] = interfaceByte;
    return block;
}

}  // namespace

TEST(CameraFactoryDiskProbe, MapsSeriesAndInterfaceToType)
{
    struct Case {
        uint8_t series;
        uint8_t interfaceByte;
        int type;
    };
    // Both bytes decide together: series 0x40 gives 54 with interface 6, 60 with interface 5 and
    // -1 with interface 7. A table keyed on the series alone would fail here.
    const Case cases[] = {
        {0x40, 6, 54},  // the 4700 variant
        {0x40, 5, 60},  // same series, other interface: plain model
        {0x80, 6, 61},  // the model that spans two drives
        {0x30, 6, 52}, {0x00, 3, 53},    {0xF0, 6, 79},
        {0x77, 7, -1}, {0x7A, 7, -1},  // USB-bus models, no disk identity
        {0x40, 7, -1},                 // known series, unknown interface
        {0x41, 6, -1}, {0xFF, 0xFF, -1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = Block("SABLON", c.series, c.interfaceByte);
        EXPECT_EQ(ProbeDiskBlock(block.data(), block.size()), c.type)
            << std::hex << int(c.series) << "/" << int(c.interfaceByte);
    }
}

TEST(CameraFactoryDiskProbe, RejectsWithoutSignature)
{
    // One letter wrong, wrong case, no signature, and the right signature one byte too late. The
    // type bytes are valid in each block, so the signature alone causes the refusal.
    for (const char* signature : {"SABLOM", "sablon", "", "XSABLON"}) {
        const std::vector<uint8_t> block = Block(signature, 0x40, 6);
        EXPECT_EQ(ProbeDiskBlock(block.data(), block.size()), -1) << signature;
    }
    const std::vector<uint8_t> block = Block("SABLON", 0x40, 6);
    // 27 bytes end at offset 26, so the interface byte at offset 27 is cut off. The smallest
    // usable block is 28 bytes.
    EXPECT_EQ(ProbeDiskBlock(block.data(), 27), -1);  // the type bytes are missing
    EXPECT_EQ(ProbeDiskBlock(nullptr, 512), -1);
}

TEST(CameraFactoryUsbProbe, FindsProductIdAfterLowerCasing)
{
    struct Case {
        const wchar_t* id;
        bool found;
        const wchar_t* pid;
    };
    const Case cases[] = {
        {L"USB\\VID_5E4B&PID_0012&REV_0100", true, L"0012"},
        {L"usb\\vid_5e4b&pid_A0C1&mi_00", true, L"a0c1"},
        {L"USB\\VID_5E4B&PID_0012", false, L""},           // no "&" after the product id
        {L"USB\\VID_04B4&PID_0012&REV_0100", false, L""},  // another vendor
        {L"USB\\PID_0012&VID_5E4B&REV_0100", false, L""},  // "pid_" only before the vendor
        {L"USB\\VID_5E4B&REV_0100", false, L""},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        // The buffer starts with an "x", so the empty string expected for a refused id shows that
        // the function clears the buffer when it fails.
        wchar_t pid[16] = {L'x'};
        EXPECT_EQ(FindSablonProductId(c.id, 1024, pid, 16), c.found) << c.id;
        EXPECT_STREQ(pid, c.pid) << c.id;
    }
}

TEST(CameraFactoryUsbProbe, IdAsLongAsTheBufferIsRefused)
{
    // The id has 30 characters. A limit of 31 leaves room for the terminator and is accepted, a
    // limit of 30 is not.
    std::wstring id = L"USB\\VID_5E4B&PID_0012&REV_0100";
    wchar_t pid[16];
    EXPECT_TRUE(FindSablonProductId(id.c_str(), id.size() + 1, pid, 16));
    EXPECT_FALSE(FindSablonProductId(id.c_str(), id.size(), pid, 16));
    // A product id longer than the caller's buffer is refused, not cut.
    EXPECT_FALSE(FindSablonProductId(L"USB\\VID_5E4B&PID_001234567&REV", 1024, pid, 5));
}

TEST(CameraFactoryDevicePath, ComparesIgnoringCase)
{
    EXPECT_TRUE(SameDevicePath(L"\\\\.\\PhysicalDrive2", L"\\\\.\\PHYSICALDRIVE2"));
    // The whole path has to match. A comparison by prefix would take drive 21 for drive 2.
    EXPECT_FALSE(SameDevicePath(L"\\\\.\\PhysicalDrive2", L"\\\\.\\PhysicalDrive21"));
    // A null path equals nothing, not even an empty one.
    EXPECT_FALSE(SameDevicePath(nullptr, L""));
    // The last argument is the number of characters to compare, here the full 16 of the prefix. A
    // path shorter than that does not match.
    EXPECT_TRUE(DevicePathBeginsWith(L"\\\\?\\USB#VID_5E4B&PID_0012#5&1", L"\\\\?\\usb#vid_5e4b", 16));
    EXPECT_FALSE(DevicePathBeginsWith(L"\\\\?\\USB", L"\\\\?\\usb#vid_5e4b", 16));
}

TEST(CameraFactoryStaleKeys, KeyStaysOnlyForTheCameraAtItsIndex)
{
    const std::vector<const wchar_t*> cameras = {L"Q052-0", L"Q060-1"};
    // Stands in for the factory's camera list and returns null for an index outside it.
    auto nameAt = [&](int index) -> const wchar_t* {
        return index >= 0 && index < static_cast<int>(cameras.size()) ? cameras[index] : nullptr;
    };
    struct Case {
        const wchar_t* key;
        bool stale;
    };
    // A key is a camera name, a "-" and an index, split at the last "-": "Q060-1-0" means name
    // "Q060-1" at index 0. It is stale when the camera at that index is missing or has another
    // name. Keys without this form are kept, because they may belong to something else.
    const Case cases[] = {
        {L"Q052-0-0", false}, {L"q052-0-0", false}, {L"Q060-1-1", false}, {L"Q052-0-5", true},  // no camera at index 5
        {L"Q060-1-0", true},   // another camera sits at index 0
        {L"Q052-00-0", true},  // longer name
        {L"Q052", false},      // no "-": not one of ours
        {L"-0", false},        // nothing before the "-"
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsStaleCameraKey(c.key, nameAt), c.stale) << c.key;
    EXPECT_FALSE(IsStaleCameraKey(nullptr, nameAt));
}

TEST(CameraFactoryLayout, CentresSmallerCamerasInTheLargest)
{
    // The area takes the largest width and the largest height, each on its own, and smaller
    // cameras are centred in it. For the first two that is 1280 x 720, so the second sits at (1280
    // - 640) / 2 = 320 and (720 - 480) / 2 = 120.
    const int widths[] = {1280, 640, 320, 800, 1920};
    const int heights[] = {720, 480, 960, 600, 1080};
    TilePlace places[kMaxTiles] = {};
    int width = -1;
    int height = -1;
    EXPECT_EQ(LayoutTiles(widths, heights, 2, &width, &height, places), 2);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(places[0].offsetX, 0);
    EXPECT_EQ(places[1].offsetX, 320);
    EXPECT_EQ(places[1].offsetY, 120);
    EXPECT_EQ(places[1].tileIndex, 1);
    // Only four share the area: the fifth camera's size does not count.
    EXPECT_EQ(LayoutTiles(widths, heights, 5, &width, &height, places), 4);
    // The width comes from the first camera and the height from the third. The third is therefore
    // 480 from the left and fills the full height.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 960);
    EXPECT_EQ(places[2].offsetX, 480);
    EXPECT_EQ(places[2].offsetY, 0);
    EXPECT_EQ(places[3].tileIndex, 3);
    // With no camera the size is set to 0, not left at the value from the call before.
    EXPECT_EQ(LayoutTiles(widths, heights, 0, &width, &height, places), 0);
    EXPECT_EQ(width, 0);
}

TEST(CameraFactoryCaptureRegion, CropsToTheCamerasTile)
{
    const Region selection{100, 50, 300, 250};
    struct Case {
        Region selection;
        int tileIndex;
        Region tile;
        int result;
        Region region;
    };
    // The selection is cut to the tile and then moved to the tile's own origin. In tile 1, a
    // selection from 600 to 700 keeps 640 to 700, which becomes 0 to 60, and its bottom of 500 is
    // cut to 480.
    const Case cases[] = {
        {selection, 1, {640, 0, 1280, 480}, 0, {}},  // selection lies in another tile
        {selection, 0, {0, 0, 640, 480}, 1, {100, 50, 300, 250}},
        {{600, 400, 700, 500}, 0, {0, 0, 640, 480}, 1, {600, 400, 640, 480}},
        {{600, 400, 700, 500}, 1, {640, 0, 1280, 480}, 1, {0, 400, 60, 480}},  // moved into the tile
        {{-20, -10, 30, 40}, 0, {0, 0, 640, 480}, 1, {0, 0, 30, 40}},
        {selection, 5, {}, 1, {100, 50, 300, 250}},  // no tile: the whole image
        {{1200, 900, 1400, 1000}, -1, {}, 1, {1200, 900, 1280, 960}},
        {{1300, 10, 1400, 20}, -1, {}, 0, {}},
    };
    for (const Case& c : cases) {
        // The marker -1 shows that the region stays untouched when the result is 0.
        Region out{-1, -1, -1, -1};
        // There are two tiles, so the indexes 5 and -1 name none of them and the whole 1280 x 960
        // image is the limit.
        EXPECT_EQ(CaptureRegion(&c.selection, 1280, 960, c.tileIndex, 2, c.tile, &out), c.result)
            << c.selection.left << "," << c.selection.top << " tile " << c.tileIndex;
        if (c.result == 1) {
            EXPECT_EQ(out.left, c.region.left);
            EXPECT_EQ(out.top, c.region.top);
            EXPECT_EQ(out.right, c.region.right);
            EXPECT_EQ(out.bottom, c.region.bottom);
        } else {
            EXPECT_EQ(out.left, -1);
        }
    }
    Region out{};
    EXPECT_EQ(CaptureRegion(nullptr, 1280, 960, 0, 2, {0, 0, 640, 480}, &out), 0);
}
