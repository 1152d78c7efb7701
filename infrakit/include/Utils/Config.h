#pragma once

// The utilities are part of Infrakit and are exported with its marker.
#include "Vedov/Config.h"

#include <cstddef>
