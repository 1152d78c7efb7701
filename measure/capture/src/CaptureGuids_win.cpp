// The one place the filters' class identifiers are defined.
#include <streams.h>

#include <initguid.h>

#include "measure/capture/ConvertSource.h"
#include "MediaGrabberImpl_win.h"
