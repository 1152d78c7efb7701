// Takes one frame from the Sablon disk camera on a physical drive, saves it
// as a BMP file and prints how a refusal reads. Built from the kit alone:
//   x86_64-w64-mingw32-g++ -I. frame_client.cpp MirelVoz_i.c -lole32 -loleaut32 -luuid
//   frame_client.exe [drive] [folder]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MirelVoz_h.h"

// The description of the calling thread's last failure.
static std::wstring LastError()
{
    std::wstring text;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK) {
        BSTR description = nullptr;
        info->GetDescription(&description);
        if (description)
            text = description;
        SysFreeString(description);
        info->Release();
    }
    return text;
}

int main(int argc, char** argv)
{
    const LONG drive = argc > 1 ? std::atol(argv[1]) : 0;
    const std::string folder = argc > 2 ? argv[2] : ".";
    CoInitialize(nullptr);
    IMirelBuilder* builder = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MirelBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_IMirelBuilder,
                                reinterpret_cast<void**>(&builder)))) {
        std::printf("MirelVoz is not registered: regsvr32 MirelVoz.dll\n");
        return 1;
    }
    LONG type = 99, ret = 0;
    builder->GetUsb3CameraType(drive, &type);  // the type is also the result: read the out value
    IMirelCamera* camera = nullptr;
    IMirelProperty* property = nullptr;
    if (builder->CreateCamera(type, &camera) != S_OK || camera->OpenCamera(drive, &ret) != S_OK ||
        camera->GetProperty(&property) != S_OK) {
        std::printf("no camera on drive %ld: %ls\n", static_cast<long>(drive), LastError().c_str());
        return 1;
    }
    LONG x = 0, y = 0, w = 0, h = 0;
    property->GetFullROI(&x, &y, &w, &h);
    std::printf("camera type %ld, sensor %ld x %ld\n", static_cast<long>(type), static_cast<long>(w),
                static_cast<long>(h));
    property->SetROI(0, 0, 640, 480);
    property->SetGamma(120);
    LONG gamma = 0;
    property->GetGamma(&gamma);
    std::printf("gamma %ld\n", static_cast<long>(gamma));

    camera->SetBufferSamples(1);  // frames kept for GetData
    property->SetTimeout(10000);  // GetData waits up to 10 s for the first frame
    camera->Play(&ret);
    // The frame goes into the caller's own array of at least the frame's size.
    VARIANT frame;
    VariantInit(&frame);
    frame.vt = VT_ARRAY | VT_UI1;
    frame.parray = SafeArrayCreateVector(VT_UI1, 0, 640 * 480 * 4);
    if (camera->GetData(frame, &ret) < 0) {
        std::printf("GetData: %ls\n", LastError().c_str());
    } else {
        const std::wstring file = std::wstring(folder.begin(), folder.end()) + L"\\frame.bmp";
        BSTR name = SysAllocString(file.c_str());
        if (camera->SaveImage(name, frame, 640, 480, 32, 640 * 4, 0, 0) == S_OK)
            std::printf("saved frame.bmp\n");
        SysFreeString(name);
    }
    VariantClear(&frame);
    camera->Stop(&ret);

    // A refusal: its code, and error information that says what was wrong.
    const HRESULT hr = property->SetROI(0, 0, 99999, 99999);
    std::printf("%08lX %ls\n", static_cast<unsigned long>(hr), LastError().c_str());

    property->Release();
    camera->Release();
    builder->Release();
    CoUninitialize();
    std::printf("done\n");
    return 0;
}
