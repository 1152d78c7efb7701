// The flat interface's system, interface and error functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GenSystem.h"

#include "Vedov/SystemCall.h"

#include <cstring>

using namespace KLGenApi;

namespace {

IGenInterface* asInterface(void* handle) { return static_cast<IGenInterface*>(handle); }

}  // namespace

namespace {

// The system, built on its first use without touching the caller's last
// error: what that first use meets on its way is not what the caller's
// last call left.
CGenSystem* callersSystem()
{
    // The code has to be read before getInstance, because building the system may overwrite it,
    // and it is put back before the caller's question is answered. If the last call left
    // 0x10000004, that is still the code after a first use.
    int const code = Corvane::Vedov::getLastError();
    CGenSystem* const system = CGenSystem::getInstance();
    Corvane::Vedov::setLastError(code);
    return system;
}

}  // namespace

extern "C" {

// Calling this first is optional: the functions below reach the system through getInstance as
// well, which builds it on first use. Calling it merely chooses the moment.
void KLAPI_CALL KLAPI_initialize(void) { CGenSystem::getInstance(); }

// The system lives until the process ends.
void KLAPI_CALL KLAPI_deinitialize(void) {}

bool KLAPI_CALL KLAPI_discovery(void) { return Flat::done(CGenSystem::getInstance()->discovery()); }

unsigned int KLAPI_CALL KLAPI_getInterfaceCount(void)
{
    unsigned int const count = CGenSystem::getInstance()->getInterfaceCount();
    Flat::done(true);
    return count;
}

void* KLAPI_CALL KLAPI_getInterfaceHandle(unsigned int index)
{
    CGenSystem* const system = CGenSystem::getInstance();
    unsigned int const count = system->getInterfaceCount();
    // With two interfaces the valid indexes are 0 and 1; before anything was found the count is 0
    // and every index is refused.
    if (index >= count) {
        KLGEN_FAIL(Detail::reportError, 0x10000004,
                   "KLAPI_getInterfaceHandle: index %u is not below the %u interface(s) of the last discovery\n", index,
                   count);
        return nullptr;
    }
    void* const iface = system->getInterface(index);
    // A null interface goes back to the caller without being marked as a success.
    if (iface)
        Flat::done(true);
    return iface;
}

// This and KLAPI_getLastError go through callersSystem and skip Flat::done, since they must report
// the state the previous call left rather than their own.
unsigned int KLAPI_CALL KLAPI_getLastErrorCode(void) { return callersSystem()->getLastErrorCode(); }

unsigned int KLAPI_CALL KLAPI_getLastError(char* text, unsigned int length)
{
    // This failure is returned as a code and not recorded, so the error the caller asked about can
    // still be read with a usable buffer.
    if (!text || !length)
        return 0x10000007;
    CGenString description;
    unsigned int const code = callersSystem()->getLastError(description);
    Flat::copyText(text, length, description.c_str());
    return code;
}

bool KLAPI_CALL KLAPI_getInterfaceInfo(void* iface, SContainer* info)
{
    if (!Flat::handle(iface, "interface", __func__) || !Flat::container(info, __func__, "info"))
        return false;
    CGenInfo record;
    asInterface(iface)->getInfo(record);
    Flat::fillNameValues(info, record);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getInterfaceType(void* iface, EInterfaceType* type)
{
    // The assignment below converts by number alone, so the library's interface types and
    // EInterfaceType must keep equal values.
    if (!Flat::handle(iface, "interface", __func__) || !Flat::argument(type, "type", __func__))
        return false;
    *type = static_cast<EInterfaceType>(asInterface(iface)->getType());
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getInterfaceName(void* iface, char* name, unsigned int length)
{
    if (!Flat::handle(iface, "interface", __func__) || !Flat::argument(name, "name", __func__) ||
        !Flat::positive(length, "length", __func__))
        return false;
    // All length bytes are cleared, however short the name is, so the caller must really own the
    // length it states.
    std::memset(name, 0, length);
    Flat::copyText(name, length, asInterface(iface)->getName().c_str());
    return Flat::done(true);
}

unsigned int KLAPI_CALL KLAPI_getDeviceCount(void* iface)
{
    // 0 is returned for a rejected handle as well as for an interface without devices; only the
    // last error separates the two.
    if (!Flat::handle(iface, "interface", __func__))
        return 0;
    // An interface without devices answers 0: a count, not a failure.
    CGenVector<CGenInfo> records;
    asInterface(iface)->getDevicesInfo(records);
    Flat::done(true);
    return records.size();
}

bool KLAPI_CALL KLAPI_getDeviceInfoByIndex(void* iface, unsigned int index, SContainer* info)
{
    if (!Flat::handle(iface, "interface", __func__) || !Flat::container(info, __func__, "info"))
        return false;
    CGenVector<CGenInfo> records;
    // Here a failed query is a failure, unlike in KLAPI_getDeviceCount, because there is no record
    // to hand out.
    if (!asInterface(iface)->getDevicesInfo(records))
        return false;
    // The bound is the list just read, not the number KLAPI_getDeviceCount gave earlier. If that
    // was 3 and two devices remain, index 2 is refused.
    if (index >= records.size()) {
        KLGEN_FAIL(Detail::reportError, 0x10000004,
                   "KLAPI_getDeviceInfoByIndex: index %u is not below the interface's %u device(s)\n", index,
                   static_cast<unsigned int>(records.size()));
        return false;
    }
    Flat::fillNameValues(info, records[index]);
    return Flat::done(true);
}

}  // extern "C"
