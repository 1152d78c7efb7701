// The MJPEG compressor's in-process server.
#include <streams.h>

#include "MJPGEnc_win.h"

namespace {

// These lists match what RgbHeader accepts and CheckTransform demands; change them together.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MJPG},
};
// The 2 and the 1 are the lengths of the type lists above and must follow them.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kInputTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes},
};
// Compressors are chosen by name, never by intelligent connect.
const AMOVIESETUP_FILTER kFilter = {&CLSID_MJPGEnc, L"MJPEG Compressor", MERIT_DO_NOT_USE, 2, kPins};

}  // namespace

// The base classes' DLL code finds this table and its count by these exact names.
CFactoryTemplate g_Templates[] = {
    {L"MJPEG Compressor", &CLSID_MJPGEnc, CMJPGEnc::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// TRUE registers the filters in the table, FALSE removes them.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
