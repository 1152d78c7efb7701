#pragma once

// Frame records: each holds its own CFrame and count, so that the frame's
// transport buffer goes back only when the record and every other holder
// let go.

#include "klsdk/CAPI/GenIVozFlat.h"
#include "klsdk/Interface/Frame.h"

namespace Corvane {
namespace GenIVoz {
namespace Flat {

// A record with count 1 on the frame, or null after logging.
GENIVOZ_Frame* newFrameRecord(CFrame const& frame);

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
