/*
 * Readies a capture: takes the frame size from the region of interest, runs the window step before
 * or after storing it, as m_windowAfterGeometry asks, then passes on to the base class.
 */
#include "device/models/lyr/MirelLyrBodies.h"

#include "device/models/common/MirelModelMath.h"

int CLyrModelDevice::PrepareCapture()
{
    CMirelDeviceProperty* p = GetProperty();
    int x = 0, y = 0, w = 0, h = 0;
    p->GetROI(&x, &y, &w, &h);
    int code = 0;
    p->GetSubSampleX(&code);
    if (!m_windowAfterGeometry)
        WindowStep(x, y, w, h);
    m_imageWidth = w;
    m_rawLineWidth = w;
    m_imageHeight = h;
    m_headerOffset = 0;
    m_pixelCount = static_cast<int>(mirel::LyrPixelCount(w, h));
    if (m_windowAfterGeometry)
        WindowStep(x, y, w, h);
    return CMirelDeviceImplLYR::PrepareCapture();
}
