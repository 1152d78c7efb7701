#include "device/image/MirelCritSec.h"

#include <mutex>

// A critical section may be entered again by the thread that holds it.
struct CMirelCritSec::Section {
    std::recursive_mutex mutex;
};

CMirelCritSec::CMirelCritSec() : m_section(new Section) {}

CMirelCritSec::~CMirelCritSec() { delete m_section; }

void CMirelCritSec::Lock() { m_section->mutex.lock(); }

void CMirelCritSec::Unlock() { m_section->mutex.unlock(); }
