#pragma once

#include <cstdarg>

namespace Corvane {
namespace Utils {
namespace Detail {

// The run-time library's _vsnprintf: a negative result when the text was cut,
// and no terminator when the text fills the buffer exactly.
int vsnprintfUnterminated(char* destination, int capacity, const char* format, va_list args);

}  // namespace Detail
}  // namespace Utils
}  // namespace Corvane
