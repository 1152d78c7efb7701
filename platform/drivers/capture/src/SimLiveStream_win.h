// The streaming side every simulated device shares: a live source delivers
// only while the graph runs, and paces itself on the graph clock.
#pragma once

#include <streams.h>

namespace simcap {

class CSimLiveStream : public CSourceStream {
public:
    CSimLiveStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pFilter, LPCWSTR pName)
        : CSourceStream(pObjectName, phr, pFilter, pName)
    {}

protected:
    virtual bool FilterRunning() = 0;

    // Waits for Run; a request that is neither run nor pause (stop, exit)
    // is left for the thread's own loop.
    HRESULT DoBufferProcessingLoop() override;

    // Waits until the stream time reaches `due`. A pending request (stop)
    // ends the wait: the allocator is decommitted by then, so what is
    // delivered next goes nowhere and the loop returns to the request.
    void WaitForStreamTime(REFERENCE_TIME due, DWORD pace_without_clock_ms);
};

}  // namespace simcap
