#pragma once

// Inside the library: the implementation of the SDK's camera object and the
// table that gives each camera at most one open transport stream per channel.

#include "klsdk/InternalCamera.h"
#include "klsdk/TLDeviceWrap.h"

#include "gigecore/Retirement.h"

#include "GenTL/TLInterfaces.h"
#include "Memory/ScopedPtr.h"
#include "Memory/SharedPtr.h"
#include "Vedov/CString.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace GenApi {
class CNodeMapRef;
}

namespace Corvane {
namespace GenIVoz {

class CGenProtocol;

class CInternalCamera::Impl {
public:
    Impl(unsigned int type, Component::TComPtr<VQGenTL::ITLInterface> const& tlInterface,
         Memory::TWeakPtr<CTLDeviceWrap> const& device, char const* userDefinedName);
    ~Impl();
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    bool connect(ECameraAccessPermission permission);
    bool disConnect();
    bool isConnected();
    bool setHeartbeatIntervel(unsigned short value);
    bool getHeartbeatIntervel(unsigned short& value);
    bool setAnswerTimeout(unsigned short value);
    bool getAnswerTimeout(unsigned short& value);
    bool getDefXMLFilename(Vedov::CString& name);
    Vedov::CString getName();
    Vedov::CString getKey();
    Vedov::CString getInterfaceName();
    bool downLoadGenIVozXML(char const* file);
    bool forceIpAddress(char const* ip, char const* mask, char const* gateway);
    void setPollingTimeUpdateParamSwitch(bool on);
    std::uint64_t readUserPrivateData(void* buffer, std::uint64_t size);
    std::uint64_t writeUserPrivateData(void const* buffer, std::uint64_t size);

    unsigned int getInterfaceType() const { return m_type; }
    ECameraType getType() const;
    Component::TComPtr<VQGenTL::ITLInterface> getTLInterface() const { return m_tlInterface; }
    Memory::TWeakPtr<CTLDeviceWrap> getTLDevice() const { return m_device; }
    Memory::TSharedPtr<GenApi::CNodeMapRef> getNodeMap() const { return m_nodeMap; }
    // Whether a description was loaded and not dropped since; safe beside a
    // connect on another thread (the discovery asks it).
    bool holdsDescription() const { return m_described; }
    Memory::TSharedPtr<CGenProtocol> getNodeTable() const { return m_nodeTable; }
    // Waits for the relation task of the last load, if any.
    void waitRelationTask();

private:
    Memory::TSharedPtr<CTLDeviceWrap> lockDevice();
    bool loadGenIVozXML(Memory::TSharedPtr<CTLDeviceWrap> const& device);
    void buildNodeRelations(Memory::TSharedPtr<GenApi::CNodeMapRef> nodeMap);
    void dropDescription();

    unsigned int m_type;
    Component::TComPtr<VQGenTL::ITLInterface> m_tlInterface;
    Memory::TWeakPtr<CTLDeviceWrap> m_device;
    Vedov::CString m_defXmlFileName;
    unsigned int m_xmlSize;
    unsigned char* m_xmlData;
    Memory::TSharedPtr<GenApi::CNodeMapRef> m_nodeMap;
    std::atomic<bool> m_described{false};
    std::future<void> m_relationTask;
    Memory::TSharedPtr<CGenProtocol> m_nodeTable;
    Vedov::CString m_userDefinedName;
};

// The process-wide table of open transport streams, keyed by the camera's
// device wrapper and the channel. The table owns each stream wrapper; the
// stream engine keeps a weak copy.
class CStreamSourceManager {
public:
    static CStreamSourceManager& getInstance();

    bool getTLStream(Memory::TSharedPtr<CInternalCamera> const& camera, Memory::TSharedPtr<CTLStreamWrap>& stream,
                     unsigned short channel);
    void releaseTLStream(Memory::TSharedPtr<CTLStreamWrap> stream);
    // Waits for the closes stops handed off first.
    void releaseCameraStreams(Memory::TWeakPtr<CTLDeviceWrap> const& device);
    // Where stops hand off a channel's close (its receive thread joined) and
    // the freeing of its buffers, so that their caller does not wait for
    // them; a start (which may open the same channel again) and a camera's
    // disconnect wait for what was handed off before.
    GigeCore::Retirement& retirement() { return m_retirement; }

private:
    struct SCameraStreams {
        Memory::TWeakPtr<CTLDeviceWrap> device;
        std::map<unsigned short, Memory::TSharedPtr<CTLStreamWrap>> channels;
    };
    std::mutex m_mutex;
    // Keyed by the wrapper's address; the weak reference tells whether the
    // device is still there.
    std::map<CTLDeviceWrap const*, SCameraStreams> m_cameras;
    // Last, so that it ends first: its work still finds the table.
    GigeCore::Retirement m_retirement;
};

}  // namespace GenIVoz
}  // namespace Corvane
