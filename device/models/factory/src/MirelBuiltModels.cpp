// Every camera type, in its own object file: a program that offers fewer
// links its own definition, and this one is then left out.
#include "device/models/factory/MirelFactory.h"
#include "device/models/factory/MirelModelTable.h"

const int g_mirelBuiltModelCount = kMirelModelCount;
