#pragma once

// One Camera Link camera: it connects by probing with its device id, holds
// the description file of the connection, watches the line with a
// heartbeat, and moves register bytes through its device module as they
// lie in memory. There are no message and no stream channels.

#include "clkit/CLProtocolAdapter.h"

#include "GenTL/CallbackList.h"
#include "GenTL/TLInterfaces.h"

#include "Vedov/Thread.h"

#include <atomic>
#include <string>

namespace Corvane {
namespace VQGenTL {

class CCLDevice : public ITLDevice {
public:
    class CFactory : public ITLDevice::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLDevice* create(CTLInfo const& deviceInfo, Component::TComPtr<ITLInterface> const& owner) override;
    };

    CCLDevice(CTLInfo const& info, Component::TComPtr<ITLInterface> const& owner);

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
    // The Camera Link library keeps the older device declaration, whose
    // slots here are reserved: they answer as reserved slots do.
    uint64 readUserPrivateData(void* buffer, uint64 length) override;
    uint64 writeUserPrivateData(void const* buffer, uint64 length) override;

protected:
    ~CCLDevice() override;

private:
    void heartBeatThread(Vedov::CThreadLite& thread);
    // The channel threads of other buses; never started on Camera Link.
    static void idleThread(Vedov::CThreadLite& thread);
    static void pause(Vedov::CThreadLite& thread, unsigned int milliseconds);
    static void stopThread(Vedov::CThreadLite& thread, bool& running);
    void freeDescription();
    // Register values are at most 64 bits wide.
    static bool checkLength(char const* function, unsigned int length);

    CCLProtocolAdapter* m_adapter;
    Component::TComPtr<ITLInterface> m_owner;
    CTLInfo m_info;
    Vedov::CThreadLite m_heartbeatThread;
    Vedov::CThreadLite m_messageEventThread;
    Vedov::CThreadLite m_streamEventThread;
    bool m_heartbeatRunning;
    bool m_messageEventRunning;
    bool m_streamEventRunning;
    // The heartbeat writes these while callers read them.
    std::atomic<bool> m_connected;
    std::atomic<bool> m_control;
    std::atomic<std::uint32_t> m_heartbeatInterval;
    std::uint32_t m_heartbeatTimeout;
    std::uint32_t m_answerTimeout;
    TCallbackList1<std::string const&> m_stateCallbacks;
    TCallbackList5<unsigned int, unsigned short, unsigned short, uint64, char const*> m_eventCallbacks;
    TCallbackList5<unsigned int, EStackEventType, EStackStreamEventStatus, uint64, uint64> m_streamEventCallbacks;
    SXmlFileInfo m_description;
};

}  // namespace VQGenTL
}  // namespace Corvane
