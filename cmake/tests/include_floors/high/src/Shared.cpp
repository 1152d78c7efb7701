/*
 * Defines one variable on Windows; elsewhere it contributes only its include.
 */
#include "high/High.h"

#ifdef _WIN32
int onWindows = 1;
#endif
