#pragma once
// The device layer's critical section and its scoped lock. Each device and
// each image buffer owns one; while a camera plays, the image buffer's
// settings are guarded by the device's.

class CMirelCritSec {
public:
    CMirelCritSec();
    virtual ~CMirelCritSec();

    CMirelCritSec(const CMirelCritSec&) = delete;
    CMirelCritSec& operator=(const CMirelCritSec&) = delete;

    void Lock();
    void Unlock();

private:
    struct Section;
    Section* m_section;
};

class CMirelAutoLock {
public:
    explicit CMirelAutoLock(CMirelCritSec* section) : m_section(section) { m_section->Lock(); }
    ~CMirelAutoLock() { m_section->Unlock(); }

    CMirelAutoLock(const CMirelAutoLock&) = delete;
    CMirelAutoLock& operator=(const CMirelAutoLock&) = delete;

private:
    CMirelCritSec* m_section;
};
