// The flat interface's device, stream, frame-buffer and event functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenError.h"

#include "Vedov/SystemCall.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

using namespace KLGenApi;

namespace {

// A cast from void* adjusts nothing, so a handle must hold exactly the interface pointer that the
// creating function returned, not a pointer to some derived class.
IGenDevice* asDevice(void* handle) { return static_cast<IGenDevice*>(handle); }
IGenStream* asStream(void* handle) { return static_cast<IGenStream*>(handle); }
IGenBuffer* asBuffer(void* handle) { return static_cast<IGenBuffer*>(handle); }

// A callback of the program threw on the library's event thread.
int const kErrCallbackThrew = 0x10000010;

// Calls a callback of the program: an exception it throws stays here,
// logged with its message and left as the event thread's last error.
template <class Call>
void callProgram(char const* callback, Call call)
{
    try {
        call();
    } catch (std::exception const& failure) {
        KLGEN_FAIL(Detail::reportError, kErrCallbackThrew,
                   "event sink: the %s callback threw \"%s\"; the events go on\n", callback, failure.what());
    } catch (...) {
        // Reached for thrown values that do not derive from std::exception, such as an int; they
        // carry no message to log.
        KLGEN_FAIL(Detail::reportError, kErrCallbackThrew,
                   "event sink: the %s callback threw an exception of no standard type; the events go on\n", callback);
    }
}

// Forwards a device's events to the function pointers of a caller's record.
class InnerEventSink : public IGenEventSink {
public:
    // The record is kept by address, not copied: its function pointers are read again at each
    // event, so it must stay alive and in place until it is unregistered. The mask, however, is
    // taken here once; a later change in the record counts only after another
    // KLAPI_registerEventSink.
    explicit InnerEventSink(SEventSink* record) : m_record(record) { setEventMask(record->eventMask); }

    void notifyConnected() override
    {
        // A callback left null means the program does not want this event.
        if (m_record->onConnected)
            callProgram("onConnected", [this] { m_record->onConnected(); });
    }
    void notifyDisconnected() override
    {
        if (m_record->onDisconnected)
            callProgram("onDisconnected", [this] { m_record->onDisconnected(); });
    }
    void notifyParamUpdate(CGenVector<CGenString>& names, bool polled) override
    {
        // Tested before the container is made, so an unwanted event costs no allocation.
        if (!m_record->onParamUpdate)
            return;
        SContainer* container = KLAPI_allocContainer();
        if (!container)
            return;
        Flat::fillTexts(container, names);
        callProgram("onParamUpdate", [&] { m_record->onParamUpdate(container, polled); });
        // Reached even when the callback threw, because callProgram keeps the exception. The
        // container lives only for the length of the callback, so the program must copy any text
        // it wants to keep.
        KLAPI_freeContainer(&container);
    }
    void notifyStreamEvent(uint32 channel, uint32 status, uint64 blockId, uint64 timestamp) override
    {
        if (m_record->onStreamEvent)
            callProgram("onStreamEvent", [&] { m_record->onStreamEvent(channel, status, blockId, timestamp); });
    }
    void notifyMessageEvent(unsigned short eventId, unsigned short channel, uint64 timestamp, CGenInfo& values) override
    {
        if (!m_record->onMessageEvent)
            return;
        // Without memory for the container the event is dropped; the callback is not called with a
        // null one.
        SContainer* container = KLAPI_allocContainer();
        if (!container)
            return;
        Flat::fillNameValues(container, values);
        callProgram("onMessageEvent", [&] { m_record->onMessageEvent(eventId, channel, timestamp, container); });
        KLAPI_freeContainer(&container);
    }

private:
    // Not owned: the record belongs to the program, and the adapter is deleted without touching
    // it.
    SEventSink* m_record;
};

// Ties the registration to the record's own address. With the adapter at 0x5000 and the record at
// 0x1000 the check is 0x6000; the same bytes copied to 0x1100 would need 0x6100, so the copy does
// not count as registered.
uintptr_t registrationCheck(SEventSink const* record)
{
    return reinterpret_cast<uintptr_t>(record->adapter) + reinterpret_cast<uintptr_t>(record);
}

// Both fields must agree, so a leftover adapter value without its matching check is not followed
// as a pointer.
bool isRegistered(SEventSink const* record) { return record->adapter && record->check == registrationCheck(record); }

}  // namespace

extern "C" {

void* KLAPI_CALL KLAPI_createDevice(SContainer* info)
{
    // Only a device record that this library filled is read: a caller's
    // own record or one of another type has no known bounds.
    if (!Flat::container(info, __func__, "info"))
        return nullptr;
    // Also refuses a newly allocated container, whose type is still containerEmpty.
    if (info->type != containerNameValue) {
        KLGEN_FAIL(Detail::reportError, 0x10000004,
                   "KLAPI_createDevice: the container holds no device record (KLAPI_getDeviceInfoByIndex fills one)\n");
        return nullptr;
    }
    CGenInfo record;
    char const* item = static_cast<char const*>(info->items);
    // Turns the flat items back into a CGenInfo, one name and value pair for each step of
    // KLAPI_NAME_VALUE_SIZE bytes. Null items end the loop at once.
    for (unsigned int i = 0; item && i < info->count; ++i, item += KLAPI_NAME_VALUE_SIZE) {
        // The length is capped at the field size, so a name that fills its field without a
        // terminator does not run on into the value behind it.
        std::string const name(item, strnlen(item, KLAPI_TEXT_SIZE));
        std::string const value(item + KLAPI_TEXT_SIZE, strnlen(item + KLAPI_TEXT_SIZE, KLAPI_TEXT_SIZE));
        record.addMeta(name.c_str(), value.c_str());
    }
    IGenDevice* const device = IGenDevice::createDevice(record);
    if (device) {
        // Needed before the handle goes out: the address may be that of a device destroyed
        // earlier, which Flat::handle would go on refusing.
        Flat::handleMade(device);
        Flat::done(true);
    }
    return device;
}

bool KLAPI_CALL KLAPI_destroyDevice(void* device)
{
    if (!Flat::handle(device, "device", __func__))
        return false;
    // destroyDevice takes the address of a pointer and may change it. Working on a copy keeps the
    // original address for the record of destroyed handles.
    IGenDevice* copy = asDevice(device);
    if (!IGenDevice::destroyDevice(&copy))
        return false;
    // Recorded only after success, so a device that could not be destroyed keeps a usable handle.
    // Later calls with this address are refused without reading the freed object.
    Flat::handleDestroyed(device);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getDeviceInfo(void* device, SContainer* info)
{
    if (!Flat::handle(device, "device", __func__) || !Flat::container(info, __func__, "info"))
        return false;
    // Collected in a local first: the container is not touched when the device cannot give its
    // information.
    CGenInfo record;
    if (!asDevice(device)->getInformation(record))
        return false;
    Flat::fillNameValues(info, record);
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_getDeviceName(void* device, char* name, unsigned int length)
{
    if (!Flat::handle(device, "device", __func__) || !Flat::argument(name, "name", __func__))
        return false;
    // The copy works out length - 1 in unsigned arithmetic, which would wrap at 0 and lift the
    // bound on the write.
    if (!length) {
        KLGEN_FAIL(Detail::reportError, 0x10000004, "KLAPI_getDeviceName: the length is 0\n");
        return false;
    }
    // copyText writes no further than the terminator, so this clears the rest of the buffer. A
    // long name is cut and the call still succeeds: with length 8, "CameraOne" arrives as
    // "CameraO".
    std::memset(name, 0, length);
    Flat::copyText(name, length, asDevice(device)->getName().c_str());
    return Flat::done(true);
}

bool KLAPI_CALL KLAPI_forceIpAddress(void* device, const char* ip, const char* mask, const char* gateway)
{
    // The && chain stops at the first failure, so the device is asked only when all the arguments
    // are there, and the last error names the first one that was missing. The other one-line
    // forwards in this file work the same way.
    return Flat::done(Flat::handle(device, "device", __func__) && Flat::argument(ip, "ip", __func__) &&
                      Flat::argument(mask, "mask", __func__) && Flat::argument(gateway, "gateway", __func__) &&
                      asDevice(device)->forceIpAddress(ip, mask, gateway));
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
    // Not passed through Flat::done: false is an ordinary answer here, and a true one does not
    // clear the last error.
    return Flat::handle(device, "device", __func__) && asDevice(device)->isConnected();
}

bool KLAPI_CALL KLAPI_setHeartbeatIntervel(void* device, unsigned short milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->setHeartbeatIntervel(milliseconds));
}

bool KLAPI_CALL KLAPI_getHeartbeatIntervel(void* device, unsigned short* milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) &&
                      Flat::argument(milliseconds, "milliseconds", __func__) &&
                      asDevice(device)->getHeartbeatIntervel(milliseconds));
}

bool KLAPI_CALL KLAPI_setAnswerTimeout(void* device, unsigned short milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) && asDevice(device)->setAnswerTimeout(milliseconds));
}

bool KLAPI_CALL KLAPI_getAnswerTimeout(void* device, unsigned short* milliseconds)
{
    return Flat::done(Flat::handle(device, "device", __func__) &&
                      Flat::argument(milliseconds, "milliseconds", __func__) &&
                      asDevice(device)->getAnswerTimeout(milliseconds));
}

bool KLAPI_CALL KLAPI_getDefXMLFilename(void* device, char* name, unsigned int length)
{
    if (!Flat::handle(device, "device", __func__) || !Flat::argument(name, "name", __func__))
        return false;
    if (!length) {
        KLGEN_FAIL(Detail::reportError, 0x10000004, "KLAPI_getDefXMLFilename: the length is 0\n");
        return false;
    }
    // The caller's buffer is written only on success; on failure it keeps what it held. Unlike
    // KLAPI_getDeviceName, the bytes after the terminator are not cleared.
    CGenString text;
    bool const done = asDevice(device)->getDefXMLFilename(text);
    if (done)
        Flat::copyText(name, length, text.c_str());
    return Flat::done(done);
}

bool KLAPI_CALL KLAPI_downLoadGenIVozXML(void* device, const char* path)
{
    return Flat::done(Flat::handle(device, "device", __func__) && Flat::argument(path, "path", __func__) &&
                      asDevice(device)->downLoadGenIVozXML(path));
}

// The parameter stays the device's own: no function here destroys it, and its handle must not be
// used once the device is gone. The name goes to the device unchecked by this function, and a null
// result leaves the last error as the device set it.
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
        // As with devices, a new stream may reuse the address of a destroyed one, so the address
        // is taken off the dead list first.
        Flat::handleMade(stream);
        Flat::done(true);
    }
    return stream;
}

bool KLAPI_CALL KLAPI_destroyStreamChannel(void* device, void** stream)
{
    // The order matters: the stream argument must be known not to be null before *stream is read
    // for the third check.
    if (!Flat::handle(device, "device", __func__) || !Flat::argument(stream, "stream", __func__) ||
        !Flat::handle(*stream, "stream", __func__))
        return false;
    // Remembered now, because destroyStreamChannel may change the pointer it is given, and the
    // result is written back to the caller.
    void* const destroyed = *stream;
    IGenStream* handle = asStream(*stream);
    bool const done = asDevice(device)->destroyStreamChannel(&handle);
    *stream = handle;
    // A stream the device did not destroy stays usable, so it is not put on the dead list.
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
    if (!Flat::handle(device, "device", __func__) || !Flat::argument(sink, "sink", __func__))
        return false;
    // A second registration makes no new adapter and does not ask the device again; it only brings
    // the adapter's mask up to date with the record. This is the way to change the mask of a
    // registered sink.
    if (isRegistered(sink)) {
        KLGEN_LOG(Detail::reportWarn, "pEventSink already register\n");
        static_cast<InnerEventSink*>(sink->adapter)->setEventMask(sink->eventMask);
        return Flat::done(true);
    }
    // The non-throwing form turns a failed allocation into a null pointer, so no exception for it
    // crosses the C interface.
    InnerEventSink* const adapter = new (std::nothrow) InnerEventSink(sink);
    if (!adapter) {
        KLGEN_FAIL(Detail::reportError, 0x10000004, "KLAPI_registerEventSink: no memory for the sink's adapter\n");
        return false;
    }
    // The record owns the adapter from here on, through this pointer; KLAPI_unregisterEventSink
    // finds it there and deletes it. A caller must leave both fields alone while the sink is
    // registered.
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
    if (!Flat::handle(device, "device", __func__) || !Flat::argument(sink, "sink", __func__))
        return false;
    // Also stops a second unregister of the same record, since the first one clears both fields;
    // the adapter is therefore deleted once.
    if (!isRegistered(sink)) {
        KLGEN_FAIL(Detail::reportError, 0x1000000D, "KLAPI_unregisterEventSink: the sink is not registered\n");
        return false;
    }
    InnerEventSink* const adapter = static_cast<InnerEventSink*>(sink->adapter);
    // The device is asked to let go of the adapter before it is deleted, because events reach the
    // record through it.
    bool const done = asDevice(device)->unregisterEventSink(adapter);
    delete adapter;
    // With both fields cleared the record can be registered again, with this device or another.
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
    return Flat::done(Flat::handle(stream, "stream", __func__) && Flat::handle(buffer, "buffer", __func__) &&
                      asStream(stream)->queueBuffer(asBuffer(buffer)));
}

bool KLAPI_CALL KLAPI_getNextBuffer(void* stream, void** buffer, unsigned int timeout)
{
    if (!Flat::handle(stream, "stream", __func__) || !Flat::argument(buffer, "buffer", __func__))
        return false;
    // The caller's pointer is an input as well as an output: its present value is handed to the
    // stream, and whatever the stream leaves is written back even when the call fails. Initialise
    // it before the first call.
    IGenBuffer* handle = asBuffer(*buffer);
    bool const done = asStream(stream)->getNextBuffer(&handle, timeout);
    *buffer = handle;
    return Flat::done(done);
}

unsigned int KLAPI_CALL KLAPI_getLostFrameCount(void* stream)
{
    if (!Flat::handle(stream, "stream", __func__))
        return 0;
    // A count of 0 can mean no lost frames or a refused handle. Clearing the last error before
    // asking lets the program tell the two apart.
    Corvane::Vedov::setLastError(0);
    return asStream(stream)->getLostFrameCount();
}

void KLAPI_CALL KLAPI_setBufferCfg(void* stream, unsigned int count, unsigned int size, bool flag)
{
    if (!Flat::handle(stream, "stream", __func__))
        return;
    asStream(stream)->setBufferCfg(count, size, flag);
    // The function returns nothing, so the last error is the caller's only sign: cleared here, set
    // when the handle was refused.
    Flat::done(true);
}

}  // extern "C"

namespace {

// A buffer's value: the buffer handle checked first, the last error
// cleared before the buffer is asked (it sets its own when it refuses, a
// buffer freed by acquisitionStop).
template <class Value>
Value bufferValue(void* buffer, char const* call, Value (IGenBuffer::*getter)(), Value failure)
{
    // The failure value, 0 or null, can also be a real answer, so a caller must look at the last
    // error to know which it got. The getter is a pointer to a member of the interface, and
    // calling through it still reaches the override of the actual buffer class.
    if (!Flat::handle(buffer, "buffer", call))
        return failure;
    Corvane::Vedov::setLastError(0);
    return (asBuffer(buffer)->*getter)();
}

}  // namespace

extern "C" {

const void* KLAPI_CALL KLAPI_getImage(void* buffer)
{
    // The type is given explicitly because nullptr has a type of its own, and deduction would
    // conflict with the getter's return type.
    return bufferValue<void const*>(buffer, __func__, &IGenBuffer::getImage, nullptr);
}

unsigned int KLAPI_CALL KLAPI_getFrameStatus(void* buffer)
{
    // The suffix in 0u matters: a plain 0 would be deduced as int and clash with the getter's
    // unsigned int.
    return bufferValue(buffer, __func__, &IGenBuffer::getFrameStatus, 0u);
}

unsigned int KLAPI_CALL KLAPI_getImageWidth(void* buffer)
{
    return bufferValue(buffer, __func__, &IGenBuffer::getImageWidth, 0u);
}

unsigned int KLAPI_CALL KLAPI_getImageHeight(void* buffer)
{
    return bufferValue(buffer, __func__, &IGenBuffer::getImageHeight, 0u);
}

unsigned int KLAPI_CALL KLAPI_getImageSize(void* buffer)
{
    return bufferValue(buffer, __func__, &IGenBuffer::getImageSize, 0u);
}

unsigned int KLAPI_CALL KLAPI_getImagePixelFormat(void* buffer)
{
    return bufferValue(buffer, __func__, &IGenBuffer::getImagePixelFormat, 0u);
}

uint64_t KLAPI_CALL KLAPI_getImageTimeStamp(void* buffer)
{
    // Here the literal 0 is an int, so the 64-bit value type has to be named.
    return bufferValue<uint64>(buffer, __func__, &IGenBuffer::getImageTimeStamp, 0);
}

uint64_t KLAPI_CALL KLAPI_getBlockId(void* buffer)
{
    return bufferValue<uint64>(buffer, __func__, &IGenBuffer::getBlockId, 0);
}

bool KLAPI_CALL KLAPI_getPayLoadTypes(void* buffer, SContainer* types)
{
    // Only null is refused, unlike the functions that check with Flat::container: a record of the
    // caller's own is accepted too, and initItemForContainer leaves its earlier items unfreed.
    if (!Flat::handle(buffer, "buffer", __func__) || !Flat::argument(types, "types", __func__))
        return false;
    CGenVector<EPayloadType> list;
    if (!asBuffer(buffer)->getPayLoadTypes(list))
        return false;
    // The item size of 4 matches the uint32_t writes below. An empty list leaves the container
    // unchanged, and the call still succeeds.
    if (list.size() && initItemForContainer(types, list.size(), 4, containerPayloadType)) {
        uint32_t* item = static_cast<uint32_t*>(types->items);
        for (unsigned int i = 0; i < list.size(); ++i)
            item[i] = list[i];
    }
    return Flat::done(true);
}

unsigned int KLAPI_CALL KLAPI_getChunkCount(void* buffer)
{
    return bufferValue(buffer, __func__, &IGenBuffer::getChunkCount, 0u);
}

bool KLAPI_CALL KLAPI_getChunkDataByIndex(void* buffer, unsigned int index, unsigned int* id, SContainer* texts)
{
    if (!Flat::handle(buffer, "buffer", __func__) || !Flat::argument(id, "id", __func__) ||
        !Flat::argument(texts, "texts", __func__))
        return false;
    CGenVector<CGenString> list;
    // The buffer writes the id straight to the caller's variable and judges the index itself; no
    // range check is made here. The texts container is filled only after this succeeds.
    if (!asBuffer(buffer)->getChunkDataByIndex(index, id, list))
        return false;
    Flat::fillTexts(texts, list);
    return Flat::done(true);
}

}  // extern "C"
