// The camera's own device description, built into the program.
#pragma once

#include <string>

namespace gvcamsim {

std::string builtInDescription();

}  // namespace gvcamsim
