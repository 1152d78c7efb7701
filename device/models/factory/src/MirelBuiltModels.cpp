// Every camera type, in its own object file: a program that offers fewer
// links its own definition, and this one is then left out.
#include "MirelFactory.h"
#include "MirelModelTable.h"

const int g_mirelBuiltModelCount = kMirelModelCount;
