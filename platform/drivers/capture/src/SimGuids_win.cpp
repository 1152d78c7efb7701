// The one place the identifiers are defined.
#include <initguid.h>

#include "platform/drivers/capture/SimGuids.h"
