#pragma once

// One GigE Vision camera on one network card: the control channel with its
// privilege and heartbeat, register and memory access, the message channel
// with the device's callbacks, stream-channel set-up and address assignment.

#include "GenTL/MsgQue.h"
#include "gigecore/StopWait.h"
#include "klgenapi/GigEProtocol.h"
#include "GenTL/TLInterfaces.h"

#include "Netkit/Sock.h"
#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Signal.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace Corvane {
namespace VQGenTL {

class CGigeInterface;
class CGigeDevice;

// What a stream object offers the device that opens its channel.
class IGigeStreamChannel {
public:
    virtual unsigned short getChannelIndex() const = 0;
    virtual bool setDeviceObject(CGigeDevice* device, Component::TComPtr<ITLInterface> const& card) = 0;
    virtual bool setSocketParam(unsigned int packetSize, Netkit::CSockDgram* socket, std::string const& deviceIp) = 0;
    // Before the device closes the channel's socket: the receive thread ends
    // and the handle is forgotten, so that nothing waits on or reads a
    // handle number the process may already have given to another socket.
    virtual void releaseSocket() = 0;

protected:
    ~IGigeStreamChannel() = default;
};

class CGigeDevice : public ITLDevice {
public:
    CGigeDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& card);
    ~CGigeDevice() override;

    void destroy() override;
    Vedov::CVersion getVersion() override;
    std::string getName() override;
    void getInformation(CTLInfo& info) override;
    bool forceIpAddress(char const* ip, char const* subnetMask, char const* gateway) override;
    bool openMessageChannel(unsigned short channel) override;
    bool closeMessageChannel(unsigned short channel) override;
    bool connect() override;
    bool disConnect() override;
    bool isConnected() override;
    bool setHeartbeatIntervel(unsigned short milliseconds) override;
    bool getHeartbeatIntervel(unsigned short& milliseconds) override;
    bool setAnswerTimeout(unsigned short milliseconds) override;
    bool getAnswerTimeout(unsigned short& milliseconds) override;
    // Every register is 4 bytes (length 4; any other length is refused);
    // values travel in the camera's byte order, as the link carries them.
    bool setRegister(uint64 address, uint64 value, unsigned int& length, bool ackRequired) override;
    bool setRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* errorIndex, bool ackRequired) override;
    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired) override;
    bool getRegisterMulti(unsigned short count, uint64* addresses, uint64* values, unsigned int& length,
                          unsigned short* errorIndex, bool ackRequired) override;
    bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length) override;
    bool writeMemory(unsigned char* buffer, uint64 address, unsigned int& length) override;
    // One register in the host's byte order.
    bool readRegisterHost(std::uint32_t address, std::uint32_t& value);
    bool writeRegisterHost(std::uint32_t address, std::uint32_t value);
    bool attachState(StateProc proc) override;
    bool detachState(StateProc proc, bool wait) override;
    bool attachEvent(EventProc proc) override;
    bool detachEvent(EventProc proc, bool wait) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool detachStreamEvent(StreamEventProc proc, bool wait) override;
    bool openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel) override;
    bool closeStreamChannel(Component::TComPtr<ITLStream> const& stream) override;

    // Finds the largest packet that reaches the host; *packetSize comes in
    // as the fallback and leaves as the channel's UDP payload size.
    bool negotiatePacketSize(unsigned short channel, unsigned int* packetSize);
    bool testPacketSize(unsigned short channel, unsigned int size, Netkit::CSockAddrIPv4 const& device, bool* abort);
    bool requestPacketResend(unsigned short channel, Vedov::UInt64 blockId, unsigned int firstPacketId,
                             unsigned int lastPacketId, bool extendedId);
    // -1 refused (reported), 0 nothing to change, 1 go ahead.
    int checkIpAddress(char const* ip, char const* subnetMask, char const* gateway);

    // The stream-event queue of the device's streams.
    bool pushStreamEvent(structStreamEventInfo const& info);
    bool hasStreamEventListeners() const { return !m_streamEventProcs->empty(); }
    bool popStreamEvent(structStreamEventInfo& info);
    void clearStreamEvents();
    bool startStreamEventThread();
    // True when the thread ran and has ended.
    bool stopStreamEventThread();

    // The local UDP port of the control engine's socket (0 when closed).
    unsigned short controlPort();

    // The socket of a stream channel (0 to 511).
    Netkit::CSockDgram* streamSocket(unsigned short channel);

    class CFactory : public ITLDevice::IFactory {
    public:
        char const* getClassID() override;
        ITLDevice* create(CTLInfo const& info, Component::TComPtr<ITLInterface> const& card) override;
    };

    enum { kStreamChannels = 512 };

private:
    bool initProtocolEnv();
    void heartBeatThread(Vedov::CThreadLite& thread);
    void messageEventThread(Vedov::CThreadLite& thread);
    void streamEventThread(Vedov::CThreadLite& thread);
    static void deliverEvent(void* device, Gvcp::EventRecord const& record);
    // The register commands, values in the host's byte order; one: a
    // single register's call, reported as such.
    bool writeRegisters(unsigned short count, std::uint32_t const* addresses, std::uint32_t const* values,
                        unsigned short* errorIndex, bool ackRequired, bool one = false);
    bool readRegisters(unsigned short count, std::uint32_t const* addresses, std::uint32_t* values, bool ackRequired,
                       bool one = false);
    // Reports the code and text of a failed exchange's status; the text.
    char const* statusText(unsigned short status, int& code);
    std::string description(char const* key);
    CGigeInterface* card();

    CGigEProtocol* m_pCmdProtocol;
    CGigEProtocol* m_eventProtocol;
    Component::TComPtr<ITLInterface> m_card;
    CTLInfo m_info;
    Vedov::CThreadLite m_heartbeatThread;
    // The heartbeat's wait between reads, which a stop ends at once.
    GigeCore::StopWait m_heartbeatPause;
    Vedov::CThreadLite m_messageEventThread;
    Vedov::CThreadLite m_streamEventThread;
    // Set while the stream-event thread is being stopped: it leaves as soon
    // as it is woken.
    std::atomic<bool> m_streamEventStopping;
    unsigned int m_capability;
    unsigned short m_messageChannels;
    unsigned short m_streamChannels;
    std::atomic<bool> m_connected;
    std::atomic<unsigned short> m_heartbeatInterval;
    unsigned int m_heartbeatTimeout;
    unsigned short m_answerTimeout;
    Vedov::TSignal<StateProc, 1>* m_stateProcs;
    Vedov::TSignal<EventProc, 1>* m_eventProcs;
    Vedov::TSignal<StreamEventProc, 1>* m_streamEventProcs;
    std::atomic<bool> m_control;
    // Counts the connections made: the heartbeat weighs a read only against
    // the connection it was made under.
    std::atomic<unsigned int> m_connections;
    // A loss was told and no reconnect since; the camera has left a read
    // unanswered since that loss.
    std::atomic<bool> m_lostTold{false};
    std::atomic<bool> m_silentSinceLoss{false};
    // The camera's address (host order) while the message channel is open.
    std::atomic<unsigned int> m_eventSource;
    TMsgQue<structStreamEventInfo> m_streamEvents;
    Netkit::CSockDgram* m_streamSockets;
};

}  // namespace VQGenTL
}  // namespace Corvane
