#pragma once

// One camera found on one interface: connection, the camera's device
// description and its node map, the parameter objects of its features and
// the events it reports to the registered sinks.

#include "GenTL/MsgQue.h"
#include "klgenapi/GenInterfaces.h"
#include "klgenapi/GenProtocol.h"
#include "GenTL/TLInterfaces.h"

#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"
#include "Vedov/Timer.h"

#include <map>
#include <string>
#include <vector>

namespace GenApi {
class CNodeMapRef;
}

namespace KLGenApi {

class CGenInterface;

class CGenDevice : public IGenDevice {
public:
    CGenDevice(Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> const& device, CGenInterface* iface);
    ~CGenDevice() override;

    CGenString getName() override;
    bool getInformation(CGenInfo& info) override;
    bool forceIpAddress(char const* ip, char const* mask, char const* gateway) override;
    bool connect() override;
    bool disConnect() override;
    bool isConnected() override;
    bool setHeartbeatIntervel(unsigned short milliseconds) override;
    bool getHeartbeatIntervel(unsigned short* milliseconds) override;
    bool setAnswerTimeout(unsigned short milliseconds) override;
    bool getAnswerTimeout(unsigned short* milliseconds) override;
    bool getDefXMLFilename(CGenString& name) override;
    bool downLoadGenIVozXML(char const* fullFileName) override;
    IGenParameter* getParameter(char const* name) override;
    IGenStream* createStreamChannel(unsigned short channel) override;
    bool destroyStreamChannel(IGenStream** stream) override;
    bool openMessageChannel(unsigned short channel) override;
    bool closeMessageChannel(unsigned short channel) override;
    bool registerEventSink(IGenEventSink* sink) override;
    bool unregisterEventSink(IGenEventSink* sink) override;

    bool loadGenIVozXML();
    bool readDeviceMemory(uint32 address, uint32 length, uint8* buffer);
    // kind 0: event data, 1: chunk data.
    bool parseRawDataParameter(int kind, uint32 id, uint8 const* data, uint32 length, CGenVector<CGenString>& names);
    bool onChunkData(uint32 length, uint32 id, uint8 const* data, CGenVector<CGenString>& names);
    // Takes the list over, also when the queue refuses it.
    bool queueParamUpdate(CGenVector<CGenString>* names);

    CGenProtocol* protocol() const { return m_pProtocol; }
    // What the device took from its card when it was made: a later
    // discovery replaces the system's card objects, never these.
    bool hasInterface() const { return m_hasInterface; }
    unsigned int interfaceType() const { return m_interfaceType; }
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface> const& interfaceTransport() const
    {
        return m_interfaceTransport;
    }

    // Held by every value operation, the relation scan and the parameter
    // cache: the value engine and its tables have no locks of their own.
    // The outermost hold on a thread first waits for a relation scan that
    // was started, so that no value is computed from half-built tables.
    class CValueAccess {
    public:
        explicit CValueAccess(CGenDevice* device);
        ~CValueAccess();
        CValueAccess(CValueAccess const&) = delete;
        CValueAccess& operator=(CValueAccess const&) = delete;

    private:
        CGenDevice* m_device;
    };

private:
    void freeDescription();
    void clearParameters();
    // The description, its node map and everything built over it.
    void dropDescription();
    // Waits for a relation scan that was started, and keeps new ones out
    // while the node map goes away.
    void waitForScan();
    void buildNodeRelations(unsigned long);
    void onDeviceState(std::string const& state);
    void onMessageEvent(unsigned int size, unsigned short eventId, unsigned short channel,
                        Corvane::Vedov::UInt64 timestamp, char const* data);
    void onStreamEvent(unsigned int channel, Corvane::EStackEventType type, Corvane::EStackStreamEventStatus status,
                       Corvane::Vedov::UInt64 blockId, Corvane::Vedov::UInt64 timestamp);
    void paramUpdateProc(Corvane::Vedov::CThreadLite& thread);
    void notifyUpdate(CGenVector<CGenString>& names, bool polled);
    Corvane::VQGenTL::ITLDevice::StateProc stateProc();
    Corvane::VQGenTL::ITLDevice::EventProc eventProc();
    Corvane::VQGenTL::ITLDevice::StreamEventProc streamEventProc();

    bool m_hasInterface;
    unsigned int m_interfaceType;
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface> m_interfaceTransport;
    std::string m_defXmlFileName;
    uint32 m_xmlSize;
    uint8* m_xmlData;
    GenApi::CNodeMapRef* m_nodeMap;
    Corvane::Vedov::CTimer m_relationTimer;
    std::vector<IGenEventSink*> m_sinks;
    Corvane::Vedov::CMutex m_notifyLock;
    Corvane::Vedov::CMutex m_streamEventLock;
    std::map<unsigned short, IGenStream*> m_streams;
    Corvane::Vedov::CMutex m_streamLock;
    Corvane::Vedov::CThreadLite m_paramThread;
    Corvane::VQGenTL::TMsgQue<CGenVector<CGenString>*> m_queue;
    std::map<std::string, IGenParameter*> m_params;
    // Parameters of an earlier connection: callers may still hold them.
    std::vector<IGenParameter*> m_retired;
    CGenProtocol* m_pProtocol;

    Corvane::Vedov::CMutex m_valueLock;
    Corvane::Vedov::CMutex m_scanStateLock;
    bool m_scanPending;  // started and not yet finished
};

}  // namespace KLGenApi
