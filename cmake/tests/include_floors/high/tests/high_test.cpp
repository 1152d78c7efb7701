#include "fixture_util.h"
