// A Camera Link camera that says anything on its serial line: the device
// module reads the camera's identity, its description's id and the
// description itself from the line, and the transport's adapter turns them
// into the device's record and a description file, which is loaded into a
// node map. The fuzz input is what the camera sends, read by read.
#include "clkit/CLProtocolAdapter.h"
#include "clkit/ModuleLoader.h"

#include "CLProtocol/CLPort.h"
#include "CLProtocol/DeviceModule.h"
#include "GCBase/GCException.h"
#include "GenApi/GenApi.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
int clpInitLib(CLProtocol::CLP_LOGGER, int);
int clpCloseLib();
int clpGetShortDeviceIDTemplates(char*, std::uint32_t*);
int clpProbeDevice(CLProtocol::ISerialAdapter*, char const*, char*, std::uint32_t*, std::uint32_t*, std::uint32_t);
int clpGetXMLIDs(CLProtocol::ISerialAdapter*, std::uint32_t, char*, std::uint32_t*, std::uint32_t);
int clpGetXMLDescription(CLProtocol::ISerialAdapter*, std::uint32_t, char const*, char*, std::uint32_t*, std::uint32_t);
int clpReadRegister(CLProtocol::ISerialAdapter*, std::uint32_t, std::int64_t, char*, std::int64_t, std::uint32_t);
int clpWriteRegister(CLProtocol::ISerialAdapter*, std::uint32_t, std::int64_t, char const*, std::int64_t,
                     std::uint32_t);
int clpContinueWriteRegister(CLProtocol::ISerialAdapter*, std::uint32_t, int, std::uint32_t);
int clpGetErrorText(int, char*, std::uint32_t*);
int clpDisconnect(CLProtocol::ISerialAdapter*);
int clpGetCLProtocolVersion(std::uint32_t*, std::uint32_t*);
int clpGetParam(CLProtocol::ISerialAdapter*, std::uint32_t, std::uint32_t, char*, std::uint32_t, std::uint32_t);
int clpSetParam(CLProtocol::ISerialAdapter*, std::uint32_t, std::uint32_t, char const*, std::uint32_t, std::uint32_t);
int clpIsParamSupported(CLProtocol::ISerialAdapter*, std::uint32_t);
}

namespace {

// The camera's side of the line: every read takes the next bytes of the input.
class CFuzzPort : public CLProtocol::ISerialAdapter {
public:
    void reset(std::uint8_t const* data, std::size_t size)
    {
        m_data = data;
        m_size = size;
    }
    int clSerialRead(char* buffer, unsigned int* size, unsigned int) override
    {
        std::size_t const n = *size < m_size ? *size : m_size;
        std::memcpy(buffer, m_data, n);
        m_data += n;
        m_size -= n;
        *size = static_cast<unsigned int>(n);
        return n == 0 ? CLProtocol::CL_ERR_TIMEOUT : 0;
    }
    int clSerialWrite(char const*, unsigned int*, unsigned int) override { return 0; }
    int clGetSupportedBaudRates(unsigned int* rates) override
    {
        *rates = 0xFF;
        return 0;
    }
    int clSetBaudRate(unsigned int) override { return 0; }
    long AddRef() override { return 1; }
    long Release() override { return 1; }

private:
    std::uint8_t const* m_data = nullptr;
    std::size_t m_size = 0;
};

CFuzzPort g_port;

struct SFunction {
    char const* name;
    void* address;
};

SFunction const kFunctions[] = {
    {"clpInitLib", reinterpret_cast<void*>(&clpInitLib)},
    {"clpCloseLib", reinterpret_cast<void*>(&clpCloseLib)},
    {"clpGetShortDeviceIDTemplates", reinterpret_cast<void*>(&clpGetShortDeviceIDTemplates)},
    {"clpProbeDevice", reinterpret_cast<void*>(&clpProbeDevice)},
    {"clpGetXMLIDs", reinterpret_cast<void*>(&clpGetXMLIDs)},
    {"clpGetXMLDescription", reinterpret_cast<void*>(&clpGetXMLDescription)},
    {"clpReadRegister", reinterpret_cast<void*>(&clpReadRegister)},
    {"clpWriteRegister", reinterpret_cast<void*>(&clpWriteRegister)},
    {"clpContinueWriteRegister", reinterpret_cast<void*>(&clpContinueWriteRegister)},
    {"clpGetErrorText", reinterpret_cast<void*>(&clpGetErrorText)},
    {"clpDisconnect", reinterpret_cast<void*>(&clpDisconnect)},
    {"clpGetCLProtocolVersion", reinterpret_cast<void*>(&clpGetCLProtocolVersion)},
    {"clpGetParam", reinterpret_cast<void*>(&clpGetParam)},
    {"clpSetParam", reinterpret_cast<void*>(&clpSetParam)},
    {"clpIsParamSupported", reinterpret_cast<void*>(&clpIsParamSupported)},
};

}  // namespace

// The machine's one port and the module, both in this program.
namespace CLProtocol {
ISerialAdapter* CCLPort::GetPort(GenIVoz::gcstring const&) { return &g_port; }
}  // namespace CLProtocol

namespace Corvane {
namespace VQGenTL {
namespace Detail {
void* loadModule(char const*) { return &g_port; }
void* moduleFunction(void*, char const* name)
{
    for (SFunction const& f : kFunctions)
        if (std::strcmp(f.name, name) == 0)
            return f.address;
    return nullptr;
}
void freeModule(void*) {}
}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace Corvane::VQGenTL;
    g_port.reset(data, size);
    CCLProtocolAdapter adapter;
    if (!adapter.initCLProtocol("fuzz#port", "fuzz"))
        return 0;
    CTLInfo info;
    if (adapter.discoveryDevice(info)) {
        for (char const* key : {"Vendor", "Model", "Version", "Manufacture Info", "Serial Number"}) {
            std::string value;
            // Each block is 64 bytes, its text ended by a zero unless it fills them.
            if (!info.getMetaValue(key, value) || value.size() > 64)
                __builtin_trap();
        }
    }
    SXmlFileInfo file{};
    if (adapter.getXMLDescription(file)) {
        static std::string const path = "/tmp/lensmark-cl-fuzz-" + std::to_string(getpid()) + ".xml";
        if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(file.data, 1, file.size, out);
            std::fclose(out);
            try {
                GenApi::CNodeMapRef map("Device");
                map._LoadXMLFromFile(path.c_str());
                GenApi::node_vector nodes;
                map._GetNodes(nodes);
            } catch (GenIVoz::GenericException const&) {
            }
        }
        delete[] file.data;
    }
    return 0;
}
