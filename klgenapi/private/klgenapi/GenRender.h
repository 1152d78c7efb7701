#pragma once

// Shows planar YUV 4:2:0 frames in a caller's window through the video
// renderer, with one line of text over each frame. Direct3D first, GDI
// where Direct3D cannot be had.

#include "klgenapi/GenInterfaces.h"

namespace KLGenApi {

class KLGENAPI_API CGenRender {
public:
    CGenRender();
    // Copies drive one renderer and one font; the last copy to go closes
    // the renderer and destroys the font.
    CGenRender(const CGenRender& other);
    CGenRender& operator=(const CGenRender& other);
    virtual ~CGenRender();

    bool renderOpen(void* window, unsigned int width, unsigned int height);
    bool display(unsigned char* data, unsigned int size, unsigned int width, unsigned int height,
                 const CGenString& text);
    bool display(unsigned char* data, unsigned int size, unsigned int width, unsigned int height);
    // Showing a frame buffer is not provided: always false.
    bool display(IGenBuffer* buffer);
    bool renderClose();
    bool isOpen() const;

    struct State;

private:
    void release();

    State* m_state;
};

}  // namespace KLGenApi
