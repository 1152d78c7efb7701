#pragma once
// The recorder's graph owner; seen by the tests, which look into its graph.

#include <streams.h>

#include <string>

#include "measure/capture/ConvertSource.h"
#include "measure/capture/Convertor.h"
#include "measure/geometry/FTFontFactory.h"
#include "measure/capture/RecorderCore.h"

class CConvertorImpl : public CConvertor {
public:
    CConvertorImpl();
    ~CConvertorImpl() override;

    int64_t GetDuration() override;
    bool SetTimeStampFont(const wchar_t* fontFile) override;
    void SetAudioSource(IBaseFilter* captureFilter, IPin* inputPin) override;
    int Write(const uint8_t* pixels, int stride, int64_t timeMs) override;
    CSablonImage* GetRawImage() override { return m_pRawImage; }
    int OnStart() override;
    int OnStop() override;
    int OnBurn() override;
    int OnReset() override;

    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IBaseFilter* m_pSourceFilter = nullptr;
    CConvertSource* m_pSource = nullptr;
    IPin* m_pAudioPin = nullptr;
    IBaseFilter* m_pAudioFilter = nullptr;
    HANDLE m_hWriter = nullptr;
    volatile LONG m_bWriting = 0;
    FTFontFactory* m_pFontFactory = nullptr;
    FTFont* m_pFont = nullptr;
    wchar_t m_szTime[32] = {};
    int m_nSampleSize = 0;
    int m_nRowSize = 0;
    recorder::FrameStore m_Frames;
    CSablonImage* m_pRawImage = nullptr;
    // The span the frames handed to the file writer cover: the first one's
    // start and the last one's end, in the recorder's milliseconds.
    int64_t m_nFirstStartMs = 0;
    int64_t m_nLastEndMs = 0;
    // The wall-clock times burned into the first and the last frame written.
    recorder::CaptureTime m_FirstCapture;
    recorder::CaptureTime m_LastCapture;

private:
    // What stopped the graph build: the step that failed, in words that name
    // the filter, and the error DirectShow or COM gave for it (S_OK when the
    // step failed without one).
    struct BuildFailure {
        std::wstring what;
        HRESULT hr = S_OK;
    };
    bool BuildGraph();
    bool BuildChain(BuildFailure* failure);
    void AddSound();
    void ReportFailure(const BuildFailure& failure);
    void StoreFrame(recorder::HeldFrame* frame, const uint8_t* pixels, int stride, int64_t timeMs);
    void WriteFrame(recorder::HeldFrame* frame, int64_t endMs);
    void ReleaseGraph();
    static DWORD WINAPI WriterProc(LPVOID self);
    void WriteHeldFrames();
    void ReportWritten();
    // After the graph let go of the file: its frame time restamped to the
    // span they came in, or, holding no frame, the file removed and said so.
    void FinishFile();
};
