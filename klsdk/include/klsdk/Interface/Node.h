#pragma once

// Value objects that read and write one feature of a camera by name. A node
// is one pointer wide and programs hold it by value, so its layout crosses
// the library boundary. Copies share the feature's binding; a node that
// could not be bound is invalid and every value operation answers false.

#include "klsdk/Interface/Camera.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

class KLSDK_API CNodeBase {
public:
    typedef std::int64_t int64;

    ~CNodeBase();

    bool isValid() const;
    bool isAvailable() const;
    bool isReadable() const;
    bool isWriteable() const;
    bool isStreamable() const;

protected:
    CNodeBase(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CNodeBase(CNodeBase const& other);
    CNodeBase& operator=(CNodeBase const& other);

    struct KLSDK_LOCAL Impl;
    Impl* m_impl;
};

class KLSDK_API CIntNode : public CNodeBase {
public:
    CIntNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CIntNode(CIntNode const& other);
    CIntNode& operator=(CIntNode const& other);
    ~CIntNode();

    bool getValue(int64& value) const;
    bool setValue(int64 value);
    bool getMinVal(int64& minimum) const;
    bool getMaxVal(int64& maximum) const;
};

class KLSDK_API CDoubleNode : public CNodeBase {
public:
    CDoubleNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CDoubleNode(CDoubleNode const& other);
    CDoubleNode& operator=(CDoubleNode const& other);
    ~CDoubleNode();

    bool getValue(double& value) const;
    bool setValue(double value);
    bool getMinVal(double& minimum) const;
    bool getMaxVal(double& maximum) const;
};

class KLSDK_API CEnumNode : public CNodeBase {
public:
    CEnumNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CEnumNode(CEnumNode const& other);
    CEnumNode& operator=(CEnumNode const& other);
    ~CEnumNode();

    // True when symbol is not empty afterwards: a value that no entry
    // carries leaves the caller's text as it was.
    bool getValueSymbol(Vedov::CString& symbol) const;
    bool setValueBySymbol(Vedov::CString const& symbol);
    Vedov::TVector<Vedov::CString> getEnumSymbolList();
};

class KLSDK_API CBoolNode : public CNodeBase {
public:
    CBoolNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CBoolNode(CBoolNode const& other);
    CBoolNode& operator=(CBoolNode const& other);
    ~CBoolNode();

    bool getValue(bool& value) const;
    bool setValue(bool value);
};

class KLSDK_API CCmdNode : public CNodeBase {
public:
    CCmdNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CCmdNode(CCmdNode const& other);
    CCmdNode& operator=(CCmdNode const& other);
    ~CCmdNode();

    bool execute();
};

class KLSDK_API CStringNode : public CNodeBase {
public:
    CStringNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CStringNode(CStringNode const& other);
    CStringNode& operator=(CStringNode const& other);
    ~CStringNode();

    bool getValue(Vedov::CString& value);
    bool setValue(Vedov::CString const& value);
};

}  // namespace GenIVoz
}  // namespace Corvane
