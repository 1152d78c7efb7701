#pragma once

// How long a stream's receive thread lets packets gather before it takes a
// batch of them from its socket. Waking for every packet costs more than
// the packet; so, as a card coalesces its interrupts, the thread pauses
// once a burst has woken it and between batches while packets flow. The
// pause follows the stream: it grows while batches come back less than
// half full, shrinks when one fills or when packets come alone, and stays
// within a millisecond and within a quarter of what the socket buffer holds
// at 10 Gbit/s, so that nothing is lost while the thread sleeps. Times are
// microseconds.

namespace GigeCore {

class ReceivePacer {
public:
    enum : unsigned int { floorUs = 20, startUs = 200, ceilingUs = 1000 };

    // The receive buffer the socket was granted, in bytes; it bounds the pause.
    void setBufferBytes(unsigned int bytes);

    // The pause before the next read: while packets flow, unless the last
    // batch came back full; 0 for none.
    unsigned int pauseBeforeRead() const { return m_flowing && !m_lastFull ? m_pauseUs : 0; }
    // The pause after a wait has woken on the first packet of a burst.
    unsigned int pauseAfterWake() const { return m_pauseUs; }
    // What a read without a wait took, out of a batch of count places.
    void took(unsigned int got, unsigned int count);
    // What the read after a wake-up took.
    void tookAfterWake(unsigned int got, unsigned int count);
    // Packets flowed at the last read: the next read need not wait.
    bool flowing() const { return m_flowing; }

private:
    void grow();
    void shrink();

    unsigned int m_ceilingUs = 0;
    unsigned int m_pauseUs = 0;
    bool m_flowing = false;
    bool m_lastFull = false;
};

}  // namespace GigeCore
