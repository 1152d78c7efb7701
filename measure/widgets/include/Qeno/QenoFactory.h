// The control classes a skin names in "Class".
#pragma once

#include "Qeno/QenoWindow.h"

enum class QenoControlClass {
    None,
    Window,
    Button,
    ButtonVista,
    Btn,
    ClButton,
    ButtonColor,
    ButtonVgaColor,
    ButtonWeight,
    ButtonFont,
    Edit,
    Static,
    ListBox,
    ScrollBar,
    ComboBox,
    TreeView,
    Progress,
    Slider,
    Spin,
    CommonEdit,
};

// The class of a "Class" value, compared without regard to case; None for
// a value (or a missing one) the table does not hold.
QenoControlClass QenoLookupControlClass(const wchar_t* name);
