#pragma once

// The fixture kit's one public header.

#define FIX_API __attribute__((visibility("default")))

FIX_API int fixDeclared(int value);
// Declared, never defined: a program calling it would not link.
FIX_API int fixMissing(int value);

class FIX_API CFixPublic {
public:
    int value();
};

namespace Fix {
namespace Detail {
// Used in unevaluated expressions only.
FIX_API int probe();
}  // namespace Detail
}  // namespace Fix
