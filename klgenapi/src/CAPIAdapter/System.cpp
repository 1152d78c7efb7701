// The flat interface's system, interface and error functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GenSystem.h"

#include <cstring>

using namespace KLGenApi;

namespace {

IGenInterface* asInterface(void* handle) { return static_cast<IGenInterface*>(handle); }

}  // namespace

extern "C" {

void KLAPI_CALL KLAPI_initialize(void) { CGenSystem::getInstance(); }

// The system lives until the process ends.
void KLAPI_CALL KLAPI_deinitialize(void) {}

bool KLAPI_CALL KLAPI_discovery(void) { return Flat::done(CGenSystem::getInstance()->discovery()); }

unsigned int KLAPI_CALL KLAPI_getInterfaceCount(void) { return CGenSystem::getInstance()->getInterfaceCount(); }

void* KLAPI_CALL KLAPI_getInterfaceHandle(unsigned int index) { return CGenSystem::getInstance()->getInterface(index); }

unsigned int KLAPI_CALL KLAPI_getLastErrorCode(void) { return CGenSystem::getInstance()->getLastErrorCode(); }

unsigned int KLAPI_CALL KLAPI_getLastError(char* text, unsigned int length)
{
    if (!text || !length)
        return 0x10000007;
    CGenString description;
    unsigned int const code = CGenSystem::getInstance()->getLastError(description);
    Flat::copyText(text, length, description.c_str());
    return code;
}

bool KLAPI_CALL KLAPI_getInterfaceInfo(void* iface, SContainer* info)
{
    if (!iface || !info) {
        KLGEN_LOG(Detail::reportError, "invalid INTERFACE_HANDLE or pInfo == NULL\n");
        return false;
    }
    if (!Flat::isValidContainer(info)) {
        Flat::reportInvalidContainer("KLAPI_getInterfaceInfo", info);
        return false;
    }
    CGenInfo record;
    asInterface(iface)->getInfo(record);
    Flat::fillNameValues(info, record);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getInterfaceType(void* iface, EInterfaceType* type)
{
    if (!iface || !type) {
        KLGEN_LOG(Detail::reportError, "invalid INTERFACE_HANDLE\n");
        return false;
    }
    *type = static_cast<EInterfaceType>(asInterface(iface)->getType());
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getInterfaceName(void* iface, char* name, unsigned int length)
{
    if (!iface || !name || !length) {
        KLGEN_LOG(Detail::reportError, "invalid INTERFACE_HANDLE\n");
        return false;
    }
    std::memset(name, 0, length);
    Flat::copyText(name, length, asInterface(iface)->getName().c_str());
    return Flat::done(true);
}

unsigned int KLAPI_CALL KLAPI_getDeviceCount(void* iface)
{
    if (!iface) {
        KLGEN_LOG(Detail::reportError, "invalid INTERFACE_HANDLE\n");
        return 0;
    }
    CGenVector<CGenInfo> records;
    if (!asInterface(iface)->getDevicesInfo(records))
        return 0;
    return records.size();
}

bool KLAPI_CALL KLAPI_getDeviceInfoByIndex(void* iface, unsigned int index, SContainer* info)
{
    if (!iface || !info) {
        KLGEN_LOG(Detail::reportError, "invalid INTERFACE_HANDLE or pInfo == NULL\n");
        return false;
    }
    if (!Flat::isValidContainer(info)) {
        Flat::reportInvalidContainer("KLAPI_getDeviceInfoByIndex", info);
        return false;
    }
    CGenVector<CGenInfo> records;
    if (!asInterface(iface)->getDevicesInfo(records) || index >= records.size())
        return false;
    Flat::fillNameValues(info, records[index]);
    return Flat::done(true);
}

}  // extern "C"
