/*
 * Implements the class's lock with a Win32 critical section, which the owning thread may enter
 * again if it leaves once for each entry.
 */
#include "device/image/MirelCritSec.h"

#include <windows.h>

struct CMirelCritSec::Section {
    CRITICAL_SECTION section;
};

CMirelCritSec::CMirelCritSec() : m_section(new Section) { InitializeCriticalSection(&m_section->section); }

CMirelCritSec::~CMirelCritSec()
{
    DeleteCriticalSection(&m_section->section);
    delete m_section;
}

void CMirelCritSec::Lock() { EnterCriticalSection(&m_section->section); }

void CMirelCritSec::Unlock() { LeaveCriticalSection(&m_section->section); }
