#pragma once
// Auto-focus of cameras with a motorised lens: a worker thread moves the lens
// through FPGA register 48 and measures the sharpness of a small block of the
// live picture, climbing towards the sharpest position with a step that
// starts at 32 and halves.

#include <atomic>
#include <cstdint>
#include <vector>

class CMirelDeviceProperty;

// The arithmetic of one measurement and one search step, apart from the
// thread that drives them.
namespace mirel_focus {
// Replaces every interior sample by the median of its 3 x 3 neighbourhood.
void MedianFilter(std::vector<int>& block, int width, int height);
// The normaliser of the focus level; 23 for a dark or empty block.
int Normaliser(const std::vector<int>& block, int width, int height);
// Filtered interior: 0 Sobel gradient, 1 Laplacian, 2 deviation.
std::vector<int> Filter(const std::vector<int>& block, int width, int height, int type);
// Mean of the largest filtered values at least two away from the border.
int Measure(const std::vector<int>& filtered, int width, int height);
}  // namespace mirel_focus

class CMirelAutoFocus {
public:
    CMirelAutoFocus();
    ~CMirelAutoFocus();

    CMirelAutoFocus(const CMirelAutoFocus&) = delete;
    CMirelAutoFocus& operator=(const CMirelAutoFocus&) = delete;

    void SetFilterType(int type) { m_filterType = type; }
    void SetRange(int min, int max);
    void SetOperatorBlock(int x, int y, int w, int h);
    void SetMode(int mode) { m_mode = mode; }
    void SetCurPos(int position);
    int GetCurPos() const { return m_curPos; }
    int GetLevel() const { return m_level; }
    bool IsRunning() const { return m_running.load(); }

    void AttachProperty(CMirelDeviceProperty* property);
    void StartSearch();
    void StopSearch();
    // The converted picture, 4 bytes a pixel; sampled only when the worker
    // asked for a sample.
    int PushFrame(const uint8_t* pixels);
    void Shutdown();

    // One search step with measure u; exposed for the tests of the climb.
    void SearchStep(int measure, int normaliser);
    int GetStep() const { return m_step; }
    int GetBestPos() const { return m_bestPos; }
    int GetDirection() const { return m_direction; }
    void ResetSearch(int start);

private:
    static unsigned long __stdcall WorkerEntry(void* self);
    void WorkerLoop();
    void WriteLens(int position);
    void JoinWorker();
    // Takes the sample handed over by PushFrame; false when it is empty.
    bool MeasureSample(int* measure, int* normaliser);

    std::atomic<int> m_filterType{0};
    int m_rangeMin = 0;
    int m_rangeMax = 255;
    std::atomic<int> m_curPos{0};
    int m_prevPos = 0;
    int m_bestPos = 0;
    int m_bestMeasure = 0;
    std::atomic<int> m_level{0};
    int m_step = 32;
    int m_blockX = 0;
    int m_blockY = 0;
    int m_blockWidth = 20;
    int m_blockHeight = 20;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_pixelBytes = 4;
    int m_sampledWidth = 0;
    int m_sampledHeight = 0;
    std::atomic<int> m_mode{0};
    std::vector<int> m_block;
    void* m_readySemaphore;
    void* m_sampleSemaphore;
    void* m_stoppedSemaphore;
    std::atomic<bool> m_running{false};
    int m_direction = 1;
    int m_settledCount = 0;
    unsigned long m_workerId = 0;
    void* m_worker = nullptr;
    std::atomic<CMirelDeviceProperty*> m_property{nullptr};
};
