/*
 * Combines a method of the shared class with a free function, both defined in the other library,
 * behind one exported function.
 */
#include "Fix.h"
#include "Shared.h"

FIX_API int fixTwice(int value)
{
    // Constructing the object takes the class's exported constructor as well as used; for value 4
    // the result is 3 + (4 + 1) = 8.
    CFixShared shared;
    return shared.used() + fixDeclared(value);
}
