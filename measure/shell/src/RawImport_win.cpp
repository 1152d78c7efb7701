/*
 * Imports a headerless picture file by the size, stride, offset and Bayer type given in
 * RawOptions. ImportRawFile normalizes the options, checks the file's length against them, reads
 * it whole, decodes it and copies the result into the picture. The options are kept in the
 * registry, and loading and storing go through one table of names and fields.
 */
#include "measure/shell/RawImport.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Quadrel/DecodeBayer.h"
#include "Quadrel/Image.h"
#include "measure/settings/WinRegistry.h"

namespace {

struct RawValue {
    const wchar_t* name;
    int RawOptions::*field;
};

// An option added here is both loaded and stored; one left out is not kept between imports.
const RawValue kValues[] = {
    {L"Width", &RawOptions::width},   {L"Height", &RawOptions::height}, {L"Stride", &RawOptions::stride},
    {L"Offset", &RawOptions::offset}, {L"Bayer", &RawOptions::bayer},   {L"Awb", &RawOptions::awb},
};

// The whole file, read in blocks of 1024 bytes; false when it cannot be
// read completely.
bool ReadWholeFile(HANDLE file, long long size, std::vector<unsigned char>* bytes)
{
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    long long done = 0;
    while (done < size) {
        // A file of 2500 bytes is read as 1024, 1024 and 452.
        const DWORD want = static_cast<DWORD>(size - done < 1024 ? size - done : 1024);
        DWORD got = 0;
        // Zero bytes before the expected size is reached means that the file ended early, and
        // stopping here also prevents an endless loop.
        if (!::ReadFile(file, bytes->data() + done, want, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

}  // namespace

void LoadRawOptions(RawOptions* options, const wchar_t* key)
{
    CWinRegistry registry(HKEY_CURRENT_USER, key, 1, 1);
    for (const RawValue& value : kValues)
        registry.QueryDword(value.name, &(options->*value.field));
}

void StoreRawOptions(const RawOptions& options, const wchar_t* key)
{
    CWinRegistry registry(HKEY_CURRENT_USER, key, 1, 1);
    for (const RawValue& value : kValues)
        registry.SetDword(value.name, static_cast<DWORD>(options.*value.field));
}

// Fills in what was left open: a missing stride becomes the width, one byte per pixel, and a
// negative offset becomes 0. Without a size nothing is changed.
void NormalizeRawOptions(RawOptions* options)
{
    if (options->width <= 0 || options->height <= 0)
        return;
    if (options->stride <= 0)
        options->stride = options->width;
    if (options->offset < 0)
        options->offset = 0;
}

bool RawFileFits(const RawOptions& options, long long fileSize)
{
    if (options.width <= 0 || options.height <= 0 || options.offset < 0)
        return false;
    // A stride below the width would make the decoder read lines into each
    // other and, on the last line, past the data.
    if (options.stride < options.width)
        return false;
    // Widened before multiplying, as the product may exceed an int. For 1920 by 1080 with stride
    // 1920 and offset 512 the file needs at least 2074112 bytes.
    const long long needed = static_cast<long long>(options.stride) * options.height + options.offset;
    return fileSize > 0 && fileSize >= needed;
}

// KeepOpen covers a file that cannot be opened, is too short or cannot be read; NotDecoded means
// the decoder or the picture failed. The caller's options are normalized in place.
RawOutcome ImportRawFile(const wchar_t* path, RawOptions* options, Quadrel::CImage* picture, const wchar_t* key)
{
    if (options->width <= 0 || options->height <= 0)
        return RawOutcome::NoSize;
    NormalizeRawOptions(options);
    HANDLE file =
        ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return RawOutcome::KeepOpen;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file, &size) || !RawFileFits(*options, size.QuadPart)) {
        ::CloseHandle(file);
        return RawOutcome::KeepOpen;
    }
    std::vector<unsigned char> bytes;
    const bool read = ReadWholeFile(file, size.QuadPart, &bytes);
    ::CloseHandle(file);
    if (!read)
        return RawOutcome::KeepOpen;

    bool decoded = false;
    Quadrel::CDecodeBayer decoder;
    decoder.m_nLineBytes = options->stride;
    decoder.m_nDataOffset = options->offset;
    decoder.m_nBayerType = options->bayer;
    decoder.m_bAutoWhiteBalance = options->awb;
    try {
        decoded = decoder.Decode(bytes.data(), options->width, options->height, static_cast<int64_t>(bytes.size()));
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    if (decoded && picture != nullptr) {
        picture->Create(decoder.m_nOutWidth, decoder.m_nOutHeight);
        decoded = picture->IsValid();
        for (int y = 0; decoded && y < decoder.m_nOutHeight; ++y) {
            // Copied row by row because the picture's pitch may differ from the decoder's packed
            // rows of four bytes per pixel.
            std::memcpy(picture->GetBits() + static_cast<ptrdiff_t>(y) * picture->GetPitch(),
                        decoder.m_pOutput + static_cast<ptrdiff_t>(y) * decoder.m_nOutWidth * 4,
                        static_cast<size_t>(decoder.m_nOutWidth) * 4);
        }
    }
    // Reached after a failed decode too, so the entered values are kept for another try; the
    // earlier returns store nothing.
    StoreRawOptions(*options, key);
    return decoded ? RawOutcome::Decoded : RawOutcome::NotDecoded;
}
