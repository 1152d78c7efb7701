/*
 * Builds and runs small DirectShow graphs for the tests. AddAviWriter puts a multiplexer and a
 * file writer behind a filter and joins them with ConnectFilters, which takes the pins that
 * FirstPin finds. RunToCompletion starts a graph, leaves the waiting to WaitForEnd and stops the
 * graph again. The filter given to AddAviWriter must already be in the graph, because the pins are
 * connected through that graph.
 */
#include "dshow_test_util_win.h"

#include <cstdio>

namespace {

// Says which step of a graph build failed.
HRESULT Step(const char* what, HRESULT hr)
{
    if (FAILED(hr))
        std::fprintf(stderr, "graph step failed: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return hr;
}

}  // namespace

// The returned pin still carries the reference the enumerator gave it, so the caller must release
// it. Whether the pin is already connected is not looked at.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir)
            return pin;
        // A pin of the other direction is given back here, before the next one overwrites the
        // pointer.
        pin->Release();
    }
    return nullptr;
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to)
{
    IPin* out = FirstPin(from, PINDIR_OUTPUT);
    IPin* in = FirstPin(to, PINDIR_INPUT);
    // A filter without a pin of the needed direction gives E_FAIL. The null type leaves the media
    // type to the two pins.
    HRESULT hr = (out != nullptr && in != nullptr) ? graph->ConnectDirect(out, in, nullptr) : E_FAIL;
    if (out != nullptr)
        out->Release();
    if (in != nullptr)
        in->Release();
    return hr;
}

long WaitForEnd(IGraphBuilder* graph, long safety_ms)
{
    ComPtr<IMediaEvent> events;
    if (FAILED(graph->QueryInterface(IID_IMediaEvent, events.Out())))
        return 0;
    // Read the events themselves: Wine's WaitForCompletion ends on
    // EC_COMPLETE only.
    for (long waited = 0; waited < safety_ms; waited += 50) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // Each round waits up to 50 ms for an event, so the default limit of 60000 gives at most
        // 1200 rounds.
        if (events->GetEvent(&code, &p1, &p2, 50) != S_OK)
            continue;
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT)
            return code;
    }
    return 0;
}

long RunToCompletion(IGraphBuilder* graph, long safety_ms)
{
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.Out())))
        return 0;
    if (FAILED(control->Run()))
        return 0;
    long result = WaitForEnd(graph, safety_ms);
    // Also reached when the wait ran out, so the graph is not left running for the caller.
    control->Stop();
    return result;
}

HRESULT AddAviWriter(IGraphBuilder* graph, IBaseFilter* from, const std::wstring& path, IBaseFilter** mux_out)
{
    ComPtr<IBaseFilter> mux, writer;
    HRESULT hr;
    if (FAILED(hr = Step("create AVI mux",
                         CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, mux.Out())))) {
        return hr;
    }
    if (FAILED(hr = Step("create file writer", CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER,
                                                                IID_IBaseFilter, writer.Out())))) {
        return hr;
    }
    if (FAILED(hr = Step("add mux", graph->AddFilter(mux.get(), L"AVI Muxer"))))
        return hr;
    if (FAILED(hr = Step("add writer", graph->AddFilter(writer.get(), L"File Writer"))))
        return hr;
    // Wine's multiplexer refuses to pause in its initial interleaving mode
    // (none); it writes in full interleaving.
    ComPtr<IConfigInterleaving> interleaving;
    if (FAILED(hr = Step("IConfigInterleaving", mux->QueryInterface(IID_IConfigInterleaving, interleaving.Out())))) {
        return hr;
    }
    if (FAILED(hr = Step("put_Mode", interleaving->put_Mode(INTERLEAVE_FULL))))
        return hr;
    ComPtr<IFileSinkFilter2> sink;
    if (FAILED(hr = Step("IFileSinkFilter2", writer->QueryInterface(IID_IFileSinkFilter2, sink.Out()))))
        return hr;
    if (FAILED(hr = Step("SetFileName", sink->SetFileName(path.c_str(), nullptr))))
        return hr;
    if (FAILED(hr = Step("SetMode", sink->SetMode(AM_FILE_OVERWRITE))))
        return hr;
    // Wine's multiplexer reconnects its inputs when its output connects and
    // then fails on its own allocator: connect its output first.
    if (FAILED(hr = Step("connect mux to writer", ConnectFilters(graph, mux.get(), writer.get()))))
        return hr;
    if (FAILED(hr = Step("connect to mux", ConnectFilters(graph, from, mux.get()))))
        return hr;
    // The local pointer releases its own reference on return, so the caller's copy needs one of
    // its own.
    if (mux_out != nullptr) {
        *mux_out = mux.get();
        mux->AddRef();
    }
    return S_OK;
}

std::wstring OutputPath(const wchar_t* name)
{
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(name, MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the size needed, with no usable path in the buffer; then, as
    // on 0, the name is returned unchanged.
    return n > 0 && n < MAX_PATH ? std::wstring(full) : std::wstring(name);
}
