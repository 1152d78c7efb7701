// The flat interface's view renderer functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenRender.h"

#include <new>

using KLGenApi::CGenRender;

namespace {

CGenRender* asRender(void* handle) { return static_cast<CGenRender*>(handle); }

}  // namespace

extern "C" {

void* KLAPI_CALL KLAPI_createViewRender(void) { return new (std::nothrow) CGenRender; }

void KLAPI_CALL KLAPI_destroyViewRender(void** render)
{
    if (!render || !*render)
        return;
    delete asRender(*render);
    *render = nullptr;
}

bool KLAPI_CALL KLAPI_renderOpenDefault(void* render, void* window)
{
    return render && asRender(render)->renderOpen(window, 0, 0);
}

bool KLAPI_CALL KLAPI_renderOpen(void* render, void* window, unsigned int width, unsigned int height)
{
    return render && asRender(render)->renderOpen(window, width, height);
}

bool KLAPI_CALL KLAPI_isRenderOpen(void* render) { return render && asRender(render)->isOpen(); }

bool KLAPI_CALL KLAPI_renderClose(void* render) { return render && asRender(render)->renderClose(); }

bool KLAPI_CALL KLAPI_renderDisplayBuffer(void* render, void* buffer)
{
    return render && buffer && asRender(render)->display(static_cast<KLGenApi::IGenBuffer*>(buffer));
}

bool KLAPI_CALL KLAPI_renderDisplayYUV(void* render, unsigned char* data, unsigned int size, unsigned int width,
                                       unsigned int height)
{
    return render && asRender(render)->display(data, size, width, height);
}

bool KLAPI_CALL KLAPI_renderDisplayYUVWithText(void* render, unsigned char* data, unsigned int size, unsigned int width,
                                               unsigned int height, const char* text)
{
    return render && asRender(render)->display(data, size, width, height, KLGenApi::CGenString(text));
}

}  // extern "C"
