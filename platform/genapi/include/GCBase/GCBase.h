#pragma once

#include "GCBase/GCException.h"
#include "GCBase/GCString.h"
