// The camera server's build of the device layer offers the older 99 camera
// types to its factory and name table.
#include "device/models/factory/MirelFactory.h"

const int g_mirelBuiltModelCount = 99;
