#include "high/High.h"
#include <vector>
