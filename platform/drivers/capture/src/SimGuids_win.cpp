// The one place the identifiers are defined.
#include <initguid.h>

#include "SimGuids.h"
