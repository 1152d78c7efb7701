// The flat interface's view renderer functions.

#include "klgenapi/CAPIAdapter/Adapter.h"

#include "klgenapi/GenRender.h"

#include <new>

using KLGenApi::CGenRender;
namespace Flat = KLGenApi::Flat;

namespace {

// An unchecked cast: the handle must be a pointer that KLAPI_createViewRender returned, which is
// why Flat::handle runs before it in each function below.
CGenRender* asRender(void* handle) { return static_cast<CGenRender*>(handle); }

}  // namespace

extern "C" {

void* KLAPI_CALL KLAPI_createViewRender(void)
{
    // The nothrow form turns a failed allocation into a null result, since std::bad_alloc should
    // not leave through a C interface. The caller then receives null and no handle is announced.
    CGenRender* const render = new (std::nothrow) CGenRender;
    if (render) {
        Flat::handleMade(render);
        Flat::done(true);
    }
    return render;
}

void KLAPI_CALL KLAPI_destroyViewRender(void** render)
{
    // The address is checked before *render is read; the || keeps the second test from running on
    // a rejected address.
    if (!Flat::argument(render, "render", __func__) || !Flat::handle(*render, "render", __func__))
        return;
    delete asRender(*render);
    // The old address is still needed here, so the caller's variable may be cleared only
    // afterwards. The call pairs with Flat::handleMade at creation.
    Flat::handleDestroyed(*render);
    *render = nullptr;
    Flat::done(true);
}

bool KLAPI_CALL KLAPI_renderOpenDefault(void* render, void* window)
{
    // This is KLAPI_renderOpen with a size of 0 by 0; both end in the same renderOpen.
    return Flat::handle(render, "render", __func__) && asRender(render)->renderOpen(window, 0, 0);
}

bool KLAPI_CALL KLAPI_renderOpen(void* render, void* window, unsigned int width, unsigned int height)
{
    return Flat::handle(render, "render", __func__) && asRender(render)->renderOpen(window, width, height);
}

bool KLAPI_CALL KLAPI_isRenderOpen(void* render)
{
    return Flat::handle(render, "render", __func__) && asRender(render)->isOpen();
}

bool KLAPI_CALL KLAPI_renderClose(void* render)
{
    return Flat::handle(render, "render", __func__) && asRender(render)->renderClose();
}

bool KLAPI_CALL KLAPI_renderDisplayBuffer(void* render, void* buffer)
{
    // The void* must have been made from an IGenBuffer*, because the static_cast does not adjust
    // or verify it.
    return Flat::handle(render, "render", __func__) && Flat::handle(buffer, "buffer", __func__) &&
           asRender(render)->display(static_cast<KLGenApi::IGenBuffer*>(buffer));
}

bool KLAPI_CALL KLAPI_renderDisplayYUV(void* render, unsigned char* data, unsigned int size, unsigned int width,
                                       unsigned int height)
{
    return Flat::handle(render, "render", __func__) && Flat::argument(data, "data", __func__) &&
           asRender(render)->display(data, size, width, height);
}

bool KLAPI_CALL KLAPI_renderDisplayYUVWithText(void* render, unsigned char* data, unsigned int size, unsigned int width,
                                               unsigned int height, const char* text)
{
    // text has to pass its check before the CGenString is built from it in the last operand.
    return Flat::handle(render, "render", __func__) && Flat::argument(data, "data", __func__) &&
           Flat::argument(text, "text", __func__) &&
           asRender(render)->display(data, size, width, height, KLGenApi::CGenString(text));
}

}  // extern "C"
