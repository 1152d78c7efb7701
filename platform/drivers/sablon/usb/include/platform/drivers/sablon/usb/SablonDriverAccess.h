// Sablon: the maker's own cameras and their driver layer: USB boards, disk-protocol cameras, SATA grabbers.
#pragma once
// How the Sablon USB buses reach their kernel drivers: open a driver device
// by path or find one by its device-interface class, send it requests (plain
// or overlapped), collect overlapped results, close it. The Windows back end
// makes the real calls; tests install the simulated driver in its place.

#include <cstddef>
#include <cstdint>

struct _GUID;
struct _OVERLAPPED;

class ISablonDriverAccess {
public:
    virtual ~ISablonDriverAccess() = default;

    // A driver handle, or (void*)-1 when nothing could be opened.
    virtual void* Open(const wchar_t* path, bool overlapped) = 0;
    // The path of the present interface number `index` of the class; false
    // when there is none or it does not fit into `count` characters.
    virtual bool InterfacePath(const _GUID& guid, int index, wchar_t* path, size_t count) = 0;
    // DeviceIoControl: false with the thread's last error set on failure
    // (ERROR_IO_PENDING for an overlapped request still running).
    virtual bool Request(void* handle, unsigned long code, void* in, unsigned long inSize, void* out,
                         unsigned long outSize, unsigned long* returned, _OVERLAPPED* overlapped) = 0;
    // GetOverlappedResult.
    virtual bool Result(void* handle, _OVERLAPPED* overlapped, unsigned long* returned, bool wait) = 0;
    virtual bool Close(void* handle) = 0;
};

// The back end in use: the Windows one unless another was installed.
ISablonDriverAccess& SablonDriverAccess();
// Installs a back end; null puts the Windows one back.
void SetSablonDriverAccess(ISablonDriverAccess* access);

// INVALID_HANDLE_VALUE.
inline void* const kInvalidDriverHandle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
