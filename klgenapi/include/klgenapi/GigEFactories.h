#pragma once

// The GigE transport's five factories, registered under "VQGenTL::<Name>"
// with the class id "Gevkit".

#include "GenTL/TLInterfaces.h"

namespace Corvane {
namespace VQGenTL {

// Registers each factory once per process; unregistered at unload.
void registerGevkitFactories();

}  // namespace VQGenTL
}  // namespace Corvane
