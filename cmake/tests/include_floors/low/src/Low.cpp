#include "Unprefixed.h"
