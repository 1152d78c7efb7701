// Child controls are made by the class their description names.
#include "Qeno/QenoFactory.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoPickers.h"
#include "Qeno/QenoTree.h"
#include "Qeno/QenoVista.h"

namespace {

// One row of the class table. The name points to a string literal, so nothing has to free it.
struct ClassEntry {
    const wchar_t* name;
    QenoControlClass kind;
};

// Several names may share a kind, as EDIT and EDT do. A new control class needs a row here and
// also a case in QenoCreateControl, since the table alone creates nothing.
const ClassEntry kClasses[] = {
    {L"WINDOW", QenoControlClass::Window},
    {L"BUTTON", QenoControlClass::Button},
    {L"BUTTONVISTA", QenoControlClass::ButtonVista},
    {L"BTN", QenoControlClass::Btn},
    {L"CLBUTTON", QenoControlClass::ClButton},
    {L"BUTTONCOLOR", QenoControlClass::ButtonColor},
    {L"BUTTONVGACOLOR", QenoControlClass::ButtonVgaColor},
    {L"BUTTONWEIGHT", QenoControlClass::ButtonWeight},
    {L"BUTTONFONT", QenoControlClass::ButtonFont},
    {L"EDIT", QenoControlClass::Edit},
    {L"EDT", QenoControlClass::Edit},
    {L"STATIC", QenoControlClass::Static},
    {L"LISTBOX", QenoControlClass::ListBox},
    {L"SCROLLBAR", QenoControlClass::ScrollBar},
    {L"COMBOBOX", QenoControlClass::ComboBox},
    {L"TREEVIEW", QenoControlClass::TreeView},
    {L"PROGRESS", QenoControlClass::Progress},
    {L"SLIDER", QenoControlClass::Slider},
    {L"SPIN", QenoControlClass::Spin},
    {L"COMMONEDIT", QenoControlClass::CommonEdit},
};

// Runs the same steps for each control type, which therefore needs a default constructor and a
// matching Create. Both arguments are dereferenced unchecked, so the null tests in
// QenoCreateControl must come before it. A non-null result does not prove that a window exists.
template <class T>
QenoWindowBase* Make(QenoWindowBase* parent, QenoUiWindow* description)
{
    T* control = new T();
    // A control whose window cannot be made is still kept by the parent.
    control->Create(parent, parent->m_hWnd, nullptr, description->GetName());
    return control;
}

}  // namespace

// Compares whole names without regard to case, so "button" finds BUTTON but "BUTTONS" finds
// nothing. Null and unknown names both give None, which spares callers a separate check.
QenoControlClass QenoLookupControlClass(const wchar_t* name)
{
    if (name == nullptr)
        return QenoControlClass::None;
    for (const ClassEntry& entry : kClasses) {
        if (::_wcsicmp(entry.name, name) == 0)
            return entry.kind;
    }
    return QenoControlClass::None;
}

// Returns a control allocated with new, or null when an argument is missing, the description has
// no class, or no case matches. Callers must be ready for null, because a mistyped class name in a
// skin ends up there too.
QenoWindowBase* QenoCreateControl(QenoWindowBase* parent, QenoUiWindow* description)
{
    if (parent == nullptr || description == nullptr)
        return nullptr;
    // A description without "Class" names no control.
    const QenoUiWindow::Attribute* attribute = description->FindAttribute(L"Class");
    if (attribute == nullptr)
        return nullptr;
    // The attribute value can be passed on unchecked because the lookup accepts null.
    switch (QenoLookupControlClass(attribute->GetValue())) {
    case QenoControlClass::Window: return Make<QenoWindow>(parent, description);
    case QenoControlClass::Button: return Make<QenoButton>(parent, description);
    case QenoControlClass::ComboBox: return Make<QenoComboBox>(parent, description);
    case QenoControlClass::Btn: return Make<QenoBtn>(parent, description);
    case QenoControlClass::Static: return Make<QenoStatic>(parent, description);
    case QenoControlClass::ScrollBar: return Make<QenoScrollBar>(parent, description);
    case QenoControlClass::Progress: return Make<QenoProgress>(parent, description);
    case QenoControlClass::Slider: return Make<QenoSlider>(parent, description);
    case QenoControlClass::Edit: return Make<QenoEdt>(parent, description);
    case QenoControlClass::CommonEdit: return Make<QenoCommonEdit>(parent, description);
    case QenoControlClass::Spin: return Make<QenoSpinCtrl>(parent, description);
    case QenoControlClass::ButtonFont: return Make<CFontButton>(parent, description);
    case QenoControlClass::ButtonColor: return Make<CColorButton>(parent, description);
    case QenoControlClass::ButtonWeight: return Make<CWeightButton>(parent, description);
    case QenoControlClass::ButtonVgaColor: return Make<CVGAColorButton>(parent, description);
    case QenoControlClass::ClButton: return Make<QenoColorButton>(parent, description);
    case QenoControlClass::TreeView: return Make<QenoTree>(parent, description);
    case QenoControlClass::ButtonVista: return Make<QenoButtonVista>(parent, description);
    // None also lands here, so an unknown name allocates nothing.
    default: return nullptr;
    }
}
