#pragma once
// The frames a stream source hands to its callback, kept for the test's
// thread, which waits on `arrived`.
#include "klsdk/Interface/Frame.h"

#include <condition_variable>
#include <mutex>
#include <vector>

struct FrameSink {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Corvane::GenIVoz::CFrame> frames;
    void onFrame(Corvane::GenIVoz::CFrame const& frame)
    {
        std::lock_guard<std::mutex> guard(mutex);
        frames.push_back(frame);
        arrived.notify_all();
    }
};
