// The exported stream source: every call goes to the SDK's stream source,
// which this object alone holds.

#include "klsdk/Interface/ApiObjects.h"

#include "klsdk/SdkLog.h"

namespace Corvane {
namespace GenIVoz {

IStreamSource::~IStreamSource() {}

CStreamSource::~CStreamSource() {}

bool CStreamSource::startGrabbing(Vedov::UInt64 maxImagesGrabbed, CInternalStreamSource::EGrabStrategy strategy)
{
    return Detail::succeeded(m_source->startGrabbing(maxImagesGrabbed, strategy));
}

bool CStreamSource::stopGrabbing() { return Detail::succeeded(m_source->stopGrabbing()); }

bool CStreamSource::isGrabbing() { return m_source->isGrabbing(); }

bool CStreamSource::getFrame(CFrame& frame, unsigned int timeoutMilliseconds)
{
    return Detail::succeeded(m_source->getFrame(frame, timeoutMilliseconds));
}

bool CStreamSource::attachGrabbing(FrameProc proc) { return Detail::succeeded(m_source->attachGrabbing(proc)); }

bool CStreamSource::detachGrabbing(FrameProc proc) { return Detail::succeeded(m_source->detachGrabbing(proc)); }

}  // namespace GenIVoz
}  // namespace Corvane
