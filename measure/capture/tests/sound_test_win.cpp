// The recorder's sound stream with a compressor that the search finds: a
// pass-through "ADPCM" filter registered in the audio compressor category
// and created from this process's own class object.
#include <gtest/gtest.h>

#include <algorithm>

#include "ConvertorImpl_win.h"
#include "capture_test_util_win.h"
#include "platform/drivers/capture/tests/simcap_test_util_win.h"

// Defined here, after every header that declares the system's identifiers.
#include <initguid.h>

// {6F1D3B52-8C47-4E0A-9D21-5B7E4C3A2F90}
DEFINE_GUID(CLSID_TestAdpcm, 0x6f1d3b52, 0x8c47, 0x4e0a, 0x9d, 0x21, 0x5b, 0x7e, 0x4c, 0x3a, 0x2f, 0x90);

namespace {

// The output type offered is the input's current type, so Transform can copy bytes unchanged and
// the samples still match their declared format.
class CTestAdpcm : public CTransformFilter {
public:
    CTestAdpcm() : CTransformFilter(NAME("test adpcm"), nullptr, CLSID_TestAdpcm) {}
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        return IsEqualGUID(*mt->Type(), MEDIATYPE_Audio) && IsEqualGUID(*mt->FormatType(), FORMAT_WaveFormatEx)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The output type goes unchecked here; GetMediaType offers just the one type, the input's own.
    HRESULT CheckTransform(const CMediaType* in, const CMediaType*) override { return CheckInputType(in); }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        // Position 0 is the single offer, and it exists once the input is connected, because it is
        // read from that connection.
        if (position > 0 || !m_pInput->IsConnected())
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 2;
        // This asks for 176400 bytes per buffer. Transform limits itself to the real size of each
        // output sample, so it does not depend on this figure being granted.
        props->cbBuffer = 44100 * 4;
        ALLOCATOR_PROPERTIES actual;
        return allocator->SetProperties(props, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE *a = nullptr, *b = nullptr;
        in->GetPointer(&a);
        out->GetPointer(&b);
        // The smaller of the two sizes bounds the copy: input longer than the output buffer is
        // cut, and the length set below tells downstream how many bytes are valid.
        LONG n = std::min(in->GetActualDataLength(), out->GetSize());
        memcpy(b, a, n);
        out->SetActualDataLength(n);
        return S_OK;
    }
};

// The object lives on the test's stack, so its reference counts are constants and Release never
// deletes it. It has to outlive its class registration, which the test revokes before returning.
class AdpcmFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        auto* filter = new CTestAdpcm;
        // A new filter starts with a count of zero. This temporary reference holds it through the
        // query; the release below then leaves the caller's reference alone, or destroys the
        // filter if the query failed.
        filter->NonDelegatingAddRef();
        HRESULT hr = filter->NonDelegatingQueryInterface(riid, ppv);
        filter->NonDelegatingRelease();
        ++created;
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    int created = 0;
};

// Registering and unregistering must use the same instance name, or the entry would stay behind in
// the category.
constexpr wchar_t kInstance[] = L"Test ADPCM Codec";

// The category entry lives for the test only.
class CompressorEntry {
public:
    // COM must already be initialised. A failure here shows only through registered(), which the
    // test asserts before going on.
    CompressorEntry()
    {
        if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                    mapper_.Out()))) {
            return;
        }
        REGFILTER2 rf2 = {};
        rf2.dwVersion = 2;
        // This merit keeps the filter out of automatic graph building, while a search of the
        // category still finds it.
        rf2.dwMerit = MERIT_DO_NOT_USE;
        registered_ = SUCCEEDED(mapper_->RegisterFilter(CLSID_TestAdpcm, L"Test ADPCM", nullptr,
                                                        &CLSID_AudioCompressorCategory, kInstance, &rf2));
    }
    ~CompressorEntry()
    {
        if (registered_)
            mapper_->UnregisterFilter(&CLSID_AudioCompressorCategory, kInstance, CLSID_TestAdpcm);
    }
    bool registered() const { return registered_; }

private:
    ComPtr<IFilterMapper2> mapper_;
    bool registered_ = false;
};

// Found and connected to the sound device, the compressor's stream is one
// Wine's multiplexer refuses: the line is enabled, and the recording goes
// on with its video alone.
TEST(RecorderSound, ACompressorTheMultiplexerRefusesLeavesVideoOnly)
{
    // Declared first so that it is destroyed last, after the COM pointers and the category entry
    // have let go.
    ComInit com;
    ASSERT_HRESULT_SUCCEEDED(RegisterSimCap());
    AdpcmFactory factory;
    DWORD cookie = 0;
    // With this registration, creating the class inside this process reaches the factory above,
    // with no server DLL registered for it.
    ASSERT_HRESULT_SUCCEEDED(
        CoRegisterClassObject(CLSID_TestAdpcm, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    CompressorEntry entry;
    ASSERT_TRUE(entry.registered());
    MessageLog messages;
    ComPtr<IBaseFilter> audio;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_AudioInputDeviceCategory, L"SimAudio Line Capture", &audio));
    // The pin comes back as a raw pointer whose reference is given up by hand after the recorder
    // is gone.
    IPin* line = FirstPin(audio.get(), PINDIR_INPUT);
    ASSERT_NE(line, nullptr);
    ComPtr<IAMAudioInputMixer> mixer;
    ASSERT_HRESULT_SUCCEEDED(line->QueryInterface(IID_IAMAudioInputMixer, mixer.Out()));
    {
        CConvertor* r = CConvertor::Create();
        r->SetAudioSource(audio.get(), line);
        r->SetVideoSize(32, 32, 32);
        r->SetFileName(OutputPath(L"sound_refused.avi").c_str());
        ASSERT_EQ(r->Start(), 1);
        // One creation shows that the recorder's search picked this compressor.
        EXPECT_EQ(factory.created, 1);
        BOOL enabled = FALSE;
        mixer->get_Enable(&enabled);
        EXPECT_TRUE(enabled);
        IGraphBuilder* graph = static_cast<CConvertorImpl*>(r)->m_pGraph;
        ComPtr<IBaseFilter> in_graph;
        // Both sound filters are still in the graph after Start, although the file gets no sound
        // stream.
        EXPECT_HRESULT_SUCCEEDED(graph->FindFilterByName(L"Audio", &in_graph));
        EXPECT_HRESULT_SUCCEEDED(graph->FindFilterByName(L"Audio Encoder", &in_graph));
        std::vector<BYTE> frame(32 * 32 * 4, 9);
        // Each frame is 32 rows of 128 bytes (32 pixels of 4 bytes), 4096 in all, written at 0,
        // 100 and 200.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(r->Write(frame.data(), 128, i * 100), 1);
        EXPECT_EQ(r->Stop(), 1);
        CConvertor::Release(r);
    }
    line->Release();
    CoRevokeClassObject(cookie);
    // The refusal must not raise a message either.
    EXPECT_TRUE(MessageLog::Texts().empty());
    AviContents avi;
    ASSERT_TRUE(ReadAvi(OutputPath(L"sound_refused.avi"), &avi));
    EXPECT_EQ(avi.streams, 1);
    EXPECT_EQ(avi.frames.size(), 3u);
}

}  // namespace
