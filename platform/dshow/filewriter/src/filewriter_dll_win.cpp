// The file writer's in-process server.
#include <streams.h>

#include "FileWriter_win.h"

namespace {

// Describes the one input pin, which takes a byte stream, and ties the filter's class id to
// CFileWriter::CreateInstance in the table that the class factory and registration both read.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"in"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
};
// This merit keeps automatic graph building from choosing the filter; a graph must add it by class
// id.
const AMOVIESETUP_FILTER kFilter = {&CLSID_FileWriter, L"File writer", MERIT_DO_NOT_USE, 1, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"File writer", &CLSID_FileWriter, CFileWriter::CreateInstance, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
