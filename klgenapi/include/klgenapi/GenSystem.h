#pragma once

// The entry object of the library: starts the library (log, transport
// layer), finds the network interfaces through which cameras are reached
// and reports the calling thread's last error.

#include "klgenapi/GenInterfaces.h"

namespace KLGenApi {

class KLGENAPI_API CGenSystem {
public:
    static CGenSystem* getInstance();

    bool discovery();
    unsigned int getInterfaceCount() const;
    IGenInterface* getInterface(unsigned int index) const;
    IGenInterface* getInterface(const CGenString& name) const;
    unsigned int getLastErrorCode();
    CGenString getLastErrorDesc();
    unsigned int getLastError(CGenString& desc);
    CGenString getVersion() const;

private:
    CGenSystem();
    ~CGenSystem();
    CGenSystem(const CGenSystem&) = delete;
    CGenSystem& operator=(const CGenSystem&) = delete;
};

// The transport-layer class id of an interface type: "Gevkit", "U3vkit",
// "Clkit", or "Local" for any other type.
char const* transportClassId(unsigned int type);

// The folder of the library's log and temporary files, with a trailing
// separator: on Windows the user's profile folder and a subfolder named
// after the running program, elsewhere the system's temporary folder and a
// subfolder named after the program and the user's id (nothing goes into
// the caller's home); made when missing; the system's temporary folder
// itself when that folder cannot be made.
std::string userDataFolder();

// The log file's writer, given each printed line; false when nothing was
// written. Public for the log-size tests.
bool writeLogLine(char const* line);

}  // namespace KLGenApi
