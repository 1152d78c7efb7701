// A camera's user sets through its standard selector, load, save and
// power-up features. Each step stops the operation at its first failure;
// the steps before it stay done in the camera.

#include "klsdk/Interface/ApiObjects.h"

#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

using Detail::logLevelError;

namespace {

// Indexed by the EConfigSet value minus one and also compared with the selector's text in
// getCurrentUserSet, so the order here has to follow the enumeration.
char const* const kConfigNames[2] = {"UserSet1", "UserSet2"};

}  // namespace

// Declares camera in the calling function, which is why it is not wrapped in a block of its own.
// The shared pointer keeps the camera alive until that function returns, and failure is whatever
// the function returns when the camera is gone.
#define KLSDK_USERSET_CAMERA(failure)                                                                                  \
    Memory::TSharedPtr<ICamera> camera = m_camera.lock();                                                              \
    if (!camera) {                                                                                                     \
        KLSDK_FAIL(logLevelError, 0x1000000B, "%s", "The camera could not be found...\n");                             \
        return failure;                                                                                                \
    }

// Needs the camera variable from KLSDK_USERSET_CAMERA, so that macro has to come first. The
// feature must be a string literal because it is joined to the log text at compile time.
#define KLSDK_USERSET_NODE(Node, var, feature, failure)                                                                \
    Node var(camera, feature);                                                                                         \
    if (!var.isValid()) {                                                                                              \
        KLSDK_LOG(logLevelError, feature " is not support!\r\n");                                                      \
        return failure;                                                                                                \
    }

namespace {

char const* getConfigStr(EConfigSet set)
{
    // The index below relies on userSet1 being 1 and userSet2 being 2: userSet2 gives index 1,
    // which is "UserSet2". Other values stop here, before they can reach past the array.
    if (set != userSet1 && set != userSet2) {
        KLSDK_LOG(logLevelError, "invalid configSet %d.", static_cast<int>(set));
        return nullptr;
    }
    return kConfigNames[set - 1];
}

}  // namespace

// Selects the set named Default, loads it, then makes it the power-up set as well. The selector
// has to be written first because the load command acts on the set it points to.
bool CUserSetControl::restoreDefault()
{
    KLSDK_USERSET_CAMERA(false)
    KLSDK_USERSET_NODE(CEnumNode, selector, "UserSetSelector", false)
    if (!selector.setValueBySymbol(Vedov::CString("Default"))) {
        KLSDK_LOG(logLevelError, "set property <Default> fail.\r\n");
        return false;
    }
    KLSDK_USERSET_NODE(CCmdNode, load, "UserSetLoad", false)
    if (!load.execute()) {
        KLSDK_LOG(logLevelError, "set property <UserSetLoad> fail.\r\n");
        return false;
    }
    KLSDK_USERSET_NODE(CEnumNode, powerUp, "UserSetDefault", false)
    if (!powerUp.setValueBySymbol(Vedov::CString("Default"))) {
        KLSDK_LOG(logLevelError, "set property <Default> fail.\r\n");
        return false;
    }
    return true;
}

bool CUserSetControl::setCurrentUserSet(EConfigSet set)
{
    KLSDK_USERSET_CAMERA(false)
    KLSDK_USERSET_NODE(CEnumNode, selector, "UserSetSelector", false)
    char const* symbol = getConfigStr(set);
    // An invalid set ends the call before anything has been written to the camera.
    if (!symbol)
        return false;
    if (!selector.setValueBySymbol(Vedov::CString(symbol))) {
        KLSDK_LOG(logLevelError, "set property <%s> fail.\r\n", symbol);
        return false;
    }
    KLSDK_USERSET_NODE(CCmdNode, load, "UserSetLoad", false)
    if (!load.execute()) {
        KLSDK_LOG(logLevelError, "set property UserSetLoad fail.\r\n");
        return false;
    }
    // Reached only after a successful load, so a set that failed to load does not become the
    // power-up choice.
    KLSDK_USERSET_NODE(CEnumNode, powerUp, "UserSetDefault", false)
    if (!powerUp.setValueBySymbol(Vedov::CString(symbol))) {
        KLSDK_LOG(logLevelError, "set property <%s> fail.\r\n", symbol);
        return false;
    }
    return true;
}

// Stores into the selected set and leaves UserSetDefault as it is, so saving does not change which
// set the camera starts with.
bool CUserSetControl::saveUserSet(EConfigSet set)
{
    KLSDK_USERSET_CAMERA(false)
    KLSDK_USERSET_NODE(CEnumNode, selector, "UserSetSelector", false)
    char const* symbol = getConfigStr(set);
    if (!symbol)
        return false;
    if (!selector.setValueBySymbol(Vedov::CString(symbol))) {
        KLSDK_LOG(logLevelError, "set property %s fail.\r\n", symbol);
        return false;
    }
    KLSDK_USERSET_NODE(CCmdNode, save, "UserSetSave", false)
    if (!save.execute()) {
        KLSDK_LOG(logLevelError, "set property UserSetSave fail.\r\n");
        return false;
    }
    return true;
}

// Answers from the selector's present text, which saveUserSet moves just as setCurrentUserSet
// does.
EConfigSet CUserSetControl::getCurrentUserSet()
{
    KLSDK_USERSET_CAMERA(userSetInvalid)
    KLSDK_USERSET_NODE(CEnumNode, selector, "UserSetSelector", userSetInvalid)
    Vedov::CString symbol;
    if (!selector.getValueSymbol(symbol)) {
        KLSDK_LOG(logLevelError, "get property UserSetSelector fail.\r\n");
        return userSetInvalid;
    }
    if (symbol == kConfigNames[0])
        return userSet1;
    if (symbol == kConfigNames[1])
        return userSet2;
    // Other symbols end here without a log entry. After restoreDefault the selector reads
    // "Default", for example, and the result is userSetInvalid.
    return userSetInvalid;
}

// All four nodes have to be valid, and then a single available one is enough for true. An invalid
// node is logged as an error even though this is only a query.
bool CUserSetControl::isAvailable()
{
    KLSDK_USERSET_CAMERA(false)
    KLSDK_USERSET_NODE(CEnumNode, selector, "UserSetSelector", false)
    KLSDK_USERSET_NODE(CCmdNode, load, "UserSetLoad", false)
    KLSDK_USERSET_NODE(CCmdNode, save, "UserSetSave", false)
    KLSDK_USERSET_NODE(CEnumNode, powerUp, "UserSetDefault", false)
    return selector.isAvailable() || load.isAvailable() || save.isAvailable() || powerUp.isAvailable();
}

}  // namespace GenIVoz
}  // namespace Corvane
