// The 32-bit layouts that KLGenApi's callers were built against. Only the i686 build can check them.

#include "klgenapi/GenInfo.h"
#include "klgenapi/GenString.h"
#include "klgenapi/GenVector.h"
#include "GenTL/TLInterfaces.h"

#include <cstddef>

#if !defined(_WIN64)

namespace {

using Corvane::Component::TComPtr;
using Corvane::VQGenTL::ITLDevice;
using Corvane::VQGenTL::SChunkDataInfo;

// With 4-byte pointers the data field takes bytes 12 to 15, so a field added or widened before it
// moves the reserve as well.
static_assert(offsetof(SChunkDataInfo, data) == 12, "SChunkDataInfo fields");
// The reserve takes up the rest, 16 + 112 = 128 bytes.
static_assert(offsetof(SChunkDataInfo, reserved) == 16 && sizeof(SChunkDataInfo) == 16 + 112, "SChunkDataInfo reserve");

// Growth in any of these types would shift whatever a caller's own object holds after them.
static_assert(sizeof(KLGenApi::CGenString) == 8, "CGenString: table and text pointers");
static_assert(sizeof(KLGenApi::CGenVector<KLGenApi::CGenString>) == 4, "CGenVector: one pointer");
static_assert(sizeof(KLGenApi::CGenInfo) == 4, "CGenInfo: one pointer");
static_assert(sizeof(TComPtr<ITLDevice>) == 8, "TComPtr: object and client");
static_assert(sizeof(Corvane::Component::IUnknown) == 8, "IUnknown: table and reference record");

}  // namespace

#endif
