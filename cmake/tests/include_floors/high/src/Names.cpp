#include "Unprefixed.h"
#include <shim.h>
