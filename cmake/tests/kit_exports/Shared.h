#pragma once

// Between the fixture kit's two libraries only: never installed.

#include "Fix.h"

class FIX_API CFixShared {
public:
    CFixShared();
    int used();
    // Not taken by fixb, but crossing with its class.
    int unused();
};
