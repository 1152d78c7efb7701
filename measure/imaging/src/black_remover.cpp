/*
 * Finds pixels whose luminance lies too far from the picture's mean, darker or brighter, and
 * overwrites each with a nearby pixel that lies close enough. Detect builds a list of records
 * pairing a faulty position with its source position, and Apply copies along that list into a
 * picture of the same size. The list can also be written to a map file and read back, so Apply
 * needs either a Detect or a loaded map before it. The record array, its count and the frame size
 * are shared by both routes; the luminance array serves detection alone.
 */
#include "Quadrel/BlackRemover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "file_io.h"

namespace {

// Furthest step tried in each of the four directions when looking for a replacement.
constexpr int kSearchDistance = 59;
// Three 32-bit values: width, height and record count. Each record then holds x, y, sourceX and
// sourceY, so a map of 3 records takes 12 + 3 x 16 = 60 bytes.
constexpr uint64_t kMapHeaderBytes = 12;
constexpr uint64_t kRecordBytes = 16;

int32_t Read32(const uint8_t* p)
{
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would not fit a signed int.
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void Put32(std::vector<uint8_t>& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Luminance of one BGRA pixel, single-precision weights summed in double.
float Luminance(const uint8_t* bgra)
{
    const double l = bgra[2] * static_cast<double>(0.299f) + bgra[1] * static_cast<double>(0.587f) +
                     bgra[0] * static_cast<double>(0.114f);
    return static_cast<float>(l);
}

}  // namespace

CBlackRemover::~CBlackRemover() { FreeArrays(); }

// Leaves both pointers null, which the other methods read as having no arrays; the count is left
// for the caller to reset.
void CBlackRemover::FreeArrays()
{
    std::free(m_pLuminance);
    std::free(m_pRecords);
    m_pLuminance = nullptr;
    m_pRecords = nullptr;
}

// Allocates one record per pixel, the most Detect can produce. If either allocation fails both are
// dropped before the throw, so a later Detect of the same size sees null pointers and allocates
// again.
void CBlackRemover::Reset(int width, int height)
{
    FreeArrays();
    m_nWidth = width;
    m_nHeight = height;
    m_nCount = 0;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_pLuminance = static_cast<int32_t*>(std::calloc(pixels, sizeof(int32_t)));
    m_pRecords = static_cast<RemovePixelRecord*>(std::calloc(pixels, sizeof(RemovePixelRecord)));
    if (m_pLuminance == nullptr || m_pRecords == nullptr) {
        FreeArrays();
        throw std::bad_alloc();
    }
}

int CBlackRemover::Detect(const uint8_t* pixels, int width, int height, int pitch)
{
    m_nPitch = pitch;
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width * 4) {
        m_nCount = 0;
        return 0;
    }
    // A loaded map leaves no luminance array and a record array only as long as the map, so the
    // null test forces full-size arrays even when the frame size matches.
    if (width != m_nWidth || height != m_nHeight || m_pLuminance == nullptr || m_pRecords == nullptr)
        Reset(width, height);
    m_nCount = 0;

    // Luminance of every pixel, margins included: replacements may come from
    // the margins even though dead pixels are only looked for inside them.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            m_pLuminance[static_cast<size_t>(y) * width + x] =
                static_cast<int32_t>(std::floor(Luminance(row + x * 4) + 0.5f));
        }
    }

    const int left = m_nMarginLeft;
    const int top = m_nMarginTop;
    // Last column examined, inclusive: width 640 with a right margin of 10 gives 629.
    const int right = width - m_nMarginRight - 1;
    const int bottom = height - m_nMarginBottom - 1;
    if (left > right || top > bottom) {
        // Nothing left to examine inside the margins.
        m_fMean = 0.0f;
        return 0;
    }
    double sum = 0;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = left; x <= right; ++x)
            sum += Luminance(row + x * 4);
    }
    const double inner = static_cast<double>(right - left + 1) * static_cast<double>(bottom - top + 1);
    m_fMean = static_cast<float>(sum / inner);
    // The threshold is a percentage of the mean. With mean 200 and threshold 10 the tolerance is
    // 20, so luminance 181 passes while 180 or 220 is recorded. A tolerance of 0 accepts no pixel
    // as a source, so the list stays empty.
    const int tolerance = static_cast<int>(std::floor(m_nThreshold * m_fMean / 100.0f + 0.5f));

    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const float value = static_cast<float>(m_pLuminance[static_cast<size_t>(y) * width + x]);
            if (std::fabs(value - m_fMean) < static_cast<float>(tolerance))
                continue;
            // Filled in place but kept only if a source is found; otherwise the next candidate
            // reuses the slot.
            RemovePixelRecord& record = m_pRecords[m_nCount];
            record.x = x;
            record.y = y;
            if (FindReplacement(x, y, tolerance, &record))
                ++m_nCount;
        }
    }
    return m_nCount;
}

// Searches outwards one step at a time, so the nearest source along the row or column wins, with
// ties going left, right, up, then down. It relies on the luminance and mean Detect has just
// computed.
bool CBlackRemover::FindReplacement(int x, int y, int tolerance, RemovePixelRecord* record) const
{
    for (int i = 1; i <= kSearchDistance; ++i) {
        const int candidates[4][2] = {{x - i, y}, {x + i, y}, {x, y - i}, {x, y + i}};
        bool anyInside = false;
        for (const auto& c : candidates) {
            if (c[0] < 0 || c[0] >= m_nWidth || c[1] < 0 || c[1] >= m_nHeight)
                continue;
            anyInside = true;
            const float value = static_cast<float>(m_pLuminance[static_cast<size_t>(c[1]) * m_nWidth + c[0]]);
            if (std::fabs(value - m_fMean) < static_cast<float>(tolerance)) {
                record->sourceX = c[0];
                record->sourceY = c[1];
                return true;
            }
        }
        // Once all four directions have left the picture, larger steps cannot re-enter it.
        if (!anyInside)
            return false;
    }
    return false;
}

int CBlackRemover::Apply(uint8_t* pixels, int width, int height, int pitch) const
{
    if (pixels == nullptr || width != m_nWidth || height != m_nHeight || m_pRecords == nullptr)
        return 0;
    for (int32_t i = 0; i < m_nCount; ++i) {
        const RemovePixelRecord& r = m_pRecords[i];
        // Records may come from a map file, whose coordinates are not checked on loading, so
        // positions outside the picture are skipped here.
        if (r.x < 0 || r.x >= width || r.sourceX < 0 || r.sourceX >= width || r.y < 0 || r.y >= height ||
            r.sourceY < 0 || r.sourceY >= height)
            continue;
        if (r.x == r.sourceX && r.y == r.sourceY)
            continue;
        // Detected sources are within tolerance and so are never targets themselves, which makes
        // the record order irrelevant for them.
        std::memcpy(pixels + static_cast<ptrdiff_t>(r.y) * pitch + r.x * 4,
                    pixels + static_cast<ptrdiff_t>(r.sourceY) * pitch + r.sourceX * 4, 4);
    }
    return 0;
}

int CBlackRemover::SaveMap(const wchar_t* path) const
{
    if (path == nullptr || m_nCount <= 0 || m_pRecords == nullptr)
        return 0;
    std::vector<uint8_t> bytes;
    bytes.reserve(kMapHeaderBytes + kRecordBytes * static_cast<size_t>(m_nCount));
    Put32(bytes, m_nWidth);
    Put32(bytes, m_nHeight);
    Put32(bytes, m_nCount);
    for (int32_t i = 0; i < m_nCount; ++i) {
        Put32(bytes, m_pRecords[i].x);
        Put32(bytes, m_pRecords[i].y);
        Put32(bytes, m_pRecords[i].sourceX);
        Put32(bytes, m_pRecords[i].sourceY);
    }
    return Quadrel::WriteWholeFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}

// If the file cannot be read, the current records stay in place.
void CBlackRemover::LoadMap(const wchar_t* path)
{
    std::vector<uint8_t> bytes;
    // A map never holds more records than a 32-bit count allows.
    if (!Quadrel::ReadWholeFile(path, kMapHeaderBytes + kRecordBytes * (uint64_t{1} << 31), bytes))
        return;
    LoadMapMemory(bytes.data(), bytes.size());
}

// The previous map is discarded before the data is examined, so rejected data leaves an empty map.
void CBlackRemover::LoadMapMemory(const uint8_t* data, uint64_t size)
{
    FreeArrays();
    m_nCount = 0;
    if (data == nullptr || size < kMapHeaderBytes)
        return;
    m_nWidth = Read32(data);
    m_nHeight = Read32(data + 4);
    const int32_t count = Read32(data + 8);
    // A map lists each pixel of its frame at most once; a count beyond that
    // or beyond the records in the file is damaged, and only the records the
    // file really holds are taken.
    if (count <= 0 || m_nWidth <= 0 || m_nHeight <= 0)
        return;
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nHeight))
        return;
    // A 70-byte file claiming 8 records yields (70 - 12) / 16 = 3; the partial fourth is ignored.
    const uint64_t stored = std::min<uint64_t>(static_cast<uint64_t>(count), (size - kMapHeaderBytes) / kRecordBytes);
    if (stored == 0)
        return;
    m_pRecords = static_cast<RemovePixelRecord*>(std::calloc(static_cast<size_t>(stored), sizeof(RemovePixelRecord)));
    if (m_pRecords == nullptr)
        return;
    for (uint64_t i = 0; i < stored; ++i) {
        const uint8_t* r = data + kMapHeaderBytes + i * kRecordBytes;
        m_pRecords[i] = {Read32(r), Read32(r + 4), Read32(r + 8), Read32(r + 12)};
    }
    m_nCount = static_cast<int32_t>(stored);
}
