// Everything a filter source file needs: the DirectShow interfaces and
// the base classes.
#pragma once

#include <dshow.h>

#include "amfilter.h"
#include "combase.h"
#include "dllsetup.h"
#include "mtype.h"
#include "posthru.h"
#include "reftime.h"
#include "renbase.h"
#include "source.h"
#include "transfrm.h"
#include "wxutil.h"
