#pragma once

/// @file
/// Value objects that read and write one feature of a camera by name.

#include "klsdk/Interface/Camera.h"
#include "klsdk/KLSDKConfig.h"

#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"
#include "Vedov/Vector.h"

#include <cstdint>

namespace Corvane {
namespace GenIVoz {

/// One feature of a camera's description, bound by its name: the base of
/// the typed nodes. A node is one pointer wide and programs hold it by
/// value, so its layout crosses the library boundary. Copies share the
/// binding; a node that could not be bound (no such feature, another type,
/// an empty or gone camera) is invalid, and every value operation on it
/// returns false with the last error 0x10000007. A value operation fails
/// likewise, with its own code and text, when the camera is gone, not
/// connected, or refuses the value.
class KLSDK_API CNodeBase {
public:
    /// The integer type of integer features.
    typedef std::int64_t int64;

    /// Drops this holder of the binding.
    ~CNodeBase();

    /// True when the camera has the feature with this node's type.
    bool isValid() const;
    /// True when the feature can be reached now (its availability in the description).
    bool isAvailable() const;
    /// True when the feature can be read now.
    bool isReadable() const;
    /// True when the feature can be written now.
    bool isWriteable() const;
    /// True when the feature belongs to the camera's streamable settings.
    bool isStreamable() const;

protected:
    /// Binds the feature name of camera.
    CNodeBase(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    /// Shares other's binding.
    CNodeBase(CNodeBase const& other);
    /// Shares other's binding.
    CNodeBase& operator=(CNodeBase const& other);

    /// The binding, inside the library.
    struct KLSDK_LOCAL Impl;
    /// The binding this node holds.
    Impl* m_impl;
};

/// An integer feature ("Width", "OffsetX", …).
class KLSDK_API CIntNode : public CNodeBase {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// Binds the feature name of camera; copies share the binding.
    CIntNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CIntNode(CIntNode const& other);
    CIntNode& operator=(CIntNode const& other);
    ~CIntNode();
    ///@}

    /// Reads the value into value.
    bool getValue(int64& value) const;
    /// Writes value; a value outside [getMinVal, getMaxVal] is refused
    /// (0x10000004) before anything reaches the camera.
    bool setValue(int64 value);
    /// The smallest value: the description's minimum, or what the
    /// register's length and sign can hold.
    bool getMinVal(int64& minimum) const;
    /// The largest value, likewise.
    bool getMaxVal(int64& maximum) const;
};

/// A floating-point feature ("ExposureTime", "Gain", …).
class KLSDK_API CDoubleNode : public CNodeBase {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// Binds the feature name of camera; copies share the binding.
    CDoubleNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CDoubleNode(CDoubleNode const& other);
    CDoubleNode& operator=(CDoubleNode const& other);
    ~CDoubleNode();
    ///@}

    /// Reads the value into value.
    bool getValue(double& value) const;
    /// Writes value; a value outside [getMinVal, getMaxVal] is refused
    /// (0x10000004) before anything reaches the camera.
    bool setValue(double value);
    /// The smallest value: the description's minimum, or, for a register
    /// without one, what the register holds, converted for a feature that
    /// converts it.
    bool getMinVal(double& minimum) const;
    /// The largest value, likewise.
    bool getMaxVal(double& maximum) const;
};

/// An enumeration feature ("PixelFormat", "TriggerMode", …), read and
/// written by its entries' symbols.
class KLSDK_API CEnumNode : public CNodeBase {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// Binds the feature name of camera; copies share the binding.
    CEnumNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CEnumNode(CEnumNode const& other);
    CEnumNode& operator=(CEnumNode const& other);
    ~CEnumNode();
    ///@}

    /// The symbol of the current entry. True when symbol is not empty
    /// afterwards: a value that no entry carries leaves the caller's text
    /// as it was.
    bool getValueSymbol(Vedov::CString& symbol) const;
    /// Selects the entry named symbol; false for a symbol no entry has.
    bool setValueBySymbol(Vedov::CString const& symbol);
    /// The symbols of the entries, in the description's order; empty for an invalid node.
    Vedov::TVector<Vedov::CString> getEnumSymbolList();
};

/// A boolean feature ("ReverseX", …).
class KLSDK_API CBoolNode : public CNodeBase {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// Binds the feature name of camera; copies share the binding.
    CBoolNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CBoolNode(CBoolNode const& other);
    CBoolNode& operator=(CBoolNode const& other);
    ~CBoolNode();
    ///@}

    /// Reads the value into value.
    bool getValue(bool& value) const;
    /// Writes value.
    bool setValue(bool value);
};

/// A command feature ("AcquisitionStart", "UserSetLoad", …).
class KLSDK_API CCmdNode : public CNodeBase {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// Binds the feature name of camera; copies share the binding.
    CCmdNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CCmdNode(CCmdNode const& other);
    CCmdNode& operator=(CCmdNode const& other);
    ~CCmdNode();
    ///@}

    /// Has the camera run the command.
    bool execute();
};

/// A text feature ("DeviceUserID", …).
class KLSDK_API CStringNode : public CNodeBase {
public:
    /// @name Construction, copying and destruction
    ///@{

    /// Binds the feature name of camera; copies share the binding.
    CStringNode(Memory::TSharedPtr<ICamera> const& camera, char const* name);
    CStringNode(CStringNode const& other);
    CStringNode& operator=(CStringNode const& other);
    ~CStringNode();
    ///@}

    /// Reads the text into value.
    bool getValue(Vedov::CString& value);
    /// Writes value; false when it is longer than the feature holds.
    bool setValue(Vedov::CString const& value);
};

}  // namespace GenIVoz
}  // namespace Corvane
