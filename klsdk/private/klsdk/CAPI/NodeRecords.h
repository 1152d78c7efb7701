#pragma once

// Filling the node records that feature operations return. The record
// points at a node object that its control keeps; it owns nothing.

#include "klsdk/CAPI/GenIVozFlat.h"
#include "klsdk/Interface/Node.h"

namespace Corvane {
namespace GenIVoz {
namespace Flat {

void fillNodeRecord(GENIVOZ_IntNode* record, CIntNode* node);
void fillNodeRecord(GENIVOZ_DoubleNode* record, CDoubleNode* node);
void fillNodeRecord(GENIVOZ_EnumNode* record, CEnumNode* node);
void fillNodeRecord(GENIVOZ_BoolNode* record, CBoolNode* node);
void fillNodeRecord(GENIVOZ_CmdNode* record, CCmdNode* node);
void fillNodeRecord(GENIVOZ_StringNode* record, CStringNode* node);

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
