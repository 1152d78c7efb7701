// Helpers of the DirectShow tests: a small COM pointer, graph building,
// the files the tests leave for the outside checks.
#pragma once

#include <streams.h>

#include <string>

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }
    void Reset()
    {
        if (p_ != nullptr)
            p_->Release();
        p_ = nullptr;
    }
    T** operator&()
    {
        Reset();
        return &p_;
    }
    void** Out() { return reinterpret_cast<void**>(&*this); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Initialises COM for a test (multithreaded, as a graph's owner may be).
class ComInit {
public:
    ComInit() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComInit() { CoUninitialize(); }
};

// The first pin of the filter with that direction, or null.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir);

// Connects the first free output pin of `from` to the first input pin of
// `to` directly (no intelligent connect).
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to);

// Runs the graph and waits for it to finish; returns the event code
// (EC_COMPLETE, EC_ERRORABORT ...) or 0 when nothing came. The wait is a
// safety net against a hang, not a measure of anything.
long RunToCompletion(IGraphBuilder* graph, long safety_ms = 60000);
// The same wait on a graph already running.
long WaitForEnd(IGraphBuilder* graph, long safety_ms = 60000);

// Adds Wine's AVI multiplexer and file writer behind `from`, writing `path`.
HRESULT AddAviWriter(IGraphBuilder* graph, IBaseFilter* from, const std::wstring& path,
                     IBaseFilter** mux_out = nullptr);

// An absolute Windows path for a file in the test's working folder.
std::wstring OutputPath(const wchar_t* name);
