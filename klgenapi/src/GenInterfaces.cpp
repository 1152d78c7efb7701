/*
 * Defines the constructors, assignments and destructors of the interface base classes. Apart from
 * IGenEventSink, their copy operations take nothing from the source, so a derived class has to
 * copy its own state. IGenEventSink carries an event mask, which starts at 0 and travels with
 * copies.
 */
#include "klgenapi/GenInterfaces.h"

namespace KLGenApi {

IGenInterface::IGenInterface() {}
IGenInterface::IGenInterface(const IGenInterface&) {}
IGenInterface& IGenInterface::operator=(const IGenInterface&) { return *this; }
IGenInterface::~IGenInterface() {}

IGenDevice::IGenDevice() {}
IGenDevice::IGenDevice(const IGenDevice&) {}
IGenDevice& IGenDevice::operator=(const IGenDevice&) { return *this; }
IGenDevice::~IGenDevice() {}

IGenStream::IGenStream() {}
IGenStream::IGenStream(const IGenStream&) {}
IGenStream& IGenStream::operator=(const IGenStream&) { return *this; }
IGenStream::~IGenStream() {}

IGenBuffer::IGenBuffer() {}
IGenBuffer::IGenBuffer(const IGenBuffer&) {}
IGenBuffer& IGenBuffer::operator=(const IGenBuffer&) { return *this; }
IGenBuffer::~IGenBuffer() {}

IGenParameter::IGenParameter() {}
// CGenParameter's copy constructor calls this and then builds its own record.
IGenParameter::IGenParameter(const IGenParameter&) {}
IGenParameter& IGenParameter::operator=(const IGenParameter&) { return *this; }
IGenParameter::~IGenParameter() {}

IGenEventSink::IGenEventSink() : m_eventMask(0) {}
IGenEventSink::IGenEventSink(const IGenEventSink& other) : m_eventMask(other.m_eventMask) {}
IGenEventSink& IGenEventSink::operator=(const IGenEventSink& other)
{
    m_eventMask = other.m_eventMask;
    return *this;
}
IGenEventSink::~IGenEventSink() {}

// Replaces the mask as a whole; to add a bit, combine it with getEventMask first.
void IGenEventSink::setEventMask(unsigned char mask) { m_eventMask = mask; }
unsigned char IGenEventSink::getEventMask() const { return m_eventMask; }

}  // namespace KLGenApi
