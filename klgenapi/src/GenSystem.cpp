/*
 * Runs the library's single system object, which opens the log, registers the transport factories
 * and starts each transport type's system. Discovery asks every type for its records, builds a
 * transport interface through the matching factory and wraps it in a CGenInterface. The wrappers
 * live in one file-wide list that the lookups read and that discovery and destruction empty.
 * Pointers handed out by the lookups therefore last only until the next discovery.
 */
#include "klgenapi/GenSystem.h"

#include "klgenapi/GenError.h"
#include "klgenapi/GenHost.h"
#include "klgenapi/GenInterface.h"
#include "klgenapi/GigEFactories.h"
#include "GenTL/TLInterfaces.h"

#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

namespace KLGenApi {

using namespace Detail;
using Corvane::Component::ClassID;
using Corvane::Component::IClient;
using Corvane::Component::IFactoryUnknown;
using Corvane::Component::TComPtr;
using Corvane::Component::Detail::CComponentHelper;
using Corvane::VQGenTL::CTLInfo;
using Corvane::VQGenTL::ITLInterface;
using Corvane::VQGenTL::ITLSystem;

namespace {

// Owns its elements: deleteInterfaces() is what frees them, so a pointer must not be deleted by
// whoever got it from getInterface().
std::vector<IGenInterface*> gs_vecInterface;

void deleteInterfaces()
{
    for (IGenInterface* iface : gs_vecInterface)
        delete iface;
    gs_vecInterface.clear();
}

// Starts or stops the transport layer's system object of each type.
void forEachTransportSystem(bool start)
{
    // The three types are the ones transportClassId() names. A type whose factory is absent, or is
    // not an ITLSystem factory, is passed over without an error.
    for (unsigned int type = 0; type < 3; ++type) {
        IClient* client = nullptr;
        IFactoryUnknown* factory = CComponentHelper::getComponentFactory(
            "VQGenTL::System", ClassID(transportClassId(type)), Corvane::Vedov::CString(), client);
        ITLSystem::IFactory* systemFactory = dynamic_cast<ITLSystem::IFactory*>(factory);
        if (!systemFactory)
            continue;
        ITLSystem* created = systemFactory->create();
        if (!created)
            continue;
        TComPtr<ITLSystem> system(created, client);
        if (start)
            system->initSystem();
        else
            system->unInitSystem();
    }
}

}  // namespace

// Outside the unnamed namespace, so that its log lines name it
// "KLGenApi::findInterface" (getNetInfo, in the system's own file, likewise).
static unsigned short findInterface(unsigned int type, std::vector<CTLInfo>& records)
{
    // Type 0 alone fills the records. The other types log a warning and leave the list empty, so
    // discovery() builds nothing for them.
    if (type == 0)
        getNetInfo(records);
    else
        KLGEN_LOG(reportWarn, "Interface type(%s) not support yet...\n", transportClassId(type));
    return static_cast<unsigned short>(records.size());
}

char const* transportClassId(unsigned int type)
{
    // The returned names serve as class ids for both the system and the interface factories, so
    // they must match the names under which the components are registered.
    switch (type) {
    case 0: return "Gevkit";
    case 1: return "U3vkit";
    case 2: return "Clkit";
    default: return "Local";
    }
}

std::string userDataFolder() { return Corvane::Vedov::sdkDataFolder(); }

bool writeLogLine(char const* line) { return Corvane::Vedov::writeSdkLog(line); }

CGenSystem* CGenSystem::getInstance()
{
    // Constructed on the first call, so logging and the transport systems start then and not at
    // program load. The language makes this happen once even with several threads calling.
    static CGenSystem instance;
    return &instance;
}

CGenSystem::CGenSystem()
{
    // The order matters: the log is open before the first message, and the factories are
    // registered before forEachTransportSystem() looks them up.
    Corvane::Vedov::setPrintLogLevel(4);
    Corvane::Vedov::openSdkLog(userDataFolder(), kLogPolicy);

    Corvane::Vedov::CTime const now = Corvane::Vedov::CTime::getCurrentTime();
    char launched[32];
    std::snprintf(launched, sizeof launched, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    KLGEN_LOG(reportInfo, "welcome, launch time:%s\n", launched);

    Corvane::VQGenTL::registerGevkitFactories();
    forEachTransportSystem(true);
}

CGenSystem::~CGenSystem()
{
    // Reverse of the start: the interfaces go while their transport systems still run, and the log
    // closes last so that the earlier steps can still write to it.
    deleteInterfaces();
    forEachTransportSystem(false);
    Corvane::Vedov::closeSdkLogFile();
}

bool CGenSystem::discovery()
{
    // The old list is dropped first, so every interface pointer obtained earlier dangles from here
    // on, even if the same interface is found again.
    deleteInterfaces();
    bool found = false;
    for (unsigned int type = 0; type < 3; ++type) {
        std::vector<CTLInfo> records;
        // Set as soon as a type reports a record. The result can therefore be true although no
        // interface could be created from it.
        if (findInterface(type, records) > 0)
            found = true;
        for (CTLInfo const& record : records) {
            IClient* client = nullptr;
            IFactoryUnknown* factory = CComponentHelper::getComponentFactory(
                "VQGenTL::Interface", ClassID(transportClassId(type)), Corvane::Vedov::CString(), client);
            ITLInterface::IFactory* cardFactory = dynamic_cast<ITLInterface::IFactory*>(factory);
            ITLInterface* created = cardFactory ? cardFactory->create(record) : nullptr;
            if (!created)
                continue;
            TComPtr<ITLInterface> tl(created, client);
            CGenInfo info;
            std::string name, value;
            // Metadata is numbered from 0 without gaps as far as this loop is concerned: the first
            // index that getMeta() refuses ends it.
            for (unsigned short i = 0; record.getMeta(i, name, value); ++i)
                info.addMeta(name.c_str(), value.c_str());
            CGenInterface* iface = new (std::nothrow) CGenInterface(type, info, tl);
            if (!iface)
                continue;
            // Listed before its own discovery runs, whose result is not consulted, so an interface
            // that finds nothing stays in the list.
            gs_vecInterface.push_back(iface);
            iface->discovery();
        }
    }
    return found;
}

unsigned int CGenSystem::getInterfaceCount() const { return static_cast<unsigned int>(gs_vecInterface.size()); }

IGenInterface* CGenSystem::getInterface(unsigned int index) const
{
    // Valid indexes run from 0 to size - 1. With two interfaces, index 2 is refused, and with an
    // empty list every index is.
    if (index >= gs_vecInterface.size()) {
        KLGEN_FAIL(reportError, 1, "aIndex(%u) > %u.\n", index, static_cast<unsigned int>(gs_vecInterface.size()));
        return nullptr;
    }
    return gs_vecInterface[index];
}

IGenInterface* CGenSystem::getInterface(const CGenString& name) const
{
    if (gs_vecInterface.empty()) {
        KLGEN_FAIL(reportError, 1, "gs_vecInterface.size() is zero.\n");
        return nullptr;
    }
    // The first interface with an equal name wins. No match gives null without a reported failure,
    // unlike the empty list above.
    for (IGenInterface* iface : gs_vecInterface) {
        if (iface->getName() == name)
            return iface;
    }
    return nullptr;
}

unsigned int CGenSystem::getLastErrorCode() { return static_cast<unsigned int>(Corvane::Vedov::getLastError()); }

CGenString CGenSystem::getLastErrorDesc()
{
    char const* text = Corvane::Vedov::getErrMsg(Corvane::Vedov::getLastError());
    return CGenString(text);
}

unsigned int CGenSystem::getLastError(CGenString& desc)
{
    // The code is read once and used for both results, so the text belongs to the code that is
    // returned.
    int const code = Corvane::Vedov::getLastError();
    desc = Corvane::Vedov::getErrMsg(code);
    return static_cast<unsigned int>(code);
}

CGenString CGenSystem::getVersion() const { return CGenString("1.0.0 "); }

}  // namespace KLGenApi
