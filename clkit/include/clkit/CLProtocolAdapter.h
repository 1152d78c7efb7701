#pragma once

// One camera maker's CLProtocol device module bound to one Camera Link
// serial port: probing the port, the camera's identity, its description
// file and its registers.

#include "CLProtocol/DeviceModule.h"
#include "GenTL/TLInfo.h"

#include "Vedov/Mutex.h"

#include <cstdint>
#include <string>

namespace Corvane {
namespace VQGenTL {

// A downloaded description file. The receiver owns data (array delete).
struct SXmlFileInfo {
    unsigned char* data;
    std::uint32_t size;
    std::string name;
};

class CCLProtocolAdapter {
public:
    CCLProtocolAdapter();
    ~CCLProtocolAdapter();
    CCLProtocolAdapter(CCLProtocolAdapter const&) = delete;
    CCLProtocolAdapter& operator=(CCLProtocolAdapter const&) = delete;

    // Opens the port and binds the module's fifteen functions.
    bool initCLProtocol(std::string const& portId, std::string const& moduleFileName);
    bool deinitCLProtocol();

    // Finds the camera and keeps its cookie. With useGivenId the caller's
    // id is the template; otherwise deviceId receives the probed id.
    bool probeDevice(std::string& deviceId, bool useGivenId);
    bool connectDevice(std::string const& deviceId);
    // Probes and appends the camera's identity to info.
    bool discoveryDevice(CTLInfo& info);
    // The fastest rate both ends support; savedRate receives the old one.
    bool setMaxBaudrate(std::uint32_t& savedRate);
    bool getXMLDescription(SXmlFileInfo& file);

    // The module's result, or -1 when the function is not bound.
    int readRegister(std::uint64_t address, void* buffer, std::uint32_t size);
    int writeRegister(std::uint64_t address, void const* buffer, std::uint32_t size);
    void setTimeout(std::uint32_t milliseconds);

private:
    struct SFunctions {
        CLProtocol::clpInitLib_t clpInitLib;
        CLProtocol::clpCloseLib_t clpCloseLib;
        CLProtocol::clpGetShortDeviceIDTemplates_t clpGetShortDeviceIDTemplates;
        CLProtocol::clpProbeDevice_t clpProbeDevice;
        CLProtocol::clpGetXMLIDs_t clpGetXMLIDs;
        CLProtocol::clpGetXMLDescription_t clpGetXMLDescription;
        CLProtocol::clpReadRegister_t clpReadRegister;
        CLProtocol::clpWriteRegister_t clpWriteRegister;
        CLProtocol::clpContinueWriteRegister_t clpContinueWriteRegister;
        CLProtocol::clpGetErrorText_t clpGetErrorText;
        CLProtocol::clpDisconnect_t clpDisconnect;
        CLProtocol::clpGetCLProtocolVersion_t clpGetCLProtocolVersion;
        CLProtocol::clpGetParam_t clpGetParam;
        CLProtocol::clpSetParam_t clpSetParam;
        CLProtocol::clpIsParamSupported_t clpIsParamSupported;
    };

    template <class F>
    void bind(F& slot, char const* name);

    SFunctions m_functions;
    void* m_module;
    CLProtocol::ISerialAdapter* m_port;
    // Every module call on the line goes under it, so that the heartbeat
    // never talks across a probe or a download.
    Vedov::CMutex m_lock;
    std::uint32_t m_timeout;
    std::uint32_t m_cookie;
};

}  // namespace VQGenTL
}  // namespace Corvane
