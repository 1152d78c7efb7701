#pragma once

// GenApi: node maps from device descriptions, plain or zipped.
//
// The node map is a parsed container: no port is ever connected and no value
// is read through it beyond what the description itself holds. The callers'
// node-value engines compute every value from the node properties, so the
// model below is what they rely on.
//
// Nodes
//  - Every node element (a child of RegisterDescription, or of a Group, which
//    is transparent) becomes a node named by its Name attribute. The node list
//    is in document order. A node element without a name, two nodes of one
//    name, or a pointer element naming no node fail the load.
//  - An EnumEntry inside an Enumeration is a node of its own named
//    "EnumEntry_" + enumeration name + "_" + entry name. The enumeration gains
//    one "pEnumEntry" property per entry, so that its entries are its children.
//  - A StructReg is no node itself: each StructEntry is a node whose NodeType is
//    "StructReg" and which carries the elements of its StructReg (address,
//    length, port, endianness, ...) followed by its own; an element of its own
//    replaces the shared element of the same name.
//
// Properties: GetProperty(name, value, attribute)
//  - True when the node has an element of that name. "NodeType" answers the
//    node's element name; GetPropertyNames lists it first, then every element
//    name once, in document order.
//  - Several elements of one name give one item per element, joined by a tab,
//    in the value and in the attribute text alike: item i of the attribute
//    text is the first attribute of element i (the Index of ValueIndexed, the
//    Name of pVariable), empty for an element without attributes.
//  - Texts are trimmed and their XML entities decoded, except formula texts
//    (Formula, FormulaTo, FormulaFrom, Expression), which are handed out as
//    written: the engines decode them themselves.
//  - Numeric elements written in hexadecimal ("0x1F") are handed out in
//    decimal ("31"), since the engines scan them with decimal formats.
//    "ChunkID" and "EventID", which they scan as hexadecimal, stay as written.
//
// Links
//  - Pointer elements are those named "p" + an upper-case letter.
//    GetChildren: every node that the node's pointer elements name, once each,
//    in element order. GetParents: the nodes that name this one, in node order.
//  - IsFeature: reachable from the category "Root" through pFeature (Root
//    itself included).
//  - IsSelector / GetSelectedFeatures: the node's pSelected elements;
//    GetSelectingFeatures: the nodes whose pSelected names this one.
//
// Modes
//  - Access: AccessMode and ImposedAccessMode ("RO", "WO", "RW", "NA", "NI");
//    with both, the narrower of the two. Without either, the node that pValue
//    names decides, then a Value element gives RW, a Formula, a Category or a
//    node on a port (pPort) gives RO; any other node is RW.
//  - Caching: Cachable ("NoCache", "WriteThrough", "WriteAround"); without it
//    the node that pValue names decides, else WriteThrough.
//  - Texts: the ToolTip, Description and DisplayName elements, empty when
//    absent, except the display name, which is then the node's name.
//    Streamable: a Streamable element "Yes".
//  - Visibility: Visibility, Beginner when absent. Name space: the NameSpace
//    attribute, Custom when absent. Unknown texts give the undefined codes.
//
// Values
//  - IInteger (Integer, IntReg, MaskedIntReg, IntSwissKnife, IntConverter and
//    struct entries): GetValue answers when the value lies in the description:
//    a Value element, or an Integer's pValue chain through Integers ending in
//    one. Anything else would need a register or a formula and throws
//    AccessException; a chain that loops throws LogicalErrorException.
//  - IEnumeration::GetEntries: the entry nodes in document order.
//    IEnumEntry::GetValue: the entry's Value.
//
// A loaded map never changes, so any number of threads may read it at once.
//
// Failures throw GenIVoz exceptions (GCBase/GCException.h): RuntimeException
// for a file that cannot be read, text that is not well-formed XML, or an
// archive without a description; LogicalErrorException for a description
// that contradicts itself; AccessException for a reference without a map.

#include "GCBase/GCBase.h"
#include "GenApi/Interfaces.h"
#include "GenApi/NodeMapRef.h"
#include "GenApi/Pointer.h"
#include "GenApi/Types.h"
