#pragma once

// The enumerations and lists of GenApi. The numbers are part of the
// interface: callers pass them on unchanged as their own codes.

#include "GCBase/GCString.h"

#include <vector>

namespace GenApi {

using GenIVoz::gcstring;
using GenIVoz::gcstring_vector;

enum EAccessMode {
    NI = 0,  // not implemented
    NA = 1,  // not available
    WO = 2,
    RO = 3,
    RW = 4,
    _UndefinedAccesMode = 5,
};

enum ECachingMode {
    NoCache = 0,
    WriteThrough = 1,
    WriteAround = 2,
    _UndefinedCachingMode = 3,
};

enum ENameSpace {
    Custom = 0,
    Standard = 1,
    _UndefinedNameSpace = 2,
};

enum EVisibility {
    Beginner = 0,
    Expert = 1,
    Guru = 2,
    Invisible = 3,
    _UndefinedVisibility = 99,
};

enum ERepresentation {
    Linear = 0,
    Logarithmic = 1,
    Boolean = 2,
    PureNumber = 3,
    HexNumber = 4,
    IPV4Address = 5,
    MACAddress = 6,
    _UndefinedRepresentation = 7,
};

// The node model knows one kind of child link: every node that one of the
// node's pointer elements names. Callers ask for it as link type 3.
enum ELinkType {
    ctAllChildren = 3,
};

struct INode;
struct IValue;

class node_vector : public std::vector<INode*> {
public:
    using std::vector<INode*>::vector;
};

class value_vector : public std::vector<IValue*> {
public:
    using std::vector<IValue*>::vector;
};

typedef node_vector NodeList_t;
typedef value_vector FeatureList_t;

}  // namespace GenApi
