/*
 * Talks to an FX3 camera controller through one driver handle, which has to be opened by interface
 * class and index before requests can go out. Each vendor or bulk request is a single buffer, a
 * 38-byte header followed by the data, and the driver puts its answer into the same buffer. Vendor
 * requests carry small settings and wait until the driver is done; bulk reads fetch large blocks
 * and are cancelled after a time-out. Failures come back as false.
 */
#include "device/core/Fx3Api.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/drivers/sablon/usb/SablonDriverAccess.h"

namespace {

enum : unsigned long {
    kRequestControl = 0x220020,
    kRequestBulk = 0x220024,
    kRequestReset = 0x220030,
    kRequestAbortPipe = 0x220044,
};

// {328184C5-93E6-49B7-94B8-2ADA13AABB39}
const uint8_t kControllerClass[16] = {0xC5, 0x84, 0x81, 0x32, 0xE6, 0x93, 0xB7, 0x49,
                                      0x94, 0xB8, 0x2A, 0xDA, 0x13, 0xAA, 0xBB, 0x39};

constexpr int kHeaderSize = 38;
constexpr int kVendorData = 64;
constexpr uint32_t kTransferTimeoutMs = 3000;
constexpr uint32_t kLargestBulkRead = 0x4000000;
constexpr uint8_t kBulkEndpoint = 0x81;

// Low byte first, whatever the host's byte order; bits above 15 are dropped.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes 30 to 33 say where the data starts and bytes 34 to 37 how long it is. The length at byte 6
// has only 16 bits: a bulk read of 0x10000 bytes puts 38 there, and the full size stands in
// dataLength alone.
void FillHeader(uint8_t* h, uint8_t type, uint8_t code, uint16_t value, uint16_t index, uint32_t length,
                uint8_t endpoint, uint32_t dataLength)
{
    std::memset(h, 0, kHeaderSize);
    h[0] = type;
    h[1] = code;
    Put16(h + 2, value);
    Put16(h + 4, index);
    Put16(h + 6, length);
    Put32(h + 8, kTransferTimeoutMs);
    h[13] = endpoint;
    Put32(h + 30, kHeaderSize);
    Put32(h + 34, dataLength);
}

}  // namespace

CFx3Api::CFx3Api() : m_handle(nullptr) { std::memcpy(m_guid, kControllerClass, sizeof(m_guid)); }

CFx3Api::~CFx3Api() { Close(); }

// Takes effect at the next Open; a handle that is already open stays as it is.
bool CFx3Api::SetGuid(const uint8_t* guid)
{
    if (!guid)
        return false;
    std::memcpy(m_guid, guid, sizeof(m_guid));
    return true;
}

// The earlier handle is closed first, so a failed Open leaves the object closed and later requests
// return false.
bool CFx3Api::Open(int index)
{
    Close();
    GUID guid;
    std::memcpy(&guid, m_guid, sizeof(guid));
    wchar_t path[1024];
    if (!SablonDriverAccess().InterfacePath(guid, index, path, 1024))
        return false;
    void* handle = SablonDriverAccess().Open(path, true);
    if (handle == kInvalidDriverHandle || !handle)
        return false;
    m_handle = handle;
    return true;
}

bool CFx3Api::Close()
{
    if (!m_handle)
        return false;
    SablonDriverAccess().Close(m_handle);
    m_handle = nullptr;
    return true;
}

// Works through Open and Close, so a handle this object already holds is closed as well.
bool CFx3Api::IsPresent(int index)
{
    const bool opened = Open(index);
    Close();
    return opened;
}

// The handle is opened for overlapped use, on which every request needs its
// own overlapped record; control requests wait for theirs to finish.
bool CFx3Api::Call(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                   unsigned long* returned)
{
    if (!m_handle)
        return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned long got = 0;
    bool ok = SablonDriverAccess().Request(m_handle, code, in, inSize, out, outSize, &got, &overlapped);
    // ERROR_IO_PENDING means the request was accepted but is still running. The event, the record
    // and the caller's buffers must stay alive until Result returns; other errors leave ok false.
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = SablonDriverAccess().Result(m_handle, &overlapped, &got, true);
    CloseHandle(overlapped.hEvent);
    if (returned)
        *returned = got;
    return ok;
}

// The buffer serves as input and output, so the answer overwrites the request; Vendor picks its
// data up at the same offset where it had put them.
bool CFx3Api::ControlTransfer(uint8_t* request, unsigned long size, unsigned long* returned)
{
    return Call(kRequestControl, request, size, request, size, returned);
}

bool CFx3Api::SendResetRequest() { return Call(kRequestReset, nullptr, 0, nullptr, 0, nullptr); }

void CFx3Api::AbortBulkPipe()
{
    uint8_t endpoint = kBulkEndpoint;
    Call(kRequestAbortPipe, &endpoint, 1, nullptr, 0, nullptr);
}

bool CFx3Api::BulkTransfer(uint8_t* request, unsigned long size, unsigned long* returned)
{
    if (returned)
        *returned = 0;
    if (!m_handle)
        return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    unsigned long got = 0;
    bool ok = SablonDriverAccess().Request(m_handle, kRequestBulk, request, size, request, size, &got, &overlapped);
    if (!ok) {
        const DWORD error = GetLastError();
        // A false return without an error code is taken as finished, and Result below gives the
        // verdict.
        if (error == 0) {
            ok = true;
        } else if (error == ERROR_IO_PENDING) {
            if (WaitForSingleObject(overlapped.hEvent, kTransferTimeoutMs) == WAIT_OBJECT_0) {
                ok = true;
            } else {
                // The driver owns the request buffer and the record until it
                // completes the cancelled transfer: both stay until it has.
                AbortBulkPipe();
                WaitForSingleObject(overlapped.hEvent, INFINITE);
            }
        }
    }
    // The wait above has used up the signal of the auto-reset event, so Result must not wait for
    // it again. After a time-out ok is still false, and the caller sees a count of 0 even though
    // the cancelled transfer has ended.
    if (ok)
        ok = SablonDriverAccess().Result(m_handle, &overlapped, &got, false);
    CloseHandle(overlapped.hEvent);
    if (ok && returned)
        *returned = got;
    return ok;
}

bool CFx3Api::BulkRead(void* buffer, uint32_t n, uint32_t* returned)
{
    if (returned)
        *returned = 0;
    if (n > kLargestBulkRead || !buffer)
        return false;
    std::vector<uint8_t> request(kHeaderSize + static_cast<size_t>(n));
    FillHeader(request.data(), 0x80, 0x33, 0, 0, (kHeaderSize + n) & 0xFFFF, kBulkEndpoint, n);
    unsigned long got = 0;
    if (!BulkTransfer(request.data(), static_cast<unsigned long>(request.size()), &got))
        return false;
    // The driver's count includes the header: 1062 bytes mean 1024 of payload. Anything shorter
    // than a header becomes 0 instead of wrapping round. A short read still returns true, so
    // callers must look at the returned count.
    const uint32_t count = got > kHeaderSize - 1 ? static_cast<uint32_t>(got - kHeaderSize) : 0;
    if (count <= n)
        std::memcpy(buffer, request.data() + kHeaderSize, count);
    if (returned)
        *returned = count;
    return true;
}

// The request is 102 bytes long whatever n is, with the unused part of the 64 data bytes zeroed.
// With n above 0, either `data` or `back` must be given; `back` is filled only when the answer
// covers all n bytes.
bool CFx3Api::Vendor(uint8_t type, uint8_t code, uint16_t value, uint16_t index, const void* data, int n, void* back)
{
    if (n < 0 || n > kVendorData || (n > 0 && !data && !back))
        return false;
    uint8_t request[kHeaderSize + kVendorData];
    FillHeader(request, type, code, value, index, sizeof(request), 0, kVendorData);
    std::memset(request + kHeaderSize, 0, kVendorData);
    if (data && n > 0)
        std::memcpy(request + kHeaderSize, data, static_cast<size_t>(n));
    unsigned long got = 0;
    if (!ControlTransfer(request, sizeof(request), &got))
        return false;
    if (back && got >= static_cast<unsigned long>(kHeaderSize + n))
        std::memcpy(back, request + kHeaderSize, static_cast<size_t>(n));
    return true;
}

bool CFx3Api::VendorWrite(int address, const void* data, int n)
{
    return Vendor(0x40, 0x30, static_cast<uint16_t>(n), static_cast<uint16_t>(address & 0xFF), data, n, nullptr);
}

// The index is the low address byte with bit 0 set: 0x20 goes out as 0x21, whereas VendorWrite
// sends 0x20 unchanged.
bool CFx3Api::VendorRead(int address, void* data, int n)
{
    if (!data)
        return false;
    return Vendor(0xC0, 0x31, static_cast<uint16_t>(n), static_cast<uint16_t>((address & 0xFF) | 1), nullptr, n, data);
}

bool CFx3Api::VendorWriteIndexed(int index, const void* data, int n)
{
    return Vendor(0x40, 0x37, static_cast<uint16_t>(n), static_cast<uint16_t>(index), data, n, nullptr);
}

// Bit 15 of the argument travels as the value and the lower 15 bits as the index: 0x8012 becomes
// value 1, index 0x12. `data4` must point to four readable bytes.
bool CFx3Api::VendorWriteWord(int argument, const void* data4)
{
    return Vendor(0x40, 0xD0, (argument & 0x8000) ? 1 : 0, static_cast<uint16_t>(argument & 0x7FFF), data4, 4, nullptr);
}

// With n = 0 the null pointers pass Vendor's check, and 64 zero bytes go out as data.
bool CFx3Api::SendOpenRequest() { return Vendor(0x40, 0xC0, 0, 0, nullptr, 0, nullptr); }

bool CFx3Api::SendFrameRequest() { return Vendor(0x42, 0xC2, 0, 0, nullptr, 0, nullptr); }
