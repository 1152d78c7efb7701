/*
 * Finds the sharpest lens position by hill climbing on a worker thread. The worker moves the lens,
 * lets it settle and signals the ready semaphore; the next PushFrame takes that signal, copies a
 * grey block out of the picture and signals the sample semaphore, upon which the worker scores the
 * block and picks the next position. The block has no lock of its own: the two semaphores hand it
 * back and forth, so each side may touch it only on its turn.
 */
#include "device/core/MirelAutoFocus.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "device/core/MirelDeviceProperty.h"

namespace {

constexpr int kLensRegister = 48;
// Also marks the coarse phase: SearchStep treats a step of any other size as fine searching.
constexpr int kFirstStep = 32;

void Drain(HANDLE semaphore)
{
    while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) {
    }
}

}  // namespace

CMirelAutoFocus::CMirelAutoFocus()
    : m_readySemaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr)),
      m_sampleSemaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr)),
      m_stoppedSemaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr))
{}

CMirelAutoFocus::~CMirelAutoFocus() { Shutdown(); }

void CMirelAutoFocus::SetRange(int min, int max)
{
    m_rangeMin = min;
    m_rangeMax = max;
}

void CMirelAutoFocus::SetOperatorBlock(int x, int y, int w, int h)
{
    m_blockX = x;
    m_blockY = y;
    m_blockWidth = w;
    m_blockHeight = h;
}

void CMirelAutoFocus::WriteLens(int position)
{
    if (CMirelDeviceProperty* property = m_property.load())
        property->SetFpgaRegister(kLensRegister, position);
}

void CMirelAutoFocus::SetCurPos(int position)
{
    m_curPos = position;
    WriteLens(position);
}

void CMirelAutoFocus::AttachProperty(CMirelDeviceProperty* property)
{
    if (!property)
        return;
    m_property = property;
    int x = 0, y = 0;
    property->GetROI(&x, &y, &m_frameWidth, &m_frameHeight);
    int format = 5;
    property->GetOutputFormat(&format);
    m_pixelBytes = format == 4 ? 3 : 4;
}

void CMirelAutoFocus::ResetSearch(int start)
{
    m_bestMeasure = 0;
    m_bestPos = start;
    m_direction = 1;
    m_step = kFirstStep;
    m_settledCount = 0;
    m_curPos = start;
}

void CMirelAutoFocus::StartSearch()
{
    CMirelDeviceProperty* property = m_property.load();
    if (!property || m_running)
        return;
    // A search that settled by itself leaves its thread to be collected and
    // may leave its hand-over semaphores signalled.
    JoinWorker();
    Drain(m_readySemaphore);
    Drain(m_sampleSemaphore);
    Drain(m_stoppedSemaphore);
    int previous = 0;
    property->GetFpgaRegister(kLensRegister, &previous);
    m_prevPos = previous;
    ResetSearch(m_rangeMin);
    // Set before the thread exists, because WorkerLoop tests it first and would otherwise end at
    // once.
    m_running = true;
    m_worker = CreateThread(nullptr, 0, &CMirelAutoFocus::WorkerEntry, this, 0, &m_workerId);
    if (!m_worker)
        m_running = false;
}

void CMirelAutoFocus::JoinWorker()
{
    if (!m_worker)
        return;
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
    m_workerId = 0;
}

// The worker may be waiting for a sample that no frame will bring (a paused
// camera): wake it before waiting for its end.
void CMirelAutoFocus::StopSearch()
{
    if (m_running) {
        // Cleared before the release, so that the woken worker sees it and leaves instead of
        // measuring.
        m_running = false;
        ReleaseSemaphore(m_sampleSemaphore, 1, nullptr);
    }
    JoinWorker();
}

int CMirelAutoFocus::PushFrame(const uint8_t* pixels)
{
    // The zero timeout keeps the caller from waiting here; frames that come before the worker asks
    // for one are passed over.
    if (!pixels || WaitForSingleObject(m_readySemaphore, 0) != WAIT_OBJECT_0)
        return 0;
    const int x = m_blockX, y = m_blockY, w = m_blockWidth, h = m_blockHeight;
    // Sampling starts one column right of x, hence the extra 1: with a frame width of 640 and w of
    // 100, x may be at most 539. The wide type keeps the sums from overflowing.
    const bool fits = x >= 0 && y >= 0 && w > 0 && h > 0 && static_cast<long long>(x) + 1 + w <= m_frameWidth &&
                      static_cast<long long>(y) + h <= m_frameHeight;
    if (!fits) {
        // A block outside the picture is not sampled; the worker sees an
        // empty sample and asks again.
        m_sampledWidth = 0;
        m_sampledHeight = 0;
        ReleaseSemaphore(m_sampleSemaphore, 1, nullptr);
        return 0;
    }
    m_sampledWidth = w;
    m_sampledHeight = h;
    m_block.assign(static_cast<size_t>(w) * h, 0);
    // Three-byte rows are padded to a multiple of four: a width of 5 gives 15 bytes, rounded up to
    // 16.
    const size_t rowBytes = m_pixelBytes == 3 ? ((3u * m_frameWidth + 3u) & ~3u) : 4u * m_frameWidth;
    for (int i = 0; i < h; ++i) {
        const uint8_t* row = pixels + static_cast<size_t>(y + i) * rowBytes;
        for (int j = 0; j < w; ++j) {
            const uint8_t* p = row + static_cast<size_t>(x + 1 + j) * m_pixelBytes;
            // The weights for red, green and blue add up to 1024, so the shift brings the result
            // back to 0 to 255.
            m_block[static_cast<size_t>(i) * w + j] = (306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10;
        }
    }
    ReleaseSemaphore(m_sampleSemaphore, 1, nullptr);
    return 1;
}

bool CMirelAutoFocus::MeasureSample(int* measure, int* normaliser)
{
    const int w = m_sampledWidth, h = m_sampledHeight;
    // Statistics need samples two away from every border.
    if (w < 5 || h < 5 || m_block.size() < static_cast<size_t>(w) * h)
        return false;
    mirel_focus::MedianFilter(m_block, w, h);
    *normaliser = mirel_focus::Normaliser(m_block, w, h);
    const std::vector<int> filtered = mirel_focus::Filter(m_block, w, h, m_filterType);
    *measure = mirel_focus::Measure(filtered, w, h);
    m_block.clear();
    return true;
}

void CMirelAutoFocus::SearchStep(int u, int m)
{
    const int level = m_level;
    if (u >= m_bestMeasure) {
        // In the coarse phase a rise of more than a quarter, say from 100 to 126, is taken as a
        // sign that the peak is near, and the step drops to 4.
        if (m_step == kFirstStep && m_bestMeasure != 0 && u - m_bestMeasure > m_bestMeasure / 4)
            m_step = 4;
        m_bestMeasure = u;
        m_bestPos = m_curPos;
    } else {
        if (m_step == kFirstStep && m_bestMeasure - u > u / 4) {
            m_direction = -m_direction;
            m_step = 4;
        } else if (m_step != kFirstStep) {
            // Probes the other side of the best position: with best 100, current 104 and step 4,
            // the next try is 98 with step 2.
            m_direction = m_curPos <= m_bestPos ? 1 : -1;
            if (m_step > 1)
                m_step /= 2;
        }
        if (m_mode != 0 && m_step == 1 && level < (m < 140 ? 8 : 14)) {
            // The picture has gone out of focus: search anew.
            m_step = kFirstStep;
            // Forgets the old peak height, so that the next non-negative measure becomes the new
            // reference.
            m_bestMeasure = 0;
        }
    }
    int next = m_bestPos + m_direction * m_step;
    if (next <= m_rangeMin) {
        next = m_rangeMin;
        m_direction = 1;
    } else if (next >= m_rangeMax) {
        next = m_rangeMax;
        m_direction = -1;
    }
    m_curPos = next;
    // SearchStep does not reset the count when a better position turns up, so in mode 0 the fourth
    // pass with step 1 ends the search.
    if (m_mode == 0 && m_step == 1 && ++m_settledCount > 3)
        m_running = false;
}

void CMirelAutoFocus::WorkerLoop()
{
    while (m_running) {
        const int position = m_curPos;
        WriteLens(position);
        // Gives the lens time to arrive: a move of 32 waits 90 + 128 = 218 ms.
        Sleep(static_cast<DWORD>(90 + 4 * std::abs(position - m_prevPos)));
        m_prevPos = position;
        ReleaseSemaphore(m_readySemaphore, 1, nullptr);
        WaitForSingleObject(m_sampleSemaphore, INFINITE);
        if (!m_running)
            break;
        int u = 0, m = 23;
        // m_curPos is unchanged here, so the same position is tried again with a new frame.
        if (!MeasureSample(&u, &m))
            continue;
        m_level = u * 100 / m;
        SearchStep(u, m);
    }
    // A frame may still be sampling; take the lens request back.
    WaitForSingleObject(m_readySemaphore, 0);
    ReleaseSemaphore(m_stoppedSemaphore, 1, nullptr);
    m_curPos = m_bestPos;
    WriteLens(m_bestPos);
}

unsigned long __stdcall CMirelAutoFocus::WorkerEntry(void* self)
{
    static_cast<CMirelAutoFocus*>(self)->WorkerLoop();
    return 0;
}

void CMirelAutoFocus::Shutdown()
{
    if (!m_readySemaphore)
        return;
    // Called from the property's destructor, when the property's own
    // classes are already gone: the worker must not write the lens through
    // it on its way out.
    m_property = nullptr;
    StopSearch();
    CloseHandle(m_readySemaphore);
    CloseHandle(m_sampleSemaphore);
    CloseHandle(m_stoppedSemaphore);
    // Null handles mark the shutdown as done, so the destructor's later call returns early.
    m_readySemaphore = m_sampleSemaphore = m_stoppedSemaphore = nullptr;
}
