/*
 * Shows planar YUV frames in a window through the renderkit library, with an optional text drawn
 * over them. renderOpen makes the view, display hands it one frame at a time, and renderClose or
 * the last release ends it. Copies of a CGenRender share one counted state, so opening, closing or
 * changing the text through one copy shows in the others. The library's draw callback reads its
 * text and font from that same state.
 */
#include "klgenapi/GenRender.h"

#include "klgenapi/GenError.h"

#include "renderkit/Renderkit.h"

#include <atomic>
#include <cfenv>
#include <new>

namespace KLGenApi {

using namespace Detail;

// Held by plain pointer from each copy and from the draw callback; release() deletes it when the
// count reaches zero.
struct CGenRender::State {
    void* handle;
    VR_OpenParam open;
    HFONT font;
    int32_t position[2];
    // Set by display() and read by drawCallBack when the view draws.
    CGenString text;
    std::atomic<int> references;
};

namespace {

unsigned int const kDefaultSize = 16;
int32_t const kFontHeight = 20;
// COLORREF keeps red in the low byte and blue in the third, so this is pure green.
COLORREF const kTextColour = 0x00FF00;

// Direct3D 9 switches the calling thread's floating point to single
// precision when it makes a device (and again when it rebuilds one for a
// new frame size); the caller's own arithmetic must not change with it.
class CFloatState {
public:
    CFloatState() { std::fegetenv(&m_env); }
    // Restoring in the destructor covers the early returns of the calling method as well.
    ~CFloatState() { std::fesetenv(&m_env); }
    CFloatState(CFloatState const&) = delete;
    CFloatState& operator=(CFloatState const&) = delete;

private:
    std::fenv_t m_env;
};

// The user pointer is the state renderOpen registered. An empty text draws nothing.
void WINAPI drawCallBack(HWND window, HDC dc, void* user)
{
    CGenRender::State* const state = static_cast<CGenRender::State*>(user);
    if (!state || state->text.empty())
        return;
    int32_t const result = VR_DrawText(state->font, window, dc, state->text.c_str(),
                                       static_cast<int32_t>(state->text.length()), kTextColour, state->position);
    if (result != 0)
        KLGEN_LOG(reportError, "VR_DrawText fail(%d)\n", static_cast<int>(result));
}

}  // namespace

CGenRender::CGenRender() : m_state(new State)
{
    m_state->handle = nullptr;
    m_state->open.window = nullptr;
    m_state->open.renderType = VR_RENDER_D3D9;
    m_state->open.width = kDefaultSize;
    m_state->open.height = kDefaultSize;
    // Null beforehand, so that release() can tell whether there is a font to destroy.
    m_state->font = nullptr;
    VR_CreateFont(&kFontHeight, &m_state->font);
    m_state->position[0] = 20;
    m_state->position[1] = 20;
    m_state->references = 1;
}

CGenRender::CGenRender(const CGenRender& other) : m_state(other.m_state)
{
    if (m_state)
        ++m_state->references;
}

CGenRender& CGenRender::operator=(const CGenRender& other)
{
    if (other.m_state)
        ++other.m_state->references;
    release();
    m_state = other.m_state;
    return *this;
}

CGenRender::~CGenRender() { release(); }

// Drops this object's share; only the last holder goes on to free anything. The view is closed
// before the font and the state go, because drawCallBack uses both.
void CGenRender::release()
{
    State* const state = m_state;
    m_state = nullptr;
    if (!state || --state->references > 0)
        return;
    if (state->handle && VR_Close(state->handle) == 0)
        state->handle = nullptr;
    state->handle = nullptr;
    state->open.window = nullptr;
    if (state->font)
        VR_DestroyFont(state->font);
    delete state;
}

// Opens the view once; a second call is refused until renderClose() has succeeded.
bool CGenRender::renderOpen(void* window, unsigned int width, unsigned int height)
{
    if (!window || !m_state)
        return false;
    if (m_state->handle) {
        KLGEN_LOG(reportDebug, "viewRender already open, please close first.\n");
        return false;
    }
    m_state->open.window = static_cast<HWND>(window);
    // Both sizes must be given, or neither is used: 1920 by 0 opens as 16 by 16.
    bool const sized = width && height;
    m_state->open.width = static_cast<int32_t>(sized ? width : kDefaultSize);
    m_state->open.height = static_cast<int32_t>(sized ? height : kDefaultSize);
    // Set again at each open, since an earlier fallback may have left GDI here.
    m_state->open.renderType = VR_RENDER_D3D9;
    CFloatState const keep;
    int32_t result = VR_Open(&m_state->open, &m_state->handle);
    if (result != 0) {
        KLGEN_LOG(reportWarn, "can not display YUV on this computer using mode D3D. eRet=%u, will try GDI.\n",
                  static_cast<unsigned int>(result));
        m_state->open.renderType = VR_RENDER_GDI;
        result = VR_Open(&m_state->open, &m_state->handle);
        if (result != 0) {
            KLGEN_LOG(reportError, "cant't display YUV on this computer, eRet=%d\n", static_cast<int>(result));
            // Without this a handle left by the failed attempt would make isOpen() true and block
            // the next renderOpen.
            m_state->handle = nullptr;
            return false;
        }
    }
    if (!m_state->handle)
        return false;
    // The callback's pointer is not counted in references, so the state must outlive the view.
    VR_SetDrawCallback(m_state->handle, &drawCallBack, m_state);
    return true;
}

bool CGenRender::display(unsigned char* data, unsigned int size, unsigned int width, unsigned int height,
                         const CGenString& text)
{
    if (!m_state)
        return false;
    // Stored ahead of the checks, so even a refused frame replaces the text.
    m_state->text = text;
    if (!m_state->handle) {
        KLGEN_LOG(reportError, "please open first before display.\n");
        return false;
    }
    // One full plane and two quarter planes make 3/2 bytes a pixel: 1920 x 1080 needs 3110400.
    // Widening first keeps the product from wrapping at 32 bits.
    unsigned long long const needed = static_cast<unsigned long long>(width) * height * 3 / 2;
    if (!data || !size || !width || !height || size < needed) {
        KLGEN_LOG(reportError, "display param invalid.\n");
        return false;
    }
    unsigned long long const luma = static_cast<unsigned long long>(width) * height;
    VR_Frame frame;
    // The planes lie back to back. At 640 x 480 they start at 0, 307200 and 384000, and the data
    // ends at 460800.
    frame.plane[0] = data;
    frame.plane[1] = data + luma;
    frame.plane[2] = data + luma * 5 / 4;
    int32_t const w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    frame.pitch[0] = w;
    frame.pitch[1] = w / 2;
    frame.pitch[2] = w / 2;
    frame.width[0] = w;
    frame.width[1] = w / 2;
    frame.width[2] = w / 2;
    frame.height[0] = h;
    frame.height[1] = h / 2;
    frame.height[2] = h / 2;
    CFloatState const keep;
    int32_t const result = VR_Render(m_state->handle, &frame);
    if (result != 0) {
        KLGEN_LOG(reportError, "VR_Render fail(%d)\n", static_cast<int>(result));
        return false;
    }
    return true;
}

bool CGenRender::display(unsigned char* data, unsigned int size, unsigned int width, unsigned int height)
{
    // The empty text also removes one left by an earlier call.
    return display(data, size, width, height, CGenString());
}

bool CGenRender::display(IGenBuffer* buffer)
{
    if (!buffer)
        KLGEN_LOG(reportError, "pFrame is NULL.\n");
    return false;
}

// Closing a view that is not open counts as success. After a failed close the handle is kept, so
// the call can be repeated.
bool CGenRender::renderClose()
{
    if (!m_state || !m_state->handle)
        return true;
    if (VR_Close(m_state->handle) != 0)
        return false;
    m_state->handle = nullptr;
    return true;
}

bool CGenRender::isOpen() const { return m_state && m_state->handle; }

}  // namespace KLGenApi
