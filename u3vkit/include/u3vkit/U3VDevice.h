/*
 * Declares the device object that ties one driver handle to everything done with a camera.
 * connect() has to succeed first: it fills in the handle and the register-block addresses that
 * openStreamChannel() and openMessageChannel() rely on. Register, block and description calls all
 * come down to readMemory() and writeMemory() on m_control. Up to three threads run beside the
 * caller, for the heartbeat, messages and stream events, and each has a flag that says whether it
 * must be stopped. disConnect() ends them and closes the handle.
 */
#pragma once

// One USB3 Vision camera: opened through the driver, kept alive by a
// heartbeat read, registers and memory over the control channel, the
// description download through the manifest, and the stream channels.

#include "GenTL/CallbackList.h"
#include "GenTL/MsgQue.h"
#include "GenTL/TLInterfaces.h"
#include "u3vkit/U3VProtocol.h"

#include "Vedov/Thread.h"

#include <atomic>
#include <string>

namespace Corvane {
namespace VQGenTL {

class CU3VInterface;

class CU3VDevice : public ITLDevice {
public:
    class CFactory : public ITLDevice::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLDevice* create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner) override;
    };

    CU3VDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& owner);

    void destroy() override;
    Vedov::CVersion getVersion() override;
    std::string getName() override;
    void getInformation(CTLInfo& info) override;
    bool openMessageChannel(unsigned short channel) override;
    bool closeMessageChannel(unsigned short channel) override;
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
    bool openStreamChannel(Component::TComPtr<ITLStream>& stream, unsigned short channel) override;
    bool closeStreamChannel(Component::TComPtr<ITLStream> const& stream) override;
    bool downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName) override;

    // Splits a read of any size into chunks. The last chunk is rounded up to four bytes, so the
    // buffer needs room for up to three bytes beyond size.
    bool readMemoryBlock(uint64 address, uint64 size, unsigned char* buffer);
    TMsgQue<structStreamEventInfo>& streamEventQueue() { return m_streamEvents; }
    // The stream-event thread runs while any stream channel runs.
    void streamStarted();
    // Needs one call for each streamStarted(); the event thread ends when the count reaches zero.
    void streamStopped(unsigned int channel);
    U3VHandle driverHandle() const { return m_handle; }

protected:
    ~CU3VDevice() override;

private:
    bool isSupportConnect(std::string const& speed);
    void heartBeatThread(Vedov::CThreadLite& thread);
    void messageThread(Vedov::CThreadLite& thread);
    void streamEventThread(Vedov::CThreadLite& thread);
    static void pause(Vedov::CThreadLite& thread, unsigned int milliseconds);
    static void stopThread(Vedov::CThreadLite& thread, bool& running);
    bool readValue(uint64 address, void* value, unsigned int bytes);

    CU3VProtocol* m_control;
    CU3VProtocol* m_eventProtocol;
    Component::TComPtr<ITLInterface> m_interface;
    CTLInfo m_info;
    Vedov::CThreadLite m_heartbeatThread;
    Vedov::CThreadLite m_messageThread;
    Vedov::CThreadLite m_streamEventThread;
    bool m_heartbeatRunning;
    bool m_messageRunning;
    bool m_streamEventRunning;
    std::uint32_t m_deviceCapability;
    bool m_eventChannel;
    // connect() caps this at 16, the number of entries in m_sirm, so a channel below it is a valid
    // index there.
    std::uint16_t m_streamChannels;
    std::atomic<bool> m_opened;
    // Milliseconds between beats. Atomic because a caller may set it while the heartbeat thread
    // reads it.
    std::atomic<std::uint32_t> m_heartbeatInterval;
    std::uint32_t m_heartbeatTimeout;
    std::uint16_t m_answerTimeout;
    TCallbackList1<std::string const&> m_stateCallbacks;
    TCallbackList5<unsigned int, unsigned short, unsigned short, uint64, char const*> m_eventCallbacks;
    TCallbackList5<unsigned int, EStackEventType, EStackStreamEventStatus, uint64, uint64> m_streamEventCallbacks;
    // The heartbeat thread clears this when the camera is lost, while m_opened stays true because
    // the driver handle still has to be closed.
    std::atomic<bool> m_connected;
    TMsgQue<structStreamEventInfo> m_streamEvents;
    uint64 m_manifestAddress;
    uint64 m_sbrmAddress;
    uint64 m_sirm[16];
    uint64 m_eirmAddress;
    // Null while closed. Both protocol objects hold the same value, so all three are set and
    // cleared together.
    U3VHandle m_handle;
    uint64 m_u3vCapability;
    // Owned here although downLoadXML() hands the pointer out: the caller must not free it, and it
    // ends with the next download, disConnect() or the device.
    unsigned char* m_description;
    Vedov::CMutex m_streamLock;
    // Changed under m_streamLock, like the start and stop of the stream-event thread that depends
    // on it.
    unsigned int m_runningStreams;
};

}  // namespace VQGenTL
}  // namespace Corvane
