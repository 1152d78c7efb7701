// Media types: what each pin takes and offers, enumeration positions, and
// the deep copy and free of AM_MEDIA_TYPE counted through a malloc spy.
#include <gtest/gtest.h>

#include "platform/dshow/mjpeg/src/MJPGEnc_win.h"
#include "TestRenderer_win.h"
#include "TestSource_win.h"
#include "dshow_test_util_win.h"

namespace {

// Builds an uncompressed type unless a compression code is given. A negative height describes
// top-down rows. The returned object owns its format block.
CMediaType VideoType(const GUID& subtype, WORD bits, LONG width, LONG height, DWORD compression = BI_RGB)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    // The format type and the block must agree: whoever reads the type casts the block according
    // to that GUID.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    vih->bmiHeader.biCompression = compression;
    return mt;
}

// Asks each pin directly through QueryAccept, without a graph, then tries one connection with a
// refused type.
TEST(DShowMediaTypeTest, PinsAcceptOnlyTheirTypes)
{
    ComInit com;
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> encoder, source, renderer;
    CMJPGEnc::CreateInstance(nullptr, &hr)->NonDelegatingQueryInterface(IID_IBaseFilter, encoder.Out());
    auto* test_source = static_cast<CTestSource*>(CTestSource::CreateInstance(nullptr, &hr));
    // The raw pointer is kept for Stream(); the reference that keeps the filter alive is the one
    // handed to the ComPtr.
    test_source->NonDelegatingQueryInterface(IID_IBaseFilter, source.Out());
    (new CTestRenderer(nullptr, &hr))->NonDelegatingQueryInterface(IID_IBaseFilter, renderer.Out());
    // These three pins carry references that are released by hand at the end of the test.
    IPin* encoder_in = FirstPin(encoder.get(), PINDIR_INPUT);
    IPin* source_out = FirstPin(source.get(), PINDIR_OUTPUT);
    IPin* renderer_in = FirstPin(renderer.get(), PINDIR_INPUT);
    ASSERT_TRUE(encoder_in && source_out && renderer_in);

    // A video type with a valid subtype but no format block, so there is no size or depth to read.
    CMediaType no_format(&MEDIATYPE_Video);
    no_format.SetSubtype(&MEDIASUBTYPE_RGB32);
    CMediaType audio(&MEDIATYPE_Audio);
    // S_FALSE is a success code, so the exact value is compared; SUCCEEDED would count a refusal
    // as acceptance.
    struct Case {
        const char* what;
        IPin* pin;
        CMediaType type;
        HRESULT expected;
    } cases[] = {
        {"encoder takes RGB24", encoder_in, VideoType(MEDIASUBTYPE_RGB24, 24, 640, 480), S_OK},
        {"encoder takes top-down RGB32", encoder_in, VideoType(MEDIASUBTYPE_RGB32, 32, 640, -480), S_OK},
        {"encoder refuses YUY2", encoder_in, VideoType(MEDIASUBTYPE_YUY2, 16, 640, 480, MAKEFOURCC('Y', 'U', 'Y', '2')),
         S_FALSE},
        {"encoder refuses RGB565", encoder_in, VideoType(MEDIASUBTYPE_RGB565, 16, 640, 480), S_FALSE},
        {"encoder refuses a subtype at odds with its depth", encoder_in, VideoType(MEDIASUBTYPE_RGB32, 24, 64, 48),
         S_FALSE},
        {"encoder refuses a zero height", encoder_in, VideoType(MEDIASUBTYPE_RGB24, 24, 64, 0), S_FALSE},
        {"encoder refuses a type without format", encoder_in, no_format, S_FALSE},
        {"encoder refuses audio", encoder_in, audio, S_FALSE},
        {"source refuses a type differing in details", source_out, VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240),
         S_FALSE},
        {"source refuses another size", source_out, VideoType(MEDIASUBTYPE_RGB32, 32, 640, 480), S_FALSE},
        {"renderer takes RGB32", renderer_in, VideoType(MEDIASUBTYPE_RGB32, 32, 64, 48), S_OK},
        {"renderer refuses RGB24", renderer_in, VideoType(MEDIASUBTYPE_RGB24, 24, 64, 48), S_FALSE},
    };
    // The source's exact type, as it offers it, is the one it accepts.
    CMediaType offered;
    ASSERT_EQ(test_source->Stream()->GetMediaType(0, &offered), S_OK);
    EXPECT_EQ(source_out->QueryAccept(&offered), S_OK);
    for (Case& c : cases)
        EXPECT_EQ(c.pin->QueryAccept(&c.type), c.expected) << c.what;

    // A connection with a refused type fails and leaves both pins free.
    CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 16, 64, 48, MAKEFOURCC('Y', 'U', 'Y', '2'));
    // Called on the input pin itself, the way an output pin proposes a connection, so the refusal
    // is the encoder's own answer.
    EXPECT_EQ(encoder_in->ReceiveConnection(source_out, &yuy2), VFW_E_TYPE_NOT_ACCEPTED);
    ComPtr<IPin> peer;
    EXPECT_EQ(encoder_in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    source_out->Release();
    encoder_in->Release();
    renderer_in->Release();
}

// Checks which type positions each pin offers, first by calling GetMediaType and then through the
// enumerator.
TEST(DShowMediaTypeTest, PositionsBeyondTheLastAndNegative)
{
    ComInit com;
    HRESULT hr = S_OK;
    auto* source = static_cast<CTestSource*>(CTestSource::CreateInstance(nullptr, &hr));
    ComPtr<IBaseFilter> source_filter;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, source_filter.Out());
    CMJPGEnc* encoder = static_cast<CMJPGEnc*>(CMJPGEnc::CreateInstance(nullptr, &hr));
    ComPtr<IBaseFilter> encoder_filter;
    encoder->NonDelegatingQueryInterface(IID_IBaseFilter, encoder_filter.Out());
    // GetPin returns the pin without adding a reference, so these two are not released. Pin 0 is
    // the input and pin 1 the output.
    CBasePin* encoder_out = encoder->GetPin(1);
    CBasePin* encoder_in = encoder->GetPin(0);
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
    graph->AddFilter(source_filter.get(), L"Source");
    graph->AddFilter(encoder_filter.get(), L"Encoder");

    CMediaType mt;
    // Before the input connects the output offers nothing.
    EXPECT_TRUE(FAILED(encoder_out->GetMediaType(0, &mt)));
    // The output type is derived from the connected input, so the table below needs this
    // connection first.
    ASSERT_HRESULT_SUCCEEDED(ConnectFilters(graph.get(), source_filter.get(), encoder_filter.get()));

    // VFW_S_NO_MORE_ITEMS is a success code too, so the end of the list and a negative position
    // can only be told apart by the exact value.
    struct Case {
        const char* what;
        CBasePin* pin;
        int position;
        HRESULT expected;
    } cases[] = {
        {"source 0", source->Stream(), 0, S_OK},
        {"source 1", source->Stream(), 1, VFW_S_NO_MORE_ITEMS},
        {"source 7", source->Stream(), 7, VFW_S_NO_MORE_ITEMS},
        {"source -1", source->Stream(), -1, E_INVALIDARG},
        {"encoder output 0", encoder_out, 0, S_OK},
        {"encoder output 1", encoder_out, 1, VFW_S_NO_MORE_ITEMS},
        {"encoder output -1", encoder_out, -1, E_INVALIDARG},
        {"encoder input 0 (takes, offers nothing)", encoder_in, 0, VFW_S_NO_MORE_ITEMS},
        {"encoder input -3", encoder_in, -3, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so nothing from the case before can be left in it.
        CMediaType type;
        EXPECT_EQ(c.pin->GetMediaType(c.position, &type), c.expected) << c.what;
    }

    // The encoder's output: MJPG of the input's size, upright.
    ASSERT_EQ(encoder_out->GetMediaType(0, &mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_MJPG));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.Format());
    EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(vih->bmiHeader.biWidth, 320);
    EXPECT_EQ(vih->bmiHeader.biHeight, 240);
    // In units of 100 ns: 400000 is 40 ms a frame, or 25 frames a second.
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);

    // The enumerator walks the same positions.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_HRESULT_SUCCEEDED(encoder_out->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    // Three types are asked for and one exists, so the call returns S_FALSE and the count tells
    // how many entries are filled.
    EXPECT_EQ(types->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    // Each entry is a separate block with its own format block, and the caller has to free both.
    for (ULONG i = 0; i < fetched; ++i)
        DeleteMediaType(got[i]);
    // The count pointer may be null only when a single type is asked for, which the next line
    // confirms with two.
    EXPECT_EQ(types->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(types->Next(2, got, nullptr), E_INVALIDARG);
    // Leaving the graph disconnects the pins while both filters still exist.
    graph->RemoveFilter(encoder_filter.get());
    graph->RemoveFilter(source_filter.get());
}

// Counts task-memory blocks handed out and given back.
class CountingSpy : public IMallocSpy {
public:
    // Both counters change through interlocked calls, since COM may allocate on other threads.
    // Reallocation is not counted: the block stays one allocation and one free.
    LONG allocated = 0;
    LONG freed = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts, because the spy lives on the test's stack and must not delete itself. It
    // has to stay alive until it is revoked.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Asks for no extra room, so the block COM gets is the block the program sees, and the other
    // hooks pass pointers through unchanged.
    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    STDMETHODIMP_(void*) PostAlloc(void* pActual) override
    {
        // A failed allocation hands out no block; PreFree skips null in the same way, so the two
        // counts can balance.
        if (pActual != nullptr)
            InterlockedIncrement(&allocated);
        return pActual;
    }
    STDMETHODIMP_(void*) PreFree(void* pRequest, BOOL) override
    {
        if (pRequest != nullptr)
            InterlockedIncrement(&freed);
        return pRequest;
    }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    STDMETHODIMP_(SIZE_T) PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL) override
    {
        *ppNewRequest = pRequest;
        return cbRequest;
    }
    STDMETHODIMP_(void*) PostRealloc(void* pActual, BOOL) override { return pActual; }
    STDMETHODIMP_(void*) PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}
};

// Lives on the stack and does not delete itself at zero, so the test can read the count at any
// time. It starts at 1 for the test's own reference.
class CountedUnknown : public IUnknown {
public:
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
};

TEST(DShowMediaTypeTest, CopiesAreDeepAndFreedWithoutLeaks)
{
    ComInit com;
    CountingSpy spy;
    // Registered before the first media type is made, so that all the blocks of the types are
    // counted.
    ASSERT_HRESULT_SUCCEEDED(CoRegisterMallocSpy(&spy));
    CountedUnknown unknown;
    {
        CMediaType original = VideoType(MEDIASUBTYPE_RGB32, 32, 64, 48);
        original.pUnk = &unknown;
        // The pointer was stored directly, so the reference that the original will release is
        // added by hand; the count is now 2.
        unknown.AddRef();
        {
            CMediaType copy(original);
            EXPECT_NE(copy.Format(), original.Format());
            EXPECT_TRUE(copy == original);
            // The test, the original and the copy hold one each.
            EXPECT_EQ(unknown.refs, 3);
            // Changing the copy's format leaves the original alone.
            reinterpret_cast<VIDEOINFOHEADER*>(copy.Format())->bmiHeader.biWidth = 99;
            EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(original.Format())->bmiHeader.biWidth, 64);
            CMediaType assigned;
            assigned = copy;
            assigned = original;  // the earlier format block is freed
            // The block must not be freed before it is copied from.
            assigned = assigned;  // and self-assignment changes nothing
            EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(assigned.Format())->bmiHeader.biWidth, 64);
            AM_MEDIA_TYPE* created = CreateMediaType(&original);
            ASSERT_NE(created, nullptr);
            // The test, original, copy, assigned and created hold one each. The repeated
            // assignments released what they replaced.
            EXPECT_EQ(unknown.refs, 5);
            DeleteMediaType(created);
            AM_MEDIA_TYPE bare;
            ASSERT_HRESULT_SUCCEEDED(CopyMediaType(&bare, &original));
            // Frees the format block and releases the unknown but not the struct, which is on the
            // stack; DeleteMediaType above frees the struct as well.
            FreeMediaType(bare);
            EXPECT_EQ(bare.pbFormat, nullptr);
            EXPECT_EQ(bare.pUnk, nullptr);
            // Growing the block must keep its contents, so the width of 99 survives.
            copy.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) + 64);
            EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(copy.Format())->bmiHeader.biWidth, 99);
        }
        // Copy and assigned are gone; the test and the original remain.
        EXPECT_EQ(unknown.refs, 2);
    }
    EXPECT_EQ(unknown.refs, 1);
    LONG allocated = spy.allocated, freed = spy.freed;
    CoRevokeMallocSpy();
    // Shows that the spy was really called, as two zeros would also be equal. The format blocks of
    // original, copy, assigned and bare, and the two blocks of created, already make six.
    EXPECT_GT(allocated, 5);
    EXPECT_EQ(allocated, freed);
}

}  // namespace
