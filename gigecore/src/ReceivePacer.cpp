/*
 * Adapts the pause between reads to what they bring: while packets flow, a read under half full
 * doubles it and a full one halves it, within limits drawn from the buffer size.
 */
#include "gigecore/ReceivePacer.h"

namespace GigeCore {

void ReceivePacer::setBufferBytes(unsigned int bytes)
{
    // A quarter of the buffer at 10 Gbit/s: 1250 bytes a microsecond.
    unsigned int const us = bytes / 4 / 1250;
    // 1 MiB gives 209 before limiting. Below floorUs the ceiling becomes 0, which switches pausing
    // off.
    m_ceilingUs = us > ceilingUs ? ceilingUs : us < floorUs ? 0 : us;
    m_pauseUs = m_ceilingUs < startUs ? m_ceilingUs : startUs;
}

void ReceivePacer::grow() { m_pauseUs = m_pauseUs * 2 > m_ceilingUs ? m_ceilingUs : m_pauseUs * 2; }

void ReceivePacer::shrink()
{
    if (m_ceilingUs > 0)
        m_pauseUs = m_pauseUs / 2 < floorUs ? floorUs : m_pauseUs / 2;
}

void ReceivePacer::took(unsigned int got, unsigned int count)
{
    if (m_flowing && m_pauseUs > 0) {
        if (got > 0 && got < count / 2)
            grow();
        else if (got == count)
            shrink();
    }
    m_flowing = got > 0;
    m_lastFull = got == count;
}

void ReceivePacer::tookAfterWake(unsigned int got, unsigned int count)
{
    if (got <= 1)
        shrink();
    m_flowing = got > 0;
    m_lastFull = got == count;
}

}  // namespace GigeCore
