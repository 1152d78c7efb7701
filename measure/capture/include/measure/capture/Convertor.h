#pragma once
// The recorder: turns the frames a camera (or the slide show) hands it into
// an AVI file, written as they come (live mode) or from a buffer of the last
// seconds when the user saves (buffered mode).

#include <windows.h>

#include <cstdint>

class CSablonImage;
struct IBaseFilter;
struct IPin;

enum RecorderState { RecorderIdle = 0, RecorderRunning = 1, RecorderError = 2 };

class CConvertorObserver {
public:
    virtual ~CConvertorObserver() = default;
    virtual void OnStateChanged(int oldState, int newState) = 0;
    // 0..100 while buffered frames are written.
    virtual void OnProgress(int percent) = 0;
};

class CConvertor {
public:
    static CConvertor* Create();
    static void Release(CConvertor* recorder);

    virtual ~CConvertor();
    virtual void SetDuration(int64_t ms);
    virtual int64_t GetDuration();
    virtual bool SetTimeStampFont(const wchar_t* fontFile);
    virtual void SetAudioSource(IBaseFilter* captureFilter, IPin* inputPin);
    virtual int Write(const uint8_t* pixels, int stride, int64_t timeMs) = 0;
    virtual CSablonImage* GetRawImage() = 0;
    virtual int Start();
    virtual int Stop();
    virtual int Burn();
    virtual int Reset();
    virtual int OnStart();
    virtual int OnStop();
    virtual int OnBurn();
    virtual int OnReset();

    void SetFileName(const wchar_t* path);
    void SetErrorSubject(const wchar_t* text);
    void SetVideoSize(int width, int height, int bits);
    void SetMovieFormat(int format);
    void SetMovieQuality(int quality);
    void SetRegion(int on, const RECT* rect);
    void SetTimeStampColor(int c0, int c1, int c2);
    void SetState(int state);

    wchar_t* m_pFileName = nullptr;
    wchar_t* m_pErrorSubject = nullptr;
    CConvertorObserver* m_pObserver = nullptr;
    int m_nMovieFormat = 1;
    int m_nMovieQuality = 1;
    int m_bTimeStamp = 1;
    int m_nTimeStampSize = 36;
    uint32_t m_nTimeStampColor = 255;
    int m_bSound = 1;
    int m_nState = RecorderIdle;
    int m_bLiveMode = 1;
    int m_bRegion = 0;
    RECT m_rcRegion = {0, 0, 0, 0};
    int64_t m_nDuration = 10000;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nStride = 0;
    int m_nBits = 32;
    int m_bTopDown = 0;
    int m_bRawMode = 0;
    int m_nRawFrameSize = 0;
    // Most bytes buffered mode holds; 0 takes half of the physical memory
    // free when recording starts.
    uint64_t m_nMemoryBudget = 0;
    // Frames the file writer was handed since the graph was built: 0 after a
    // recording that kept nothing (no file is left then).
    int64_t m_nFramesWritten = 0;

protected:
    CConvertor() = default;
    CConvertor(const CConvertor&) = delete;
    CConvertor& operator=(const CConvertor&) = delete;
};

// Every failure the recorder reports goes through this function (an error
// message box without owner and caption by default); a test puts its own in.
typedef void (*RecorderMessageFunction)(const wchar_t* text);
RecorderMessageFunction SetRecorderMessageFunction(RecorderMessageFunction function);
