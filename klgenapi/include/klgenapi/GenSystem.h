#pragma once

/// @file
/// The entry object of the library: starts the library (log, transport
/// layer), finds the network interfaces through which cameras are reached
/// and reports the calling thread's last error.

#include "klgenapi/GenInterfaces.h"

namespace KLGenApi {

/// The library's one system object: the network interfaces cameras are
/// reached through, and the calling thread's last error. A failing call of
/// any KLGenApi class returns false (or null) and leaves a code and its text
/// for the calling thread.
class KLGENAPI_API CGenSystem {
public:
    /// The system object; the first call starts the library (log, transport).
    static CGenSystem* getInstance();

    /// Lists the host's network interfaces anew; false when none could be
    /// listed ("Not Find Net Interface.").
    bool discovery();
    /// The number of interfaces the last discovery listed.
    unsigned int getInterfaceCount() const;
    /// The interface at index; null when index is not below getInterfaceCount().
    IGenInterface* getInterface(unsigned int index) const;
    /// The interface of that name; null when there is none.
    IGenInterface* getInterface(const CGenString& name) const;
    /// The calling thread's last error code.
    unsigned int getLastErrorCode();
    /// The text of that code.
    CGenString getLastErrorDesc();
    /// The calling thread's last error code, its text in desc.
    unsigned int getLastError(CGenString& desc);
    /// The library's version text.
    CGenString getVersion() const;

private:
    CGenSystem();
    ~CGenSystem();
    CGenSystem(const CGenSystem&) = delete;
    CGenSystem& operator=(const CGenSystem&) = delete;
};

}  // namespace KLGenApi
