// Sablon: the maker's own cameras and their driver layer: USB boards, disk-protocol cameras, SATA grabbers.
#pragma once
// Raw 512-byte sector access to a disk or volume by its device path
// ("\\.\PhysicalDrive1", "\\.\X:"). The Windows back end uses the file API;
// tests install a simulated back end in its place.

#include <cstdint>

namespace sablon {

enum { kSectorBytes = 512 };

class CSectorDevice {
public:
    virtual ~CSectorDevice() = default;
    // Positions from the start of the disk.
    virtual bool Seek(uint64_t offset) = 0;
    // Transfer at the position and advance it; `done` receives the bytes moved.
    virtual bool Read(void* buffer, uint32_t bytes, uint32_t* done) = 0;
    virtual bool Write(const void* buffer, uint32_t bytes, uint32_t* done) = 0;
};

class CSectorBackend {
public:
    virtual ~CSectorBackend() = default;
    // Opened for reading and writing, shared; null when the path does not open.
    // The device is closed by deleting it.
    virtual CSectorDevice* Open(const wchar_t* path) = 0;
    // Upper-case letter of the volume holding the Windows directory, or 0.
    virtual wchar_t SystemVolumeLetter() = 0;
};

// The back end in use: the one installed, else the Windows one.
CSectorBackend* GetSectorBackend();
// Installs a back end (null restores the Windows one). Not for use while devices are open.
void SetSectorBackend(CSectorBackend* backend);

// Seek and transfer exactly `bytes`; anything less is a failure.
bool ReadSectorsAt(CSectorDevice* device, uint64_t offset, void* buffer, uint32_t bytes);
bool WriteSectorsAt(CSectorDevice* device, uint64_t offset, const void* buffer, uint32_t bytes);
// Like ReadSectorsAt, but reports how many bytes came (0 after a failed seek or read).
uint32_t ReadSectorsPartial(CSectorDevice* device, uint64_t offset, void* buffer, uint32_t bytes);

}  // namespace sablon
