#pragma once

// The library-owned camera records that discovery hands out, and the table
// that keeps one body per camera key across discoveries.

#include "klsdk/CAPI/RecordScheme.h"

#include "Vedov/Vector.h"

#include <map>
#include <string>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

typedef Memory::TSharedPtr<ICamera> CameraBody;

class CameraTable {
public:
    static std::uint32_t const kCapacity = 100;

    CameraTable();
    ~CameraTable();
    CameraTable(CameraTable const&) = delete;
    CameraTable& operator=(CameraTable const&) = delete;

    // Lays the list out from the array's start, at most kCapacity cameras,
    // and returns how many records it wrote. A camera listed before keeps
    // its body; bodies of cameras no longer listed are freed once no record
    // points at them.
    std::uint32_t update(Vedov::TVector<Memory::TSharedPtr<ICamera>> const& cameras);
    // The first of the valid records whose camera answers the key.
    GENIVOZ_Camera* find(char const* key);

    GENIVOZ_Camera* records() { return m_records; }
    std::uint32_t count();

private:
    Vedov::CMutex m_mutex;
    std::uint32_t m_count;
    std::map<std::string, CameraBody*> m_keys;
    // Last, so that a write past the array leaves the object.
    GENIVOZ_Camera m_records[kCapacity];
};

// The process's table, which lives as long as the process.
CameraTable& cameraTable();

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
