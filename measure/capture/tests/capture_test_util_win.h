// Helpers of the recorder and grabber tests: a sink that keeps what the
// push source delivers, the recorder's messages, an observer, and the
// frames of an AVI file read back.
#pragma once

#include <streams.h>

#include <string>
#include <vector>

#include "measure/capture/ConvertSource.h"
#include "measure/capture/Convertor.h"
#include "measure/capture/RecorderCore.h"
#include "platform/dshow/tests/dshow_test_util_win.h"

// Renders RGB video at once (the tests run their graphs without a clock)
// and keeps each sample's times and bytes.
class CKeepingSink : public CBaseRenderer {
public:
    struct Sample {
        REFERENCE_TIME start, end;
        std::vector<BYTE> bytes;
    };
    explicit CKeepingSink(HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    std::vector<Sample> Samples();

private:
    CCritSec m_ListLock;
    std::vector<Sample> m_Samples;
};

// A graph of the push source and a downstream filter, run without a clock.
struct PushGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source_filter;
    CConvertSource* source = nullptr;
    ComPtr<IMediaControl> control;
    // Builds the graph with the format set; false when a step fails.
    bool Build(int width, int height, int bits, IBaseFilter* downstream);
};

// Collects the recorder's messages for the length of a test.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    static std::vector<std::wstring> Texts();
};

// Records state changes and progress; signals when a write has ended.
class RecordingObserver : public CConvertorObserver {
public:
    RecordingObserver();
    ~RecordingObserver() override;
    void OnStateChanged(int oldState, int newState) override;
    void OnProgress(int percent) override;
    // Waits for a change to state 0 or 2; the wait is a safety net only.
    bool WaitForEnd();

    CCritSec lock;
    std::vector<std::pair<int, int>> states;
    std::vector<int> progress;
    HANDLE ended;
};

// The video frames (chunk payloads) and stream count of an AVI file.
struct AviContents {
    int streams = 0;
    std::vector<std::vector<BYTE>> frames;
    // The headers' timing; `timed` when they were found.
    bool timed = false;
    recorder::AviTiming timing;
    // How long a player plays it: frames x scale / rate.
    double Seconds() const { return timing.rate == 0 ? 0 : double(timing.length) * timing.scale / timing.rate; }
};
bool ReadAvi(const std::wstring& path, AviContents* contents);

bool FileExists(const std::wstring& path);
