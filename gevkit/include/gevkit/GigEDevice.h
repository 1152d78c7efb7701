#pragma once

// One GigE Vision camera: control privilege with a heartbeat, register and
// memory access over GVCP, the description download, callbacks of state
// and stream events, and the force-IP configuration.

#include "GenTL/CallbackList.h"
#include "GenTL/MsgQue.h"
#include "GenTL/TLInterfaces.h"
#include "gevkit/GigEProtocol.h"
#include "gigecore/StopWait.h"

#include "Vedov/Thread.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

class CGigeInterface;

// GVCP status to the library's error code, and the code's text.
unsigned int gevStatusToError(unsigned int status);
char const* gevErrorText(unsigned int code);

class CGigeDevice : public ITLDevice {
public:
    class CFactory : public ITLDevice::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLDevice* create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner) override;
    };

    CGigeDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& owner);

    void destroy() override;
    Vedov::CVersion getVersion() override;
    std::string getName() override;
    void getInformation(CTLInfo& info) override;
    bool forceIpAddress(char const* ip, char const* subnetMask, char const* gateway) override;
    bool connect() override;
    bool disConnect() override;
    bool isConnected() override;
    bool setHeartbeatIntervel(unsigned short milliseconds) override;
    bool getHeartbeatIntervel(unsigned short& milliseconds) override;
    bool setAnswerTimeout(unsigned short milliseconds) override;
    bool getAnswerTimeout(unsigned short& milliseconds) override;
    bool setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired) override;
    bool setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* errorIndex, bool ackRequired) override;
    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired) override;
    bool getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* errorIndex, bool ackRequired) override;
    bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length) override;
    bool writeMemory(unsigned char* buffer, uint64 address, unsigned int& length) override;
    bool attachState(StateProc proc) override;
    bool detachState(StateProc proc, bool wait) override;
    bool attachEvent(EventProc proc) override;
    bool detachEvent(EventProc proc, bool wait) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool detachStreamEvent(StreamEventProc proc, bool wait) override;
    bool downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName) override;
    bool openMessageChannel(unsigned short port) override;
    bool closeMessageChannel(unsigned short port) override;
    bool openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel) override;
    bool closeStreamChannel(Component::TComPtr<ITLStream> const& stream) override;
    bool getType(ECameraType& type) override;
    bool setRepeatableWrites(bool on) override;

    // For the other GigE classes.
    int checkIpAddress(char const* ip, char const* subnetMask, char const* gateway);
    bool getInterfaceIpAddressInfo(Vedov::CString& subnetMask, Vedov::CString& gateway);
    bool readRegisterHost(std::uint32_t address, std::uint32_t& value);
    bool writeRegisterHost(std::uint32_t address, std::uint32_t value);
    void requestPacketResend(unsigned short channel, uint64 blockId, std::uint32_t first, std::uint32_t last,
                             bool extended);
    TMsgQue<structStreamEventInfo>& streamEventQueue() { return m_streamEvents; }
    // Whether anyone listens to stream events: none, and none is queued.
    bool hasStreamEventListeners() const { return !m_streamEventCallbacks.empty(); }
    void startStreamEventThread();
    void stopStreamEventThread();
    // A stream channel starts or stops: the stream-event thread runs while
    // any channel does, and only the channel's own queued events are dropped.
    void streamChannelStarted(unsigned short channel);
    void streamChannelStopped(unsigned short channel);
    bool negotiatePacketSize(std::uint32_t channel, std::uint32_t* packetSize);
    bool testPacketSize(std::uint32_t channel, std::uint32_t size, Netkit::CSockAddrIPv4 const& camera,
                        bool& writeFailed);
    enum { maxStreamChannels = 512 };
    unsigned short getLocalPort() { return m_pCmdProtocol->getLocalPort(); }

protected:
    ~CGigeDevice() override;

private:
    bool initProtocolEnv();
    CGigeInterface* gigeInterface() const;
    bool readChunked(std::uint32_t address, unsigned int length, unsigned char* destination);
    void heartBeatThread(Vedov::CThreadLite& thread);
    // One read of the control privilege that waits no longer than deadlineUs.
    bool readControlBy(uint64 deadlineUs, std::uint32_t& value);
    void streamEventThread(Vedov::CThreadLite& thread);
    void messageEventThread(Vedov::CThreadLite& thread);
    static void stopThread(Vedov::CThreadLite& thread, bool& running);

    CGigEProtocol* m_pCmdProtocol;
    CGigEProtocol* m_eventProtocol;
    Component::TComPtr<ITLInterface> m_interface;
    CTLInfo m_info;
    Vedov::CThreadLite m_heartbeatThread;
    GigeCore::StopWait m_heartbeatPause;
    Vedov::CThreadLite m_streamEventThread;
    bool m_heartbeatRunning;
    bool m_streamEventRunning;
    // Set while the stream-event thread is being stopped: it leaves as soon
    // as it is woken.
    std::atomic<bool> m_streamEventStopping;
    std::uint32_t m_gvcpCapability;
    // The camera takes several addresses in one register command.
    bool concatenation() const { return (m_gvcpCapability & gvcpCapConcatenation) != 0; }
    std::uint16_t m_messageChannels;
    std::uint16_t m_streamChannels;
    // The heartbeat writes these while callers read them.
    std::atomic<bool> m_opened;
    std::atomic<bool> m_control;
    // Counts the connections made: the heartbeat weighs a read only against
    // the connection it was made under.
    std::atomic<std::uint32_t> m_connections;
    // A loss was told and no reconnect since; the camera has left a read
    // unanswered since that loss.
    std::atomic<bool> m_lostTold{false};
    std::atomic<bool> m_silentSinceLoss{false};
    std::atomic<std::uint32_t> m_heartbeatInterval;
    std::uint32_t m_heartbeatTimeout;
    std::uint32_t m_answerTimeout;
    TCallbackList1<std::string const&> m_stateCallbacks;
    TCallbackList5<unsigned int, unsigned short, unsigned short, uint64, char const*> m_eventCallbacks;
    TCallbackList5<unsigned int, EStackEventType, EStackStreamEventStatus, uint64, uint64> m_streamEventCallbacks;
    TMsgQue<structStreamEventInfo> m_streamEvents;
    unsigned char* m_description;
    Vedov::CThreadLite m_messageEventThread;
    bool m_messageEventRunning;
    std::vector<std::unique_ptr<Netkit::CSockDgram>> m_streamSockets;
    Vedov::CMutex m_channelLock;
    std::set<unsigned short> m_runningChannels;
};

}  // namespace VQGenTL
}  // namespace Corvane
