// Process-wide start and stop of GDI+, owned by the widget library.
#pragma once

#include <stdexcept>

class QenoException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts GDI+; throws QenoException when it cannot start.
void QenoInitialize();
// Shuts GDI+ down; no image is written after this.
void QenoUninitialize();
