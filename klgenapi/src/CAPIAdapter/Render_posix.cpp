// The flat interface's view renderer functions where there is no renderer:
// none is made, and every call on one is refused.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenError.h"

namespace {

// The false result is fixed, so that the functions below can report and return in one expression.
// The message carries the name of the refused call.
bool refuse(char const* call)
{
    KLGEN_FAIL(KLGenApi::Detail::reportError, 0x10000004, "%s: there is no view renderer on this system\n", call);
    return false;
}

}  // namespace

extern "C" {

void* KLAPI_CALL KLAPI_createViewRender(void)
{
    // The result is dropped because this function returns a pointer; the call is made for the
    // error report.
    refuse("KLAPI_createViewRender");
    return nullptr;
}

// Nothing was ever created, so there is nothing to delete or refuse: the caller's variable is
// cleared and no error is reported. A null render is accepted.
void KLAPI_CALL KLAPI_destroyViewRender(void** render)
{
    if (render)
        *render = nullptr;
}

bool KLAPI_CALL KLAPI_renderOpenDefault(void*, void*) { return refuse("KLAPI_renderOpenDefault"); }

bool KLAPI_CALL KLAPI_renderOpen(void*, void*, unsigned int, unsigned int) { return refuse("KLAPI_renderOpen"); }

// Not open is the true answer here, so no error is reported, unlike in the calls around it.
bool KLAPI_CALL KLAPI_isRenderOpen(void*) { return false; }

bool KLAPI_CALL KLAPI_renderClose(void*) { return refuse("KLAPI_renderClose"); }

bool KLAPI_CALL KLAPI_renderDisplayBuffer(void*, void*) { return refuse("KLAPI_renderDisplayBuffer"); }

bool KLAPI_CALL KLAPI_renderDisplayYUV(void*, unsigned char*, unsigned int, unsigned int, unsigned int)
{
    return refuse("KLAPI_renderDisplayYUV");
}

bool KLAPI_CALL KLAPI_renderDisplayYUVWithText(void*, unsigned char*, unsigned int, unsigned int, unsigned int,
                                               const char*)
{
    return refuse("KLAPI_renderDisplayYUVWithText");
}

}  // extern "C"
