#pragma once

// The node interfaces. The node map owns every node; callers hold plain
// pointers that stay valid as long as the map.

#include "GenApi/GenApiDll.h"
#include "GenApi/Types.h"

#include <cstdint>

namespace GenApi {

struct INodeMap;

struct GENAPI_API IBase {
    virtual EAccessMode GetAccessMode() const = 0;

protected:
    virtual ~IBase();
};

struct GENAPI_API INode : virtual IBase {
    // The model has one name per node; the flag is accepted and changes nothing.
    virtual gcstring GetName(bool FullQualified = false) const = 0;
    virtual ENameSpace GetNameSpace() const = 0;
    virtual EVisibility GetVisibility() const = 0;
    virtual ECachingMode GetCachingMode() const = 0;
    virtual gcstring GetToolTip() const = 0;
    virtual gcstring GetDescription() const = 0;
    virtual gcstring GetDisplayName() const = 0;
    virtual bool IsStreamable() const = 0;
    virtual bool IsFeature() const = 0;
    virtual void GetChildren(node_vector& Children, ELinkType LinkType = ctAllChildren) const = 0;
    virtual void GetParents(node_vector& Parents) const = 0;
    virtual void GetPropertyNames(gcstring_vector& PropertyNames) const = 0;
    virtual bool GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const = 0;
    virtual INodeMap* GetNodeMap() const = 0;

protected:
    ~INode() override;
};

struct GENAPI_API IValue : virtual IBase {
    virtual INode* GetNode() = 0;

protected:
    ~IValue() override;
};

struct GENAPI_API ISelector : virtual IBase {
    virtual bool IsSelector() const = 0;
    virtual void GetSelectedFeatures(value_vector& Features) const = 0;
    virtual void GetSelectingFeatures(value_vector& Features) const = 0;

protected:
    ~ISelector() override;
};

struct GENAPI_API IInteger : virtual IValue {
    // Both flags are accepted for the callers' sake: nothing is cached and
    // there is no range to verify against without a port.
    virtual std::int64_t GetValue(bool Verify = false, bool IgnoreCache = false) = 0;

protected:
    ~IInteger() override;
};

struct GENAPI_API IEnumeration : virtual IValue {
    virtual void GetEntries(node_vector& Entries) = 0;

protected:
    ~IEnumeration() override;
};

struct GENAPI_API IEnumEntry : virtual IValue {
    virtual std::int64_t GetValue() = 0;

protected:
    ~IEnumEntry() override;
};

struct GENAPI_API INodeMap {
    virtual void GetNodes(node_vector& Nodes) const = 0;
    virtual INode* GetNode(const gcstring& Name) const = 0;
    virtual gcstring GetDeviceName() const = 0;

protected:
    virtual ~INodeMap();
};

}  // namespace GenApi
