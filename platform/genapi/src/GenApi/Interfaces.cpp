#include "GenApi/Interfaces.h"

namespace GenApi {

// Out of line, so that the interfaces' type information lives in this
// library alone and a typed pointer made in any other module matches it.
IBase::~IBase() = default;
INode::~INode() = default;
IValue::~IValue() = default;
ISelector::~ISelector() = default;
IInteger::~IInteger() = default;
IEnumeration::~IEnumeration() = default;
IEnumEntry::~IEnumEntry() = default;
INodeMap::~INodeMap() = default;

}  // namespace GenApi
