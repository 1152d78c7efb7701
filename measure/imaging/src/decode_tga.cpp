/*
 * Decodes a TGA held in memory, plain or run-length packed, into four bytes a pixel, blue first
 * and alpha last. Decode resets the object's fields, reads the header, then lets the footer and
 * its extension area overrule the header's word on alpha. It next builds a 256-entry palette for
 * eight-bit pixels, unpacks runs into a temporary buffer if needed, and writes the rows in the
 * order the descriptor gives. Sizes and offsets are checked in 64 bits against the file's length
 * before the bytes are read.
 */
#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Quadrel/Decode.h"

namespace Quadrel {

namespace {

constexpr uint64_t kHeaderBytes = 18;
constexpr uint64_t kFooterBytes = 26;
// The attributes type that ReadTgaExtension reads at offset 494 is the last byte of this area.
constexpr uint64_t kExtensionBytes = 495;

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Each colour is five bits, blue lowest, shifted up by three: 31 becomes 248, not 255. With
// alphaBit set the top bit chooses between alpha 255 and 0; otherwise the pixel is opaque.
void TgaColour16(uint32_t v, uint8_t* bgra, bool alphaBit)
{
    bgra[0] = static_cast<uint8_t>((v & 0x1F) << 3);
    bgra[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
    bgra[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
    bgra[3] = alphaBit ? ((v & 0x8000) ? 255 : 0) : 255;
}

// Zero means an entry size not supported. Decode refuses it when the map is needed for the
// colours.
uint64_t MapEntryBytes(int bits)
{
    if (bits == 15 || bits == 16)
        return 2;
    if (bits == 24)
        return 3;
    if (bits == 32)
        return 4;
    return 0;
}

}  // namespace

// Frees nothing: both pointers point into the input buffer. The value -1 marks a direction not yet
// read from a header.
void CDecodeTGA::Release()
{
    m_pFooter = nullptr;
    m_pHeader = nullptr;
    m_nVersion = 100;
    m_bAlpha = 0;
    m_nTopToBottom = -1;
    m_nRightToLeft = -1;
    m_nAttributesType = 0;
}

void CDecodeTGA::ReadTgaFooter()
{
    const uint64_t size = static_cast<uint64_t>(m_nSize);
    if (size < kHeaderBytes + kFooterBytes)
        return;
    // The text starts 8 bytes into the 26-byte footer, hence 18 from the end. The file's letters
    // are raised to capitals before comparing, so case does not matter.
    const char* signature = reinterpret_cast<const char*>(m_pData + size - 18);
    static const char kSignature[] = "TRUEVISION-XFILE";
    for (int i = 0; i < 16; ++i) {
        if (std::toupper(static_cast<unsigned char>(signature[i])) != kSignature[i])
            return;
    }
    m_nVersion = 200;
    m_pFooter = m_pData + size - kFooterBytes;
    // The footer's first four bytes are the extension area's offset; zero means there is none.
    const uint32_t extension = Read32(m_pFooter);
    if (extension != 0)
        ReadTgaExtension(extension);
}

void CDecodeTGA::ReadTgaExtension(uint32_t offset)
{
    // The extension area must lie wholly inside the file, before the footer.
    const uint64_t size = static_cast<uint64_t>(m_nSize);
    // The caller has checked that size covers header and footer, so the subtraction cannot wrap,
    // and the sum is made in 64 bits. In a file of 1000 bytes the last offset accepted is 479, as
    // 479 + 495 = 974 = 1000 - 26.
    if (offset < kHeaderBytes || uint64_t{offset} + kExtensionBytes > size - kFooterBytes)
        return;
    m_nAttributesType = m_pData[offset + 494];
    // Replaces what Decode took from the descriptor: only type 3 keeps alpha, even if the header
    // declares alpha bits.
    m_bAlpha = m_nAttributesType == 3 ? 1 : 0;
}

bool CDecodeTGA::Decode()
{
    // Clears what an earlier decode left; a stale attributes type would otherwise change how the
    // palette's alpha is treated.
    Release();
    const uint8_t* data = m_pData;
    const uint64_t size = static_cast<uint64_t>(m_nSize);
    if (data == nullptr || size <= kHeaderBytes)
        return false;
    m_pHeader = data;

    const uint32_t idLength = data[0];
    const uint32_t mapType = data[1];
    const uint32_t imageType = data[2];
    const uint32_t mapLength = Read16(data + 5);
    const int mapBits = data[7];
    const int32_t width = static_cast<int32_t>(Read16(data + 12));
    const int32_t height = static_cast<int32_t>(Read16(data + 14));
    const int depth = data[16];
    const uint32_t descriptor = data[17];
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return false;
    if (width <= 0 || height <= 0 || !Holds(width, height))
        return false;

    // A descriptor of 0x28, for example, has bit 5 set, bit 4 clear and 8 in its low four bits:
    // rows from the top, pixels from the left, alpha present.
    m_nRightToLeft = (descriptor >> 4) & 1;
    m_nTopToBottom = (descriptor >> 5) & 1;
    m_bAlpha = (descriptor & 0x0F) ? 1 : 0;
    // Must come after m_bAlpha is set from the descriptor, since the extension area may overrule
    // it, and before the palette is built, which needs m_nAttributesType.
    ReadTgaFooter();

    const bool colourMapped = imageType == 1 || imageType == 9;
    // Pixels of a type this reader does not know, and colour-map indices
    // wider than a byte, are read as plain colours: whatever that shows is
    // not the picture the file holds.
    const bool knownType = colourMapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    if (!knownType || (colourMapped && depth != 8))
        m_bDamaged = true;
    std::vector<uint8_t> palette(256 * 4, 0);
    for (size_t i = 0; i < 256; ++i)
        palette[i * 4 + 3] = 255;
    bool havePalette = false;
    if (mapType == 1) {
        if (colourMapped && mapLength > 0) {
            // The palette has room for 256 entries, as many as an eight-bit index can name.
            if (mapLength > 256)
                return false;
            const uint64_t entryBytes = MapEntryBytes(mapBits);
            if (entryBytes == 0)
                return false;
            const uint64_t start = kHeaderBytes + idLength;
            if (start + mapLength * entryBytes > size)
                return false;
            for (uint32_t i = 0; i < mapLength; ++i) {
                const uint8_t* e = data + start + i * entryBytes;
                uint8_t* p = &palette[i * 4];
                if (entryBytes == 2) {
                    TgaColour16(Read16(e), p, true);
                } else if (entryBytes == 3) {
                    p[0] = e[0];
                    p[1] = e[1];
                    p[2] = e[2];
                    p[3] = 255;
                } else {
                    std::memcpy(p, e, 4);
                }
            }
            havePalette = true;
            // Types 0 and 1 make the map opaque whatever its entries say. A file without an
            // extension area has type 0 from Release, so its map's alpha is dropped.
            if (m_nAttributesType == 0 || m_nAttributesType == 1) {
                for (uint32_t i = 0; i < mapLength; ++i)
                    palette[i * 4 + 3] = 255;
            }
        }
    } else if (colourMapped) {
        return false;
    }
    // Grey pixels go through the same table as mapped ones: entry i is the opaque grey i, so the
    // pixel loop needs no separate case.
    if (mapLength == 0 && depth == 8 && (imageType == 3 || imageType == 11)) {
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<uint8_t>(i);
            palette[i * 4 + 3] = 255;
        }
        havePalette = true;
    }
    // Eight-bit pixels are drawn only through the palette, so a type that set none up cannot be
    // shown.
    if (depth == 8 && !havePalette)
        return false;

    // A map is skipped even when the picture does not use it. With a 10-byte ID and 256 entries of
    // 24 bits the pixels start at 18 + 10 + 768 = 796.
    const uint64_t dataOffset = kHeaderBytes + idLength + uint64_t{mapLength} * MapEntryBytes(mapBits);
    if (dataOffset >= size)
        return false;

    const uint64_t bytesPerPixel = static_cast<uint64_t>(depth) / 8;
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t pixelBytes = pixelCount * bytesPerPixel;
    const uint8_t* pixels = data + dataOffset;
    std::vector<uint8_t> unpacked;
    if (imageType == 9 || imageType == 10 || imageType == 11) {
        // One packet of 1 + bytesPerPixel bytes gives at most 128 pixels; a
        // header asking for more than the data can hold is refused up front.
        const uint64_t available = size - dataOffset;
        // With 100 bytes left and 24-bit pixels this allows 25 packets, so 25 * 128 + 128 = 3328
        // pixels at most.
        if (pixelCount > (available / (1 + bytesPerPixel)) * 128 + 128)
            return false;
        unpacked.resize(static_cast<size_t>(pixelBytes));
        uint64_t in = dataOffset;
        uint64_t out = 0;
        while (out < pixelBytes) {
            if (in >= size)
                return false;
            const uint8_t head = data[in++];
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats
            // one stored pixel 4 times, 0x03 is followed by 4 separate pixels.
            const uint64_t count = (head & 0x7F) + 1u;
            const uint64_t runBytes = count * bytesPerPixel;
            // A packet may run over the end of a row but not of the picture, which keeps the
            // copies below inside unpacked.
            if (runBytes > pixelBytes - out)
                return false;
            if (head & 0x80) {
                if (bytesPerPixel > size - in)
                    return false;
                for (uint64_t k = 0; k < count; ++k)
                    std::memcpy(&unpacked[out + k * bytesPerPixel], data + in, bytesPerPixel);
                in += bytesPerPixel;
            } else {
                if (runBytes > size - in)
                    return false;
                std::memcpy(&unpacked[out], data + in, runBytes);
                in += runBytes;
            }
            out += runBytes;
        }
        // From here on packed and plain files are read alike; unpacked must outlive the pixel
        // loop.
        pixels = unpacked.data();
    } else if (pixelBytes > size - dataOffset) {
        return false;
    }

    // A colour-mapped picture names only entries its map holds: an index
    // beyond the map is a damaged file, not a colour.
    if (colourMapped && depth == 8) {
        for (uint64_t i = 0; i < pixelCount; ++i) {
            if (pixels[i] >= mapLength)
                return false;
        }
    }

    // Sixteen bits of a grey picture are a grey byte and an alpha byte.
    const bool greyAlpha = depth == 16 && (imageType == 3 || imageType == 11);
    if (!AllocOutput(width, height))
        return false;
    // Stored pixels run from the origin's corner: bottom left unless the
    // descriptor says top and/or right.
    const ptrdiff_t step = m_nRightToLeft ? -4 : 4;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* src = pixels + static_cast<uint64_t>(i) * width * bytesPerPixel;
        // In a picture of 3 rows stored from the bottom, the first stored row goes to output row
        // 2. Stored from the right and 4 pixels wide, a row starts at byte 12 and steps back by 4.
        const int32_t row = m_nTopToBottom ? i : height - 1 - i;
        uint8_t* dst = m_pOutput + static_cast<size_t>(row) * width * 4 + (m_nRightToLeft ? (width - 1) * 4 : 0);
        for (int32_t x = 0; x < width; ++x, dst += step, src += bytesPerPixel) {
            switch (depth) {
            case 8: std::memcpy(dst, &palette[src[0] * 4u], 4); break;
            case 16:
                if (greyAlpha) {
                    dst[0] = dst[1] = dst[2] = src[0];
                    // The second byte counts as alpha only if the descriptor or the extension area
                    // said so.
                    dst[3] = m_bAlpha ? src[1] : 255;
                } else {
                    // The top bit is ignored here, unlike in palette entries: 16-bit colour pixels
                    // come out opaque.
                    TgaColour16(Read16(src), dst, false);
                }
                break;
            case 24:
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
                break;
            default:
                std::memcpy(dst, src, 4);
                // The fourth byte was copied along with the colours and is overwritten unless the
                // file declares alpha.
                if (!m_bAlpha)
                    dst[3] = 255;
                break;
            }
        }
    }
    return true;
}

}  // namespace Quadrel
