/*
 * Holds a streaming thread back until the filter runs, then hands over to the base class loop;
 * pacing works by polling the stream time.
 */
#include "SimLiveStream_win.h"

namespace simcap {

HRESULT CSimLiveStream::DoBufferProcessingLoop()
{
    while (!FilterRunning()) {
        Command com;
        if (CheckRequest(&com)) {
            if (com != CMD_PAUSE && com != CMD_RUN)
                return S_FALSE;
            Reply(S_OK);
        }
        Sleep(1);
    }
    return CSourceStream::DoBufferProcessingLoop();
}

void CSimLiveStream::WaitForStreamTime(REFERENCE_TIME due, DWORD pace_without_clock_ms)
{
    // Gives up after 500 sleeps of 2 ms, even if due is not reached.
    for (int waited = 0; waited < 1000; waited += 2) {
        CRefTime now;
        if (FAILED(m_pFilter->StreamTime(now))) {
            Sleep(pace_without_clock_ms);
            return;
        }
        if (now.m_time >= due || CheckRequest(nullptr))
            return;
        Sleep(2);
    }
}

}  // namespace simcap
