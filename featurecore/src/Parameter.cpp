/*
 * Sets, runs and prints single features through a ParameterValue, and lists the names of related
 * nodes. Both setters go through one template that reads the bounds, refuses a value outside them,
 * writes, and announces a write that succeeded. Failures are returned as false, with the reason
 * left in the ParameterValue. The listing functions keep no state and return names copied out of
 * the GenApi nodes.
 */
#include "featurecore/Parameter.h"

#include "featurecore/Refusals.h"

namespace FeatureCore {

namespace {

// Bounds that cannot be read do not stop the write: the error left by that attempt is undone, so
// the caller does not see it after a good write, and v is written unchecked. With bounds 0 to 100,
// a v of 150 is refused before write is called, and nothing is announced.
template <typename T, typename Bounds, typename Write>
bool bounded(ParameterValue& value, std::string const& feature, T v, Bounds bounds, Write write)
{
    int const earlier = value.lastError();
    T maximum = T(), minimum = T();
    if (!bounds(maximum, minimum)) {
        value.restoreLastError(earlier);
    } else {
        std::string const refusal = boundsRefusal(feature, v, minimum, maximum);
        if (!refusal.empty()) {
            value.refuse(refusal);
            return false;
        }
    }
    return announced(value, write(v));
}

}  // namespace

bool setInt(ParameterValue& value, std::string const& feature, std::int64_t v)
{
    return bounded(
        value, feature, v,
        [&value](std::int64_t& maximum, std::int64_t& minimum) { return value.readIntBounds(maximum, minimum); },
        [&value](std::int64_t x) { return value.writeInt(x); });
}

bool setFloat(ParameterValue& value, std::string const& feature, double v)
{
    return bounded(
        value, feature, v,
        [&value](double& maximum, double& minimum) { return value.readFloatBounds(maximum, minimum); },
        [&value](double x) { return value.writeFloat(x); });
}

// Calls written() after a success only, and hands done back so that callers can return the result
// directly.
bool announced(ParameterValue& value, bool done)
{
    if (done)
        value.written();
    return done;
}

// DeviceReset reports success even when run() fails, but in that case written() is not called.
bool execute(ParameterValue& value, std::string const& feature)
{
    return announced(value, value.run()) || feature == "DeviceReset";
}

bool valueText(ParameterValue& value, std::string const& feature, std::uint32_t kind, TextStyle const& style,
               std::string& text)
{
    // The top four bits choose the family, so kinds that differ only in the lower bits share a
    // case.
    switch (kind & 0xF0000000u) {
    case 0x10000000u: {
        std::int64_t v = 0;
        if (!value.readInt(v))
            return false;
        text = std::to_string(v);
        return true;
    }
    case 0x20000000u: {
        double v = 0.0;
        if (!value.readFloat(v))
            return false;
        text = fixedText(v, style.decimals);
        return true;
    }
    case 0x30000000u: return value.readSymbol(text);
    case 0x40000000u: {
        bool v = false;
        if (!value.readBool(v))
            return false;
        text = v ? style.trueText : style.falseText;
        return true;
    }
    case 0x50000000u: return value.readString(text);
    default:
        // Commands, categories and the like have no text form: text is emptied and the refusal
        // names the kind.
        text.clear();
        value.refuse(wrongKindText("getValueAsString", feature, kind));
        return false;
    }
}

std::vector<std::string> selectingFeatures(GenApi::INode* node)
{
    std::vector<std::string> names;
    // A node that is no selector gives an empty list, as does a null node, because dynamic_cast
    // turns both into null.
    GenApi::ISelector* const selector = dynamic_cast<GenApi::ISelector*>(node);
    if (!selector)
        return names;
    GenApi::value_vector features;
    selector->GetSelectingFeatures(features);
    for (GenApi::IValue* feature : features) {
        if (GenApi::INode* const selecting = feature ? feature->GetNode() : nullptr)
            names.push_back(selecting->GetName(false).c_str());
    }
    return names;
}

std::vector<std::string> parentNames(GenApi::INode* node)
{
    std::vector<std::string> names;
    GenApi::node_vector parents;
    node->GetParents(parents);
    for (GenApi::INode* parent : parents)
        names.push_back(parent->GetName(false).c_str());
    return names;
}

std::vector<std::string> childFeatures(GenApi::INode* node)
{
    GenApi::node_vector children;
    node->GetChildren(children, GenApi::ctAllChildren);
    // The set sorts the names and drops repeats, so the result does not depend on the order of the
    // children.
    std::set<std::string> names;
    for (GenApi::INode* child : children) {
        if (child->IsFeature())
            names.insert(child->GetName(false).c_str());
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<std::string> visibleFeatures(std::set<GenApi::INode*> const& nodes)
{
    std::vector<std::string> names;
    // The set is ordered by pointer, so the names come in no lasting order; sort them where order
    // matters.
    for (GenApi::INode* node : nodes) {
        if (node->IsFeature() && node->GetVisibility() != GenApi::Invisible)
            names.push_back(node->GetName(false).c_str());
    }
    return names;
}

}  // namespace FeatureCore
