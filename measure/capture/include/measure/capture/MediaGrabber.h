#pragma once
// The media grabber: a renderer that takes 32-bit RGB video at the end of a
// graph and hands each frame to a callback on a worker thread of its own, so
// that the graph's streaming thread never waits for the program.

#include <windows.h>

#include <cstdint>

struct IBaseFilter;

class CMediaGrabberCallback {
public:
    virtual ~CMediaGrabberCallback() = default;
    virtual int OnSample(BYTE* frame, int user) = 0;
};

class CMediaGrabber {
public:
    static CMediaGrabber* Create();

    virtual ~CMediaGrabber() = default;
    virtual void SetCallback(CMediaGrabberCallback* callback) = 0;
    virtual int GetFilter(IBaseFilter** filter) = 0;
    virtual ULONG Release() = 0;
    virtual ULONG AddRef() = 0;
    virtual void GetVideoSize(int* width, int* height) = 0;

    CMediaGrabberCallback* m_pCallback = nullptr;
    int m_nUser = 0;
};
