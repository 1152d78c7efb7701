/*
 * Inspects GenApi nodes without changing them, to tell whether a node merely hands on its pValue
 * and to find a direct child by its unqualified name.
 */
#include "featurecore/PlainLinks.h"

#include <string>

namespace FeatureCore {

bool passesOnlyPValue(GenApi::INode* node)
{
    if (!node)
        return false;
    GenIVoz::gcstring_vector names;
    node->GetPropertyNames(names);
    bool linked = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string const name = names[i].c_str();
        if (name == "pValue")
            linked = true;
        else if (name != "NodeType" && name != "ToolTip" && name != "Description" && name != "DisplayName" &&
                 name != "Visibility")
            return false;
    }
    return linked;
}

GenApi::INode* childNamed(GenApi::INode* node, char const* name)
{
    if (!node || !name)
        return nullptr;
    GenApi::node_vector children;
    node->GetChildren(children, GenApi::ctAllChildren);
    for (GenApi::INode* child : children) {
        if (child && child->GetName(false) == name)
            return child;
    }
    return nullptr;
}

}  // namespace FeatureCore
