/*
 * Fills C records that each stand for one node, and holds the functions those records point to.
 * fillNodeRecord stores the node's address in priv and sets the function pointers. A call through
 * one of them checks the record and its arguments, turns priv back into the node's class, asks the
 * node and reports 0 or -1. The record does not own its node, so operations that reach the node
 * first ask whether it is still live.
 */
#include "klsdk/CAPI/NodeRecords.h"
#include "klsdk/CAPI/RecordScheme.h"

#include <cstring>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

// priv carries no type, so this cast is unchecked: Node must be the class whose pointer
// fillNodeRecord stored for this kind of record.
template <class Node, class Record>
Node* nodeOf(Record* thiz)
{
    return static_cast<Node*>(thiz->priv);
}

// A node record outlives nothing it points at: once its control record is
// released, the node object is gone and every call is refused.
#define NODE_MUST_LIVE(thiz)                                                                                           \
    if ((thiz) && (thiz)->priv && !isLive((thiz)->priv)) {                                                             \
        GENIVOZ_MISUSE(kErrDeadObject, "the control record that gave this node record was released");                  \
        return -1;                                                                                                     \
    }

// A null record, or one whose node is gone, is no live object; a null
// argument is refused by its name, as the header spells it.
#define NODE_RECORD(thiz)                                                                                              \
    NODE_MUST_LIVE(thiz)                                                                                               \
    if (!(thiz) || !(thiz)->priv) {                                                                                    \
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");                                                               \
        return -1;                                                                                                     \
    }
// Used after NODE_RECORD, so a dead record is reported ahead of a null argument.
#define NODE_ARGUMENT(argument)                                                                                        \
    if (!(argument)) {                                                                                                 \
        GENIVOZ_MISUSE(kErrArgument, "input param is invalid. %s is NULL.", #argument);                                \
        return -1;                                                                                                     \
    }

// Node records are values: nothing to count, but a null record is refused.
template <class Record>
std::int32_t noCount(Record* thiz)
{
    // The same function serves as addRef and as release, so the calls need not balance, and
    // neither frees the record or its node.
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    return succeed();
}

// A missing node object answers like a node that is not bound.
template <class Node, class Record>
std::int32_t isValid(Record* thiz)
{
    NODE_MUST_LIVE(thiz)
    if (!thiz) {
        GENIVOZ_MISUSE(kErrDeadObject, "thiz is null.");
        return -1;
    }
    Node* node = nodeOf<Node>(thiz);
    // NODE_MUST_LIVE lets a null priv pass, so it is caught here and answered as an ordinary
    // failure. NODE_RECORD would have refused it as a dead object.
    if (!node || !node->isValid()) {
        GENIVOZ_FAIL("isValid fail.");
        return -1;
    }
    // Unlike the other operations, this one returns a plain 0 on success and does not go through
    // succeed().
    return 0;
}

// Integer and floating-point records share their operations.
template <class Node, class Record, class Value>
struct Number {
    // The node writes straight into the caller's variable, with no local between as in getBool.
    // What *pVal holds after a failure is therefore up to the node.
    static std::int32_t getValue(Record* thiz, Value* pVal)
    {
        NODE_RECORD(thiz)
        NODE_ARGUMENT(pVal)
        if (!nodeOf<Node>(thiz)->getValue(*pVal)) {
            GENIVOZ_FAIL("getValue fail.");
            return -1;
        }
        return succeed();
    }
    // The value is not compared with getMinVal or getMaxVal first; it goes to the node as given,
    // and a refusal comes back as -1.
    static std::int32_t setValue(Record* thiz, Value value)
    {
        NODE_RECORD(thiz)
        if (!nodeOf<Node>(thiz)->setValue(value)) {
            GENIVOZ_FAIL("setValue fail.");
            return -1;
        }
        return succeed();
    }
    static std::int32_t getMinVal(Record* thiz, Value* pMinVal)
    {
        NODE_RECORD(thiz)
        NODE_ARGUMENT(pMinVal)
        if (!nodeOf<Node>(thiz)->getMinVal(*pMinVal)) {
            GENIVOZ_FAIL("getMinVal fail.");
            return -1;
        }
        return succeed();
    }
    static std::int32_t getMaxVal(Record* thiz, Value* pMaxVal)
    {
        NODE_RECORD(thiz)
        NODE_ARGUMENT(pMaxVal)
        if (!nodeOf<Node>(thiz)->getMaxVal(*pMaxVal)) {
            GENIVOZ_FAIL("getMaxVal fail.");
            return -1;
        }
        return succeed();
    }
};

// The record type sets the signature that the function pointers must match, and the node type sets
// the cast in nodeOf; the two must belong to the same fillNodeRecord overload.
typedef Number<CIntNode, GENIVOZ_IntNode, std::int64_t> IntOps;
typedef Number<CDoubleNode, GENIVOZ_DoubleNode, double> DoubleOps;

// The text goes out only whole: a buffer too small is left as it was and
// the count tells the length the text needs.
std::int32_t copyText(Vedov::CString const& text, char* buffer, std::uint32_t* pMaxCnt, char const* function, int line)
{
    std::size_t const length = std::strlen(text.c_str());
    // The room needed is the bare length, with nothing added for a terminating zero, and none is
    // written. "Mono8" goes out with a count of 5, and 5 comes back; with 4 the call is refused
    // and the count becomes 5 for the next try. The caller finds the end of the text by the count.
    if (*pMaxCnt < length) {
        // Reported before the count is overwritten, because the message prints the room the caller
        // offered.
        refuseCall(kErrArgument, __FILE__, function, line, "lenth is not enough. pMaxCnt = %d.",
                   static_cast<int>(*pMaxCnt));
        *pMaxCnt = static_cast<std::uint32_t>(length);
        return -1;
    }
    std::memcpy(buffer, text.c_str(), length);
    *pMaxCnt = static_cast<std::uint32_t>(length);
    return succeed();
}

std::int32_t getValueSymbol(GENIVOZ_EnumNode* thiz, char* pVal, std::uint32_t* pMaxCnt)
{
    NODE_RECORD(thiz)
    NODE_ARGUMENT(pVal)
    NODE_ARGUMENT(pMaxCnt)
    Vedov::CString symbol;
    // The symbol is fetched before the buffer's size is looked at, so a retry with a larger buffer
    // reads the node again and may meet a different, longer symbol.
    if (!nodeOf<CEnumNode>(thiz)->getValueSymbol(symbol)) {
        GENIVOZ_FAIL("getValueSymbol fail.");
        return -1;
    }
    return copyText(symbol, pVal, pMaxCnt, __func__, __LINE__);
}

std::int32_t setValueBySymbol(GENIVOZ_EnumNode* thiz, char const* pSymbol)
{
    NODE_RECORD(thiz)
    NODE_ARGUMENT(pSymbol)
    if (!nodeOf<CEnumNode>(thiz)->setValueBySymbol(Vedov::CString(pSymbol))) {
        GENIVOZ_FAIL("setValueBySymbol fail.");
        return -1;
    }
    return succeed();
}

std::int32_t getEnumSymbolList(GENIVOZ_EnumNode* thiz, char** ppSymbolList, std::uint32_t* pCnt)
{
    NODE_RECORD(thiz)
    NODE_ARGUMENT(ppSymbolList)
    NODE_ARGUMENT(pCnt)
    Vedov::TVector<Vedov::CString> const symbols = nodeOf<CEnumNode>(thiz)->getEnumSymbolList();
    // The list is empty for a failure too: the class call's last error
    // tells them apart.
    if (symbols.empty() && Vedov::getLastError() != 0)
        return -1;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        std::memcpy(ppSymbolList[i], symbols[i].c_str(), std::strlen(symbols[i].c_str()));
    *pCnt = static_cast<std::uint32_t>(symbols.size());
    return succeed();
}

// The node works with bool and the record with a 32-bit number, so a local stands between them.
// *pVal changes only on success, and is then exactly 0 or 1.
std::int32_t getBool(GENIVOZ_BoolNode* thiz, std::uint32_t* pVal)
{
    NODE_RECORD(thiz)
    NODE_ARGUMENT(pVal)
    bool value = false;
    if (!nodeOf<CBoolNode>(thiz)->getValue(value)) {
        GENIVOZ_FAIL("getValue fail.");
        return -1;
    }
    *pVal = value ? 1u : 0u;
    return succeed();
}

// Each nonzero val is passed on as true.
std::int32_t setBool(GENIVOZ_BoolNode* thiz, std::uint32_t val)
{
    NODE_RECORD(thiz)
    if (!nodeOf<CBoolNode>(thiz)->setValue(val != 0)) {
        GENIVOZ_FAIL("setValue fail.");
        return -1;
    }
    return succeed();
}

std::int32_t execute(GENIVOZ_CmdNode* thiz)
{
    NODE_RECORD(thiz)
    if (!nodeOf<CCmdNode>(thiz)->execute()) {
        GENIVOZ_FAIL("execute fail.");
        return -1;
    }
    return succeed();
}

std::int32_t getString(GENIVOZ_StringNode* thiz, char* pVal, std::uint32_t* pMaxCnt)
{
    NODE_RECORD(thiz)
    NODE_ARGUMENT(pVal)
    NODE_ARGUMENT(pMaxCnt)
    Vedov::CString text;
    if (!nodeOf<CStringNode>(thiz)->getValue(text)) {
        GENIVOZ_FAIL("getValue fail.");
        return -1;
    }
    return copyText(text, pVal, pMaxCnt, __func__, __LINE__);
}

// No length comes with pVal, so the text must end in a zero byte.
std::int32_t setString(GENIVOZ_StringNode* thiz, char const* pVal)
{
    NODE_RECORD(thiz)
    NODE_ARGUMENT(pVal)
    if (!nodeOf<CStringNode>(thiz)->setValue(Vedov::CString(pVal))) {
        GENIVOZ_FAIL("setValue fail.");
        return -1;
    }
    return succeed();
}

}  // namespace

// The overloads are chosen by the pair of pointer types, so a record cannot be given another
// kind's node class. The node is only borrowed: its address must be known as live, or the
// operations that reach it refuse the call.
void fillNodeRecord(GENIVOZ_IntNode* record, CIntNode* node)
{
    record->priv = node;
    record->addRef = &noCount<GENIVOZ_IntNode>;
    record->release = &noCount<GENIVOZ_IntNode>;
    record->getValue = &IntOps::getValue;
    record->setValue = &IntOps::setValue;
    record->getMinVal = &IntOps::getMinVal;
    record->getMaxVal = &IntOps::getMaxVal;
    // The node class has to be spelled out: it appears in no parameter of isValid, so the compiler
    // could not deduce it from the pointer's type.
    record->isValid = &isValid<CIntNode, GENIVOZ_IntNode>;
}

void fillNodeRecord(GENIVOZ_DoubleNode* record, CDoubleNode* node)
{
    record->priv = node;
    record->addRef = &noCount<GENIVOZ_DoubleNode>;
    record->release = &noCount<GENIVOZ_DoubleNode>;
    record->getValue = &DoubleOps::getValue;
    record->setValue = &DoubleOps::setValue;
    record->getMinVal = &DoubleOps::getMinVal;
    record->getMaxVal = &DoubleOps::getMaxVal;
    record->isValid = &isValid<CDoubleNode, GENIVOZ_DoubleNode>;
}

void fillNodeRecord(GENIVOZ_EnumNode* record, CEnumNode* node)
{
    record->priv = node;
    record->addRef = &noCount<GENIVOZ_EnumNode>;
    record->release = &noCount<GENIVOZ_EnumNode>;
    record->getValueSymbol = &getValueSymbol;
    record->setValueBySymbol = &setValueBySymbol;
    record->getEnumSymbolList = &getEnumSymbolList;
    record->isValid = &isValid<CEnumNode, GENIVOZ_EnumNode>;
}

void fillNodeRecord(GENIVOZ_BoolNode* record, CBoolNode* node)
{
    record->priv = node;
    record->addRef = &noCount<GENIVOZ_BoolNode>;
    record->release = &noCount<GENIVOZ_BoolNode>;
    record->getValue = &getBool;
    record->setValue = &setBool;
    record->isValid = &isValid<CBoolNode, GENIVOZ_BoolNode>;
}

void fillNodeRecord(GENIVOZ_CmdNode* record, CCmdNode* node)
{
    record->priv = node;
    record->addRef = &noCount<GENIVOZ_CmdNode>;
    record->release = &noCount<GENIVOZ_CmdNode>;
    record->execute = &execute;
    record->isValid = &isValid<CCmdNode, GENIVOZ_CmdNode>;
}

void fillNodeRecord(GENIVOZ_StringNode* record, CStringNode* node)
{
    record->priv = node;
    record->addRef = &noCount<GENIVOZ_StringNode>;
    record->release = &noCount<GENIVOZ_StringNode>;
    // Number has no place for text, which needs a count beside the buffer, so strings have their
    // own pair of functions.
    record->getValue = &getString;
    record->setValue = &setString;
    record->isValid = &isValid<CStringNode, GENIVOZ_StringNode>;
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
