// What a frame costs a script against a C++ client: GetData into the
// client's own array (early bound) against GetData through IDispatch into a
// new variable each time, as a script's loop makes it. A frame waits in the
// camera's copies before each call, so neither waits for the camera.
// Reports the times and their ratio; it never fails.
//   mirelvoz_getdata_bench.exe <drive index>   (getdata_bench.sh sets the camera up)
#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>

#include "MirelVoz_h.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv)
{
    const LONG drive = argc > 1 ? std::atol(argv[1]) : 0;
    CoInitialize(nullptr);
    IMirelBuilder* builder = nullptr;
    CoCreateInstance(CLSID_MirelBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_IMirelBuilder,
                     reinterpret_cast<void**>(&builder));
    LONG type = 99, ret = 0;
    if (builder)
        builder->GetUsb3CameraType(drive, &type);
    IMirelCamera* camera = nullptr;
    IMirelProperty* property = nullptr;
    if (!builder || builder->CreateCamera(type, &camera) != S_OK || camera->OpenCamera(drive, &ret) != S_OK ||
        camera->GetProperty(&property) != S_OK) {
        std::printf("no camera on drive %ld\n", static_cast<long>(drive));
        return 0;
    }
    property->SetTimeout(120000);
    LONG roi[4] = {};
    property->GetROI(&roi[0], &roi[1], &roi[2], &roi[3]);
    const ULONG bytes = static_cast<ULONG>(roi[2]) * static_cast<ULONG>(roi[3]) * 4;
    camera->SetBufferSamples(1);
    camera->Play(&ret);
    IDispatch* dispatch = nullptr;
    camera->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    LPOLESTR name = const_cast<LPOLESTR>(L"GetData");
    DISPID id = DISPID_UNKNOWN;
    dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    SAFEARRAY* own = SafeArrayCreateVector(VT_UI1, 0, bytes);
    double arrayTime = 0, scriptTime = 0;
    const int rounds = 6;
    for (int i = 0; i <= rounds; ++i) {
        Sleep(2500);  // frames fill both copies
        VARIANT array;
        array.vt = VT_ARRAY | VT_UI1;
        array.parray = own;
        const double t0 = Now();
        camera->GetData(array, &ret);
        const double t1 = Now();
        Sleep(2500);
        VARIANT variable;
        VariantInit(&variable);
        VARIANT arg;
        arg.vt = VT_VARIANT | VT_BYREF;
        arg.pvarVal = &variable;
        DISPPARAMS params = {&arg, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        const double t2 = Now();
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        const double t3 = Now();
        VariantClear(&variable);
        std::printf("round %d: own array %.3f s, script variable %.3f s\n", i, t1 - t0, t3 - t2);
        if (i == 0)
            continue;  // the first array of a camera object is made on the spot
        arrayTime += t1 - t0;
        scriptTime += t3 - t2;
    }
    std::printf("%lu bytes a frame; mean own array %.3f s, script variable %.3f s, ratio %.2f\n",
                static_cast<unsigned long>(bytes), arrayTime / rounds, scriptTime / rounds, scriptTime / arrayTime);
    camera->Stop(&ret);
    SafeArrayDestroy(own);
    dispatch->Release();
    property->Release();
    camera->Release();
    builder->Release();
    CoUninitialize();
    return 0;
}
