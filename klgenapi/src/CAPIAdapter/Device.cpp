// The flat interface's device, stream, frame-buffer and event functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenError.h"

#include <cstring>
#include <new>
#include <string>

using namespace KLGenApi;

namespace {

IGenDevice* asDevice(void* handle) { return static_cast<IGenDevice*>(handle); }
IGenStream* asStream(void* handle) { return static_cast<IGenStream*>(handle); }
IGenBuffer* asBuffer(void* handle) { return static_cast<IGenBuffer*>(handle); }

// Forwards a device's events to the function pointers of a caller's record.
class InnerEventSink : public IGenEventSink {
public:
    explicit InnerEventSink(SEventSink* record) : m_record(record) { setEventMask(record->eventMask); }

    void notifyConnected() override
    {
        if (m_record->onConnected)
            m_record->onConnected();
    }
    void notifyDisconnected() override
    {
        if (m_record->onDisconnected)
            m_record->onDisconnected();
    }
    void notifyParamUpdate(CGenVector<CGenString>& names, bool polled) override
    {
        if (!m_record->onParamUpdate)
            return;
        SContainer* container = KLAPI_allocContainer();
        if (!container)
            return;
        Flat::fillTexts(container, names);
        m_record->onParamUpdate(container, polled);
        KLAPI_freeContainer(&container);
    }
    void notifyStreamEvent(uint32 channel, uint32 status, uint64 blockId, uint64 timestamp) override
    {
        if (m_record->onStreamEvent)
            m_record->onStreamEvent(channel, status, blockId, timestamp);
    }
    void notifyMessageEvent(unsigned short eventId, unsigned short channel, uint64 timestamp, CGenInfo& values) override
    {
        if (!m_record->onMessageEvent)
            return;
        SContainer* container = KLAPI_allocContainer();
        if (!container)
            return;
        Flat::fillNameValues(container, values);
        m_record->onMessageEvent(eventId, channel, timestamp, container);
        KLAPI_freeContainer(&container);
    }

private:
    SEventSink* m_record;
};

uintptr_t registrationCheck(SEventSink const* record)
{
    return reinterpret_cast<uintptr_t>(record->adapter) + reinterpret_cast<uintptr_t>(record);
}

bool isRegistered(SEventSink const* record) { return record->adapter && record->check == registrationCheck(record); }

}  // namespace

extern "C" {

void* KLAPI_CALL KLAPI_createDevice(SContainer* info)
{
    // Only a device record that this library filled is read: a caller's
    // own record or one of another type has no known bounds.
    if (!Flat::isValidContainer(info) || info->type != containerNameValue)
        return nullptr;
    CGenInfo record;
    char const* item = static_cast<char const*>(info->items);
    for (unsigned int i = 0; item && i < info->count; ++i, item += KLAPI_NAME_VALUE_SIZE) {
        std::string const name(item, strnlen(item, KLAPI_TEXT_SIZE));
        std::string const value(item + KLAPI_TEXT_SIZE, strnlen(item + KLAPI_TEXT_SIZE, KLAPI_TEXT_SIZE));
        record.addMeta(name.c_str(), value.c_str());
    }
    IGenDevice* const device = IGenDevice::createDevice(record);
    if (device)
        Flat::handleMade(device);
    return device;
}

bool KLAPI_CALL KLAPI_destroyDevice(void* device)
{
    if (!Flat::handle(device, "device", __func__))
        return false;
    IGenDevice* copy = asDevice(device);
    if (!IGenDevice::destroyDevice(&copy))
        return false;
    Flat::handleDestroyed(device);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getDeviceInfo(void* device, SContainer* info)
{
    if (!device || !info)
        return false;
    if (!Flat::isValidContainer(info)) {
        Flat::reportInvalidContainer("KLAPI_getDeviceInfo", info);
        return false;
    }
    CGenInfo record;
    asDevice(device)->getInformation(record);
    Flat::fillNameValues(info, record);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getDeviceName(void* device, char* name, unsigned int length)
{
    if (!device || !name || !length) {
        KLGEN_LOG(Detail::reportError, "invalid DEV_HANDLE\n");
        return false;
    }
    std::memset(name, 0, length);
    Flat::copyText(name, length, asDevice(device)->getName().c_str());
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_forceIpAddress(void* device, const char* ip, const char* mask, const char* gateway)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->forceIpAddress(ip, mask, gateway));
}

bool KLAPI_CALL KLAPI_connect(void* device)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->connect());
}

bool KLAPI_CALL KLAPI_disConnect(void* device)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->disConnect());
}

bool KLAPI_CALL KLAPI_isConnected(void* device)
{
    return Flat::handle(device, "device", __func__) && asDevice(device)->isConnected();
}

bool KLAPI_CALL KLAPI_setHeartbeatIntervel(void* device, unsigned short milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->setHeartbeatIntervel(milliseconds));
}

bool KLAPI_CALL KLAPI_getHeartbeatIntervel(void* device, unsigned short* milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) && milliseconds &&
                      asDevice(device)->getHeartbeatIntervel(milliseconds));
}

bool KLAPI_CALL KLAPI_setAnswerTimeout(void* device, unsigned short milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->setAnswerTimeout(milliseconds));
}

bool KLAPI_CALL KLAPI_getAnswerTimeout(void* device, unsigned short* milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) && milliseconds &&
                      asDevice(device)->getAnswerTimeout(milliseconds));
}

bool KLAPI_CALL KLAPI_getDefXMLFilename(void* device, char* name, unsigned int length)
{
    if (!device || !name || !length)
        return false;
    CGenString text;
    bool const done = asDevice(device)->getDefXMLFilename(text);
    if (done)
        Flat::copyText(name, length, text.c_str());
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_downLoadGenIVozXML(void* device, const char* path)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->downLoadGenIVozXML(path));
}

void* KLAPI_CALL KLAPI_getParameter(void* device, const char* name)
{
    if (!Flat::handle(device, "device", __func__))
        return nullptr;
    IGenParameter* const parameter = asDevice(device)->getParameter(name);
    if (parameter)
        Flat::done(true);
    return parameter;
}

void* KLAPI_CALL KLAPI_createStreamChannel(void* device, unsigned short channel)
{
    if (!Flat::handle(device, "device", __func__))
        return nullptr;
    IGenStream* const stream = asDevice(device)->createStreamChannel(channel);
    if (stream) {
        Flat::handleMade(stream);
        Flat::done(true);
    }
    return stream;
}

bool KLAPI_CALL KLAPI_destroyStreamChannel(void* device, void** stream)
{
    if (!Flat::handle(device, "device", __func__) || !Flat::handle(stream ? *stream : nullptr, "stream", __func__))
        return false;
    void* const destroyed = *stream;
    IGenStream* handle = asStream(*stream);
    bool const done = asDevice(device)->destroyStreamChannel(&handle);
    *stream = handle;
    if (done)
        Flat::handleDestroyed(destroyed);
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_openMessageChannel(void* device, unsigned short channel)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->openMessageChannel(channel));
}

bool KLAPI_CALL KLAPI_closeMessageChannel(void* device, unsigned short channel)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->closeMessageChannel(channel));
}

bool KLAPI_CALL KLAPI_registerEventSink(void* device, SEventSink* sink)
{
    if (!device || !sink)
        return false;
    if (isRegistered(sink)) {
        KLGEN_LOG(Detail::reportWarn, "pEventSink already register\n");
        static_cast<InnerEventSink*>(sink->adapter)->setEventMask(sink->eventMask);
        return Flat::done(true);
    }
    InnerEventSink* const adapter = new (std::nothrow) InnerEventSink(sink);
    if (!adapter)
        return false;
    sink->adapter = adapter;
    sink->check = registrationCheck(sink);
    if (asDevice(device)->registerEventSink(adapter))
        return Flat::done(true);
    // A refused record stays unregistered: the next call must ask the
    // device again.
    sink->adapter = nullptr;
    sink->check = 0;
    delete adapter;
    return false;
}

bool KLAPI_CALL KLAPI_unregisterEventSink(void* device, SEventSink* sink)
{
    if (!device || !sink)
        return false;
    if (!isRegistered(sink)) {
        KLGEN_LOG(Detail::reportError, "pEventSink should register first before unregister\n");
        return false;
    }
    InnerEventSink* const adapter = static_cast<InnerEventSink*>(sink->adapter);
    bool const done = asDevice(device)->unregisterEventSink(adapter);
    delete adapter;
    sink->adapter = nullptr;
    sink->check = 0;
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_acquisitionStart(void* stream)
{
    return Flat::done(Flat::handle(stream, "stream", __func__) && asStream(stream)->acquisitionStart());
}

bool KLAPI_CALL KLAPI_acquisitionStop(void* stream)
{
    return Flat::done(Flat::handle(stream, "stream", __func__) && asStream(stream)->acquisitionStop());
}

bool KLAPI_CALL KLAPI_queueBuffer(void* stream, void* buffer)
{
    return Flat::done(Flat::handle(stream, "stream", __func__) && buffer &&
                      asStream(stream)->queueBuffer(asBuffer(buffer)));
}

bool KLAPI_CALL KLAPI_getNextBuffer(void* stream, void** buffer, unsigned int timeout)
{
    if (!stream || !buffer)
        return false;
    IGenBuffer* handle = asBuffer(*buffer);
    bool const done = asStream(stream)->getNextBuffer(&handle, timeout);
    *buffer = handle;
    return Flat::done(done);
}

unsigned int KLAPI_CALL KLAPI_getLostFrameCount(void* stream)
{
    return stream ? asStream(stream)->getLostFrameCount() : 0;
}

void KLAPI_CALL KLAPI_setBufferCfg(void* stream, unsigned int count, unsigned int size, bool flag)
{
    if (stream)
        asStream(stream)->setBufferCfg(count, size, flag);
}

const void* KLAPI_CALL KLAPI_getImage(void* buffer) { return buffer ? asBuffer(buffer)->getImage() : nullptr; }

unsigned int KLAPI_CALL KLAPI_getFrameStatus(void* buffer) { return buffer ? asBuffer(buffer)->getFrameStatus() : 0; }

unsigned int KLAPI_CALL KLAPI_getImageWidth(void* buffer) { return buffer ? asBuffer(buffer)->getImageWidth() : 0; }

unsigned int KLAPI_CALL KLAPI_getImageHeight(void* buffer) { return buffer ? asBuffer(buffer)->getImageHeight() : 0; }

unsigned int KLAPI_CALL KLAPI_getImageSize(void* buffer) { return buffer ? asBuffer(buffer)->getImageSize() : 0; }

unsigned int KLAPI_CALL KLAPI_getImagePixelFormat(void* buffer)
{
    return buffer ? asBuffer(buffer)->getImagePixelFormat() : 0;
}

uint64_t KLAPI_CALL KLAPI_getImageTimeStamp(void* buffer) { return buffer ? asBuffer(buffer)->getImageTimeStamp() : 0; }

uint64_t KLAPI_CALL KLAPI_getBlockId(void* buffer) { return buffer ? asBuffer(buffer)->getBlockId() : 0; }

bool KLAPI_CALL KLAPI_getPayLoadTypes(void* buffer, SContainer* types)
{
    if (!buffer || !types)
        return false;
    CGenVector<EPayloadType> list;
    if (!asBuffer(buffer)->getPayLoadTypes(list))
        return false;
    if (list.size() && initItemForContainer(types, list.size(), 4, containerPayloadType)) {
        uint32_t* item = static_cast<uint32_t*>(types->items);
        for (unsigned int i = 0; i < list.size(); ++i)
            item[i] = list[i];
    }
    return Flat::done(true);
}

unsigned int KLAPI_CALL KLAPI_getChunkCount(void* buffer) { return buffer ? asBuffer(buffer)->getChunkCount() : 0; }

bool KLAPI_CALL KLAPI_getChunkDataByIndex(void* buffer, unsigned int index, unsigned int* id, SContainer* texts)
{
    if (!buffer || !texts)
        return false;
    CGenVector<CGenString> list;
    if (!asBuffer(buffer)->getChunkDataByIndex(index, id, list))
        return false;
    Flat::fillTexts(texts, list);
    return Flat::done(true);
}

}  // extern "C"
