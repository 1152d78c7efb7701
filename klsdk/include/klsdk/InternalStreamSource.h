#pragma once

// The frame source of one camera channel as the public classes see it; the
// work is done by its engine, which owns the frame thread and the pool.

#include "klsdk/InternalCamera.h"
#include "klsdk/Interface/Frame.h"

#include "Memory/SharedPtr.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace GenIVoz {

class KLSDK_API CInternalStreamSource {
public:
    enum EGrabStrategy { grabOneByOne = 0, grabLatestImageOnly = 1, grabLatestImages = 2 };
    typedef Vedov::TFunction1<void, CFrame const&> FrameProc;
    class KLSDK_LOCAL Impl;

    CInternalStreamSource(Memory::TSharedPtr<CInternalCamera> const& camera, unsigned short channel);
    ~CInternalStreamSource();
    CInternalStreamSource(CInternalStreamSource const&) = delete;
    CInternalStreamSource& operator=(CInternalStreamSource const&) = delete;

    bool startGrabbing(Vedov::UInt64 maxImagesGrabbed, EGrabStrategy strategy);
    bool stopGrabbing();
    bool attachGrabbing(FrameProc proc);
    bool detachGrabbing(FrameProc proc);
    bool isGrabbing();
    bool getFrame(CFrame& frame, unsigned int timeoutMilliseconds) const;
    unsigned int getLostFrameCount() const;

    Memory::TSharedPtr<Impl> getImpl() const { return m_impl; }

private:
    Memory::TSharedPtr<Impl> m_impl;
};

}  // namespace GenIVoz
}  // namespace Corvane
