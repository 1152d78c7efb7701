// The flat interface's parameter functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include <cstring>

using namespace KLGenApi;

namespace {

// The cast checks nothing, so Flat::handle has to accept the pointer first. The void* must also
// have been made from an IGenParameter*, as fillParameters does; one made from a derived class's
// pointer could carry another address.
IGenParameter* asParam(void* handle) { return static_cast<IGenParameter*>(handle); }

// The result is true in every case, which lets the copy stand as the last operand of an && chain
// whose earlier operands decide the outcome.
bool copyOut(char* buffer, unsigned int length, CGenString const& text)
{
    Flat::copyText(buffer, length, text.c_str());
    return true;
}

// Parents and children: one parameter handle per item.
bool fillParameters(SContainer* container, CGenVector<IGenParameter*>& list)
{
    // No parents or no children is a valid answer: the container is then given no items and the
    // call still succeeds.
    unsigned int const count = list.size();
    if (count && initItemForContainer(container, count, sizeof(void*), containerParameter)) {
        // The items are bare handles, so three children take 3 * sizeof(void*) bytes: 12 with
        // 32-bit pointers, 24 with 64-bit ones. Each handle points at the parameter itself, not at
        // a copy of it, and can be passed back to the functions below.
        void** item = static_cast<void**>(container->items);
        for (unsigned int i = 0; i < count; ++i)
            item[i] = list[i];
    }
    return true;
}

// The function's name is a parameter because __func__ in here would read "checked". The container
// is looked at only once the handle has been accepted.
bool checked(void* param, SContainer* container, char const* function, char const* name)
{
    return Flat::handle(param, "param", function) && Flat::container(container, function, name);
}

}  // namespace

extern "C" {

// Returned without Flat::done, like the readable, writeable and streamable questions below: false
// is an ordinary answer here. A rejected handle gives false too, so the return value alone does
// not tell the two apart.
bool KLAPI_CALL KLAPI_isParamValid(void* param)
{
    return Flat::handle(param, "param", __func__) && asParam(param)->isValid();
}

bool KLAPI_CALL KLAPI_getParamType(void* param, uint32_t* type)
{
    // Both checks must pass before the write below. getType has no failure result, so from there
    // on the call can only succeed.
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(type, "type", __func__))
        return false;
    *type = asParam(param)->getType();
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getParamName(void* param, char* name, unsigned int length)
{
    // The order of the operands matters. && stops at the first false, so asParam(param) is not
    // evaluated for a rejected handle, and copyOut does not run with a buffer or length that was
    // turned down. The other text getters are built the same way.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(name, "name", __func__) &&
                      Flat::positive(length, "length", __func__) && copyOut(name, length, asParam(param)->getName()));
}

bool KLAPI_CALL KLAPI_getParamNameSpace(void* param, int* nameSpace)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(nameSpace, "nameSpace", __func__))
        return false;
    *nameSpace = asParam(param)->getNameSpace();
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getParamToolTip(void* param, char* text, unsigned int length)
{
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(text, "text", __func__) &&
                      Flat::positive(length, "length", __func__) &&
                      copyOut(text, length, asParam(param)->getToolTip()));
}

bool KLAPI_CALL KLAPI_getParamDisplayName(void* param, char* text, unsigned int length)
{
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(text, "text", __func__) &&
                      Flat::positive(length, "length", __func__) &&
                      copyOut(text, length, asParam(param)->getDisplayName()));
}

bool KLAPI_CALL KLAPI_getParamDescription(void* param, char* text, unsigned int length)
{
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(text, "text", __func__) &&
                      Flat::positive(length, "length", __func__) &&
                      copyOut(text, length, asParam(param)->getDescription()));
}

bool KLAPI_CALL KLAPI_getParamVisibility(void* param, int* visibility)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(visibility, "visibility", __func__))
        return false;
    *visibility = asParam(param)->getVisibility();
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_isParamReadable(void* param)
{
    return Flat::handle(param, "param", __func__) && asParam(param)->isReadable();
}

bool KLAPI_CALL KLAPI_isParamWriteable(void* param)
{
    return Flat::handle(param, "param", __func__) && asParam(param)->isWriteable();
}

bool KLAPI_CALL KLAPI_isParamStreamable(void* param)
{
    return Flat::handle(param, "param", __func__) && asParam(param)->isStreamable();
}

bool KLAPI_CALL KLAPI_getParamCachingMode(void* param, int* mode)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(mode, "mode", __func__))
        return false;
    *mode = asParam(param)->getCachingMode();
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getParamSelectorsName(void* param, SContainer* names)
{
    if (!checked(param, names, "KLAPI_getParamSelectorsName", "names"))
        return false;
    // The names are collected in a local list first, so the caller's container gets its items only
    // after getSelectorsName has succeeded.
    CGenVector<CGenString> list;
    if (!asParam(param)->getSelectorsName(list))
        return false;
    Flat::fillTexts(names, list);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getParamRepresentation(void* param, int* representation)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(representation, "representation", __func__))
        return false;
    *representation = asParam(param)->getRepresentation();
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getParamParent(void* param, SContainer* parents)
{
    if (!checked(param, parents, "KLAPI_getParamParent", "parents"))
        return false;
    CGenVector<IGenParameter*> list;
    // fillParameters runs only if getParent returned true; after a failure no items are put into
    // the caller's container. KLAPI_getParamChildren follows the same pattern.
    return Flat::done(asParam(param)->getParent(list) && fillParameters(parents, list));
}

bool KLAPI_CALL KLAPI_getParamChildren(void* param, SContainer* children)
{
    if (!checked(param, children, "KLAPI_getParamChildren", "children"))
        return false;
    CGenVector<IGenParameter*> list;
    return Flat::done(asParam(param)->getChildren(list) && fillParameters(children, list));
}

bool KLAPI_CALL KLAPI_getParamBoolValue(void* param, bool* value)
{
    // getBoolValue writes straight into the caller's variable, so what a failed read leaves there
    // is up to that method. The integer getters below differ: they write only after success.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(value, "value", __func__) &&
                      asParam(param)->getBoolValue(*value));
}

bool KLAPI_CALL KLAPI_setParamBoolValue(void* param, bool value)
{
    return Flat::done(Flat::handle(param, "param", __func__) && asParam(param)->setBoolValue(value));
}

bool KLAPI_CALL KLAPI_getParamIntValue(void* param, int64_t* value)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(value, "value", __func__))
        return false;
    // The library's int64 need not be the same type as int64_t: one may be long and the other long
    // long, and a reference to one does not bind to the other even at equal width. The local
    // bridges the two, and it also keeps the caller's variable unchanged when the read fails.
    int64 read = 0;
    bool const done = asParam(param)->getIntValue(read);
    if (done)
        *value = read;
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_setParamIntValue(void* param, int64_t value)
{
    return Flat::done(Flat::handle(param, "param", __func__) && asParam(param)->setIntValue(value));
}

bool KLAPI_CALL KLAPI_getParamIntIncrement(void* param, int64_t* increment)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(increment, "increment", __func__))
        return false;
    int64 read = 0;
    bool const done = asParam(param)->getIntIncrement(read);
    if (done)
        *increment = read;
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_getParamIntMaxMin(void* param, int64_t* max, int64_t* min)
{
    // Both pointers are required, even from a caller who wants just one of the limits.
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(max, "max", __func__) ||
        !Flat::argument(min, "min", __func__))
        return false;
    // The maximum comes first and the minimum second, in the C signature as in getIntMaxMin. Both
    // are int64, so the compiler would not notice a swap. The caller receives either both limits
    // or neither.
    int64 high = 0, low = 0;
    bool const done = asParam(param)->getIntMaxMin(high, low);
    if (done) {
        *max = high;
        *min = low;
    }
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_isParamUnsigned(void* param, bool* isUnsigned)
{
    // The return value says whether the question could be answered; the answer itself goes to
    // *isUnsigned. A signed parameter therefore gives true with *isUnsigned set to false, unlike
    // KLAPI_isParamReadable, which returns its answer directly.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(isUnsigned, "isUnsigned", __func__) &&
                      asParam(param)->isUnsigned(*isUnsigned));
}

bool KLAPI_CALL KLAPI_getParamFloatValue(void* param, double* value)
{
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(value, "value", __func__) &&
                      asParam(param)->getFloatValue(*value));
}

bool KLAPI_CALL KLAPI_setParamFloatValue(void* param, double value)
{
    return Flat::done(Flat::handle(param, "param", __func__) && asParam(param)->setFloatValue(value));
}

bool KLAPI_CALL KLAPI_getParamFloatMaxMin(void* param, double* max, double* min)
{
    // The limits go directly into the caller's variables, maximum first, because double is the
    // same type on both sides and needs no local in between.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(max, "max", __func__) &&
                      Flat::argument(min, "min", __func__) && asParam(param)->getFloatMaxMin(*max, *min));
}

bool KLAPI_CALL KLAPI_getParamUnit(void* param, char* unit, unsigned int length)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(unit, "unit", __func__) ||
        !Flat::positive(length, "length", __func__))
        return false;
    // getUnit reports failure, unlike getName, so its text goes to a local first and copyOut runs
    // only on success. After a failed read the caller's buffer has not been written by copyOut.
    CGenString text;
    return Flat::done(asParam(param)->getUnit(text) && copyOut(unit, length, text));
}

bool KLAPI_CALL KLAPI_getParamEnumValue(void* param, uint64_t* value)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(value, "value", __func__))
        return false;
    // uint64 and uint64_t may be distinct types, as with the signed values above, hence the local
    // and the assignment after success.
    uint64 read = 0;
    bool const done = asParam(param)->getEnumValue(read);
    if (done)
        *value = read;
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_setParamEnumValue(void* param, uint64_t value)
{
    return Flat::done(Flat::handle(param, "param", __func__) && asParam(param)->setEnumValue(value));
}

bool KLAPI_CALL KLAPI_getParamEnumEntry(void* param, SContainer* entries)
{
    if (!checked(param, entries, "KLAPI_getParamEnumEntry", "entries"))
        return false;
    // Two record types share this name, and the using directive at the top makes the bare name
    // ambiguous. Both therefore stay qualified: KLGenApi::SEnumEntry is the library's entry,
    // ::SEnumEntry the caller's flat record.
    CGenVector<KLGenApi::SEnumEntry> list;
    if (!asParam(param)->getEnumEntry(list))
        return false;
    unsigned int const count = list.size();
    // The items are whole flat records of 328 bytes, so five entries need 1640 bytes. An empty
    // list skips the block and still counts as success.
    if (count && initItemForContainer(entries, count, sizeof(::SEnumEntry), containerEnumEntry)) {
        ::SEnumEntry* item = static_cast<::SEnumEntry*>(entries->items);
        for (unsigned int i = 0; i < count; ++i) {
            item[i].value = list[i].value;
            // The bound is the size of the field in the flat record, not the length of the
            // library's text. The field starts at 8 and description at 72, so symbol has at most
            // 64 bytes.
            Flat::copyField(item[i].symbol, sizeof item[i].symbol, list[i].symbol);
            Flat::copyField(item[i].description, sizeof item[i].description, list[i].description);
        }
    }
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getParamStringValue(void* param, char* value, unsigned int length)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(value, "value", __func__) ||
        !Flat::positive(length, "length", __func__))
        return false;
    CGenString text;
    return Flat::done(asParam(param)->getStringValue(text) && copyOut(value, length, text));
}

bool KLAPI_CALL KLAPI_setParamStringValue(void* param, const char* value)
{
    // The check on value has to come before the last operand, which builds a CGenString from the
    // pointer.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(value, "value", __func__) &&
                      asParam(param)->setStringValue(CGenString(value)));
}

bool KLAPI_CALL KLAPI_getParamMaxStringLen(void* param, unsigned int* length)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(length, "length", __func__))
        return false;
    // The value is a limit on the text's length, read through a uint32 local so that a failure
    // leaves the caller's variable as it was.
    uint32 read = 0;
    bool const done = asParam(param)->getMaxStringLen(read);
    if (done)
        *length = read;
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_executeParam(void* param)
{
    return Flat::done(Flat::handle(param, "param", __func__) && asParam(param)->execute());
}

bool KLAPI_CALL KLAPI_getParamRegBuffer(void* param, unsigned char* buffer, int64_t length)
{
    // length is signed, so a negative value can arrive and has to be stopped before getRegBuffer.
    // The caller must own at least length bytes at buffer, since nothing else tells the library
    // how large it is. The content is raw bytes, so no terminator should be expected.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(buffer, "buffer", __func__) &&
                      Flat::positive(length, "length", __func__) && asParam(param)->getRegBuffer(buffer, length));
}

bool KLAPI_CALL KLAPI_getParamRegLength(void* param, int64_t* length)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(length, "length", __func__))
        return false;
    // This is the register's length, which a caller can use to size the buffer for
    // KLAPI_getParamRegBuffer. It is written only if the read succeeded.
    int64 read = 0;
    bool const done = asParam(param)->getRegLength(read);
    if (done)
        *length = read;
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_setParamRegBuffer(void* param, const unsigned char* buffer, int64_t length)
{
    // These are the same three checks as for reading, in the same order; here buffer is the source
    // and is const.
    return Flat::done(Flat::handle(param, "param", __func__) && Flat::argument(buffer, "buffer", __func__) &&
                      Flat::positive(length, "length", __func__) && asParam(param)->setRegBuffer(buffer, length));
}

bool KLAPI_CALL KLAPI_getParamValueAsString(void* param, char* text, unsigned int length)
{
    if (!Flat::handle(param, "param", __func__) || !Flat::argument(text, "text", __func__) ||
        !Flat::positive(length, "length", __func__))
        return false;
    // This works for a parameter through getValueAsString rather than a getter bound to one value
    // type. The text is built in full in the local and then copied under the caller's length.
    CGenString value;
    return Flat::done(asParam(param)->getValueAsString(value) && copyOut(text, length, value));
}

}  // extern "C"
