#include "Fix.h"
#include "Shared.h"

int fixDeclared(int value) { return value + 1; }
int CFixPublic::value() { return 2; }
CFixShared::CFixShared() {}
int CFixShared::used() { return 3; }
int CFixShared::unused() { return 4; }

// Exported, declared nowhere, taken by nobody: a helper a program could
// call to change the library's state.
FIX_API int fixHelper(int value) { return value * 2; }
