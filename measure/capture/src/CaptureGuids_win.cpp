// The one place the filters' class identifiers are defined.
#include <streams.h>

#include <initguid.h>

#include "ConvertSource.h"
#include "MediaGrabberImpl_win.h"
