#include "fixture_util.h"
#include "low_helper.h"
#include "low/tests/low_helper.h"
