// Features by name: plain functions on a camera record, beside the records.
// Each binds the feature afresh, checks its type and asks the node.

#include "klsdk/CAPI/RecordScheme.h"

#include "klsdk/InternalSystem.h"
#include "klsdk/ParameterNode.h"

#include "Vedov/ProcessServices.h"
#include "Vedov/Version.h"

#include <cstring>
#include <string>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

// Used when a feature's type is not the one the call needs, and when an enumeration's value
// matches none of its entries.
int const kErrNoFeature = 0x10000007;
// Used when the camera record yields no key, or when the system finds no camera under that key.
int const kErrCameraGone = 0x1000000B;

typedef CInternalParameterNode::EFeatureType EType;

// Turns a type code into words with their article, ready for featureOf's sentence: "feature(Gain)
// is a floating-point feature, not an integer one."
char const* typeName(int type)
{
    // Only the top four bits choose the name: 0x20000005 & 0xF0000000 is 0x20000000, which gives
    // "a floating-point". The work is done in unsigned because 0x80000000 does not fit a 32-bit
    // signed int.
    switch (static_cast<unsigned int>(type) & 0xF0000000u) {
    case 0x10000000u: return "an integer";
    case 0x20000000u: return "a floating-point";
    case 0x30000000u: return "an enumeration";
    case 0x40000000u: return "a boolean";
    case 0x50000000u: return "a text";
    case 0x60000000u: return "a command";
    case 0x70000000u: return "a category";
    case 0x80000000u: return "a register";
    default: return "an untyped";
    }
}

// The node of the camera's feature, usable for call and of the type it
// needs (featureNone: any); an empty pointer when not, the refusal said.
Memory::TSharedPtr<CInternalParameterNode> featureOf(GENIVOZ_Camera* camera, char const* name, EType type,
                                                     char const* call, int line)
{
    // Each refusal below hands back this empty pointer; the exported functions test for it and
    // return -1 without a message of their own.
    Memory::TSharedPtr<CInternalParameterNode> none;
    if (!camera) {
        refuseCall(kErrDeadObject, __FILE__, call, line, "input param is invalid. pCamera is NULL.");
        return none;
    }
    if (!name) {
        refuseCall(kErrArgument, __FILE__, call, line, "input param is invalid. pName is NULL.");
        return none;
    }
    // The record supplies only a key, and the camera is looked up with it on each call. A camera
    // that the system does not hold is thus noticed here.
    char const* key = camera->getKey ? camera->getKey(camera) : nullptr;
    Memory::TSharedPtr<CInternalCamera> internal =
        key ? CInternalSystem::getInstance()->getCameraPtr(Vedov::CString(key)) : Memory::TSharedPtr<CInternalCamera>();
    if (!internal) {
        refuseCall(kErrCameraGone, __FILE__, call, line, "feature(%s): the camera could not be found.", name);
        return none;
    }
    // A new node for each call: nothing is kept between calls, so a second call with the same name
    // looks the camera up and binds again.
    Memory::TSharedPtr<CInternalParameterNode> node(new CInternalParameterNode(internal, Vedov::CString(name)));
    // A refusal here adds no message, unlike the others in this function. The check precedes
    // getType(), so the type is asked only of a node that passed it.
    if (!node->usableFor(call))
        return none;
    int const found = node->getType();
    // The whole code is compared, not just the four bits that typeName reads. featureNone switches
    // the comparison off, which GENIVOZ_getFeatureAccess relies on.
    if (type != CInternalParameterNode::featureNone && found != type) {
        refuseCall(kErrNoFeature, __FILE__, call, line, "feature(%s) is %s feature, not %s one.", name, typeName(found),
                   typeName(type));
        return none;
    }
    return node;
}

// A macro, so that __func__ and __LINE__ are those of the exported function using it. It needs
// parameters spelled pCamera and pName in scope.
#define FEATURE(type) featureOf(pCamera, pName, CInternalParameterNode::type, __func__, __LINE__)

// Contains a return -1, so it fits only functions with a numeric result. #argument puts the
// parameter's spelling into the message, so renaming a parameter changes the text callers see.
// Placed ahead of FEATURE, it makes a null output pointer the reported error even when the camera
// is null too.
#define NEED_ARGUMENT(argument)                                                                                        \
    if (!(argument)) {                                                                                                 \
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. %s is NULL.", #argument);                                \
        return -1;                                                                                                     \
    }

// The node's own failure left its code and text: the text gets the
// function's name in front. Success clears them.
std::int32_t answer(bool done, char const* call)
{
    if (done)
        return succeed();
    // With a last error of 0 there is no text to rename: the call still returns -1, and no message
    // is touched.
    int const code = Vedov::getLastError();
    char const* text = code ? Vedov::getErrMsg(code) : nullptr;
    // Only as many characters as the call's name has are compared, so a text that already starts
    // with the name does not get it twice. Otherwise "out of range" becomes
    // "GENIVOZ_setIntFeature: out of range".
    if (text && std::strncmp(text, call, std::strlen(call)) != 0) {
        std::string const named = std::string(call) + ": " + text;
        Vedov::setErrMsg(code, named.c_str());
    }
    return -1;
}

#define ANSWER(done) answer((done), __func__)

// Copies the text with its terminating zero. *pMaxCnt is the room in bytes on entry and the result
// on return. For "Off", 4 bytes are needed: room for 3 is refused and the count becomes 4, while
// room for 4 succeeds and the count becomes 3. A caller reusing the variable must set it back to
// the buffer's size first.
std::int32_t copyOut(Vedov::CString const& text, char* buffer, std::uint32_t* pMaxCnt, char const* call, int line)
{
    std::size_t const length = std::strlen(text.c_str());
    if (*pMaxCnt < length + 1) {
        refuseCall(kErrArgument, __FILE__, call, line, "pMaxCnt(%u) is too small: the text needs %u bytes.",
                   static_cast<unsigned int>(*pMaxCnt), static_cast<unsigned int>(length + 1));
        *pMaxCnt = static_cast<std::uint32_t>(length + 1);
        return -1;
    }
    std::memcpy(buffer, text.c_str(), length + 1);
    *pMaxCnt = static_cast<std::uint32_t>(length);
    return succeed();
}

}  // namespace

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane

using namespace Corvane;
using namespace Corvane::GenIVoz;
using namespace Corvane::GenIVoz::Flat;

extern "C" {

GENIVOZ_API std::int32_t GENIVOZ_getIntFeature(GENIVOZ_Camera* pCamera, char const* pName, std::int64_t* pVal)
{
    NEED_ARGUMENT(pVal)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureInteger);
    if (!node)
        return -1;
    // The node fills a local, so *pVal keeps its old content when the read fails.
    CInternalParameterNode::int64 value = 0;
    if (!node->getIntValue(value))
        return ANSWER(false);
    *pVal = value;
    return succeed();
}

GENIVOZ_API std::int32_t GENIVOZ_setIntFeature(GENIVOZ_Camera* pCamera, char const* pName, std::int64_t val)
{
    // The value is not compared with the bounds here; the node decides, and ANSWER passes its
    // refusal on.
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureInteger);
    return node ? ANSWER(node->setIntValue(val)) : -1;
}

GENIVOZ_API std::int32_t GENIVOZ_getIntFeatureBounds(GENIVOZ_Camera* pCamera, char const* pName, std::int64_t* pMinVal,
                                                     std::int64_t* pMaxVal)
{
    NEED_ARGUMENT(pMinVal)
    NEED_ARGUMENT(pMaxVal)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureInteger);
    if (!node)
        return -1;
    CInternalParameterNode::int64 minimum = 0, maximum = 0;
    // The node takes the maximum first, the reverse of this function's own parameters. Both have
    // the same type, so the compiler would not notice a swap.
    if (!node->getIntMaxMin(maximum, minimum))
        return ANSWER(false);
    *pMinVal = minimum;
    *pMaxVal = maximum;
    return succeed();
}

GENIVOZ_API std::int32_t GENIVOZ_getIntFeatureIncrement(GENIVOZ_Camera* pCamera, char const* pName,
                                                        std::int64_t* pIncrement)
{
    NEED_ARGUMENT(pIncrement)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureInteger);
    if (!node)
        return -1;
    CInternalParameterNode::int64 increment = 0;
    if (!node->getIntIncrement(increment))
        return ANSWER(false);
    *pIncrement = increment;
    return succeed();
}

GENIVOZ_API std::int32_t GENIVOZ_getFloatFeature(GENIVOZ_Camera* pCamera, char const* pName, double* pVal)
{
    NEED_ARGUMENT(pVal)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureFloat);
    if (!node)
        return -1;
    double value = 0;
    if (!node->getFloatValue(value))
        return ANSWER(false);
    *pVal = value;
    return succeed();
}

GENIVOZ_API std::int32_t GENIVOZ_setFloatFeature(GENIVOZ_Camera* pCamera, char const* pName, double val)
{
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureFloat);
    return node ? ANSWER(node->setFloatValue(val)) : -1;
}

GENIVOZ_API std::int32_t GENIVOZ_getFloatFeatureBounds(GENIVOZ_Camera* pCamera, char const* pName, double* pMinVal,
                                                       double* pMaxVal)
{
    NEED_ARGUMENT(pMinVal)
    NEED_ARGUMENT(pMaxVal)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureFloat);
    if (!node)
        return -1;
    double minimum = 0, maximum = 0;
    // The maximum goes first here too.
    if (!node->getFloatMaxMin(maximum, minimum))
        return ANSWER(false);
    *pMinVal = minimum;
    *pMaxVal = maximum;
    return succeed();
}

GENIVOZ_API std::int32_t GENIVOZ_getBoolFeature(GENIVOZ_Camera* pCamera, char const* pName, std::uint32_t* pVal)
{
    NEED_ARGUMENT(pVal)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureBoolean);
    if (!node)
        return -1;
    bool value = false;
    if (!node->getBoolValue(value))
        return ANSWER(false);
    *pVal = value ? 1u : 0u;
    return succeed();
}

GENIVOZ_API std::int32_t GENIVOZ_setBoolFeature(GENIVOZ_Camera* pCamera, char const* pName, std::uint32_t val)
{
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureBoolean);
    // Each nonzero number counts as true: 2 sets the same value as 1.
    return node ? ANSWER(node->setBoolValue(val != 0)) : -1;
}

GENIVOZ_API std::int32_t GENIVOZ_getEnumFeature(GENIVOZ_Camera* pCamera, char const* pName, char* pSymbol,
                                                std::uint32_t* pMaxCnt)
{
    NEED_ARGUMENT(pSymbol)
    NEED_ARGUMENT(pMaxCnt)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureEnumeration);
    if (!node)
        return -1;
    CInternalParameterNode::uint64 value = 0;
    Vedov::TVector<CInternalParameterNode::SEnumEntry> entries;
    if (!node->getEnumValue(value) || !node->getEnumEntry(entries))
        return ANSWER(false);
    // The node gives only a number; its symbol is that of the first entry with an equal value. The
    // cast brings the entry's value to the unsigned 64-bit type of the number it is compared with.
    for (CInternalParameterNode::SEnumEntry const* e = entries.begin(); e != entries.end(); ++e) {
        if (static_cast<CInternalParameterNode::uint64>(e->value) == value)
            return copyOut(Vedov::CString(e->symbol), pSymbol, pMaxCnt, __func__, __LINE__);
    }
    // The node itself did not fail here, so there is no node error for ANSWER to pass on and the
    // refusal is written out in full.
    GENIVOZ_MISUSE(kErrNoFeature, "feature(%s): its value %llu is none of its entries.", pName,
                   static_cast<unsigned long long>(value));
    return -1;
}

GENIVOZ_API std::int32_t GENIVOZ_setEnumFeature(GENIVOZ_Camera* pCamera, char const* pName, char const* pSymbol)
{
    NEED_ARGUMENT(pSymbol)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureEnumeration);
    if (!node)
        return -1;
    return ANSWER(node->setEnumValueBySymbol(Vedov::CString(pSymbol)));
}

GENIVOZ_API std::int32_t GENIVOZ_getStringFeature(GENIVOZ_Camera* pCamera, char const* pName, char* pVal,
                                                  std::uint32_t* pMaxCnt)
{
    NEED_ARGUMENT(pVal)
    NEED_ARGUMENT(pMaxCnt)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureString);
    if (!node)
        return -1;
    Vedov::CString text;
    if (!node->getStringValue(text))
        return ANSWER(false);
    // The count follows copyOut's rule: room including the terminating zero on entry, length
    // without it on success.
    return copyOut(text, pVal, pMaxCnt, __func__, __LINE__);
}

GENIVOZ_API std::int32_t GENIVOZ_setStringFeature(GENIVOZ_Camera* pCamera, char const* pName, char const* pVal)
{
    NEED_ARGUMENT(pVal)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureString);
    if (!node)
        return -1;
    return ANSWER(node->setStringValue(Vedov::CString(pVal)));
}

GENIVOZ_API std::int32_t GENIVOZ_executeCommandFeature(GENIVOZ_Camera* pCamera, char const* pName)
{
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureCommand);
    // The result tells only how execute() answered; nothing here waits for the command to finish.
    return node ? ANSWER(node->execute()) : -1;
}

GENIVOZ_API std::int32_t GENIVOZ_getFeatureAccess(GENIVOZ_Camera* pCamera, char const* pName, std::uint32_t* pAccess)
{
    NEED_ARGUMENT(pAccess)
    Memory::TSharedPtr<CInternalParameterNode> node = FEATURE(featureNone);
    if (!node)
        return -1;
    // A feature that is neither readable nor writeable is still a successful answer: *pAccess
    // becomes 0 and the call returns 0. Only a feature that cannot be used at all gives -1.
    std::uint32_t access = 0;
    if (node->isReadable())
        access |= GENIVOZ_featureReadable;
    if (node->isWriteable())
        access |= GENIVOZ_featureWriteable;
    *pAccess = access;
    return succeed();
}

}  // extern "C"
