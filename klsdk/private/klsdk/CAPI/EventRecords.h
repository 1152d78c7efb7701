#pragma once

// Turning the SDK's events and GigE texts into the C records and buffers
// of the function interface; each stays inside its record's bounds.

#include "klsdk/CAPI/GenIVozFlat.h"
#include "klsdk/EventFactory.h"

#include "Vedov/CString.h"

namespace Corvane {
namespace GenIVoz {
namespace Flat {

void fillParamUpdateArg(GENIVOZ_ParamUpdateArg* record, SParamUpdataArg const& arg);
void fillStreamArg(GENIVOZ_StreamArg* record, SStreamArg const& arg);
// The text, cut to fit with its terminating zero.
void copyGigEText(char (&buffer)[256], Vedov::CString const& text);

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
