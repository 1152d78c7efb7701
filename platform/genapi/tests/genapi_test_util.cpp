/*
 * Gives the tests their fixture paths, turns a thrown exception into a value that can be compared,
 * and flattens a node map into text. Catch runs an action and returns the kind and description of
 * what it threw, and KindName puts that kind into words for a failure message. Dump walks the
 * nodes in the map's own order, so two maps that differ in order, properties or links give
 * different strings.
 */
#include "genapi_test_util.h"

#include <sstream>

namespace GenApiTest {

std::string DataPath(const std::string& name) { return std::string(LENSMARK_TEST_DATA) + "/" + name; }

std::string ZippedPath(const std::string& name) { return std::string(GENAPI_ZIPPED) + "/" + name; }

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::None: return "none";
    case Kind::Runtime: return "RuntimeException";
    case Kind::LogicalError: return "LogicalErrorException";
    case Kind::Access: return "AccessException";
    case Kind::DynamicCast: return "DynamicCastException";
    case Kind::Generic: return "GenericException";
    case Kind::Other: return "other";
    }
    // Reached for a value outside the enumerators. With no default label, the compiler can warn
    // when a new Kind has no case.
    return "?";
}

Thrown Catch(const std::function<void()>& action)
{
    // Handlers are tried from top to bottom, so the specific kinds must stay above
    // GenericException, and that above std::exception; a base class placed higher would swallow
    // the kinds below it.
    try {
        action();
    } catch (const GenIVoz::RuntimeException& e) {
        return {Kind::Runtime, e.GetDescription()};
    } catch (const GenIVoz::LogicalErrorException& e) {
        return {Kind::LogicalError, e.GetDescription()};
    } catch (const GenIVoz::AccessException& e) {
        return {Kind::Access, e.GetDescription()};
    } catch (const GenIVoz::DynamicCastException& e) {
        return {Kind::DynamicCast, e.GetDescription()};
    } catch (const GenIVoz::GenericException& e) {
        return {Kind::Generic, e.GetDescription()};
    } catch (const std::exception& e) {
        return {Kind::Other, e.what()};
    }
    return {Kind::None, ""};
}

std::string Dump(const GenApi::CNodeMapRef& map)
{
    std::ostringstream out;
    GenApi::node_vector nodes;
    map._GetNodes(nodes);
    for (GenApi::INode* node : nodes) {
        out << node->GetName().c_str() << " access=" << node->GetAccessMode() << " caching=" << node->GetCachingMode()
            << " feature=" << node->IsFeature() << "\n";
        GenIVoz::gcstring_vector names;
        node->GetPropertyNames(names);
        for (const GenIVoz::gcstring& name : names) {
            GenIVoz::gcstring value, attribute;
            node->GetProperty(name, value, attribute);
            out << "  " << name.c_str() << " = [" << value.c_str() << "] [" << attribute.c_str() << "]\n";
        }
        GenApi::node_vector links;
        node->GetChildren(links, GenApi::ctAllChildren);
        for (GenApi::INode* child : links)
            out << "  child " << child->GetName().c_str() << "\n";
        // Reuses links: GetParents replaces the children left in it, so they are not printed again
        // as parents.
        node->GetParents(links);
        for (GenApi::INode* parent : links)
            out << "  parent " << parent->GetName().c_str() << "\n";
    }
    return out.str();
}

}  // namespace GenApiTest
