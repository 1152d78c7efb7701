// Qeno: the skinned widget library (QenoWindowImpl, QenoDialog and the owner-drawn controls).
// The widget library's outer interface: start with the skin archive and a
// language, stop at exit, and translate menus by skin text names.
#pragma once

#include "Qeno/QenoException.h"
#include "Qeno/QenoUI.h"

#include <cstdint>

// Starts COM and GDI+ and loads the skin; throws QenoException.
void QenoInitialize(const wchar_t* skinPath, uint32_t language);
void QenoUninitialize();
void QenoTranslateMenu(HMENU menu);
