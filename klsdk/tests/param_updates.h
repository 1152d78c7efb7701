// The parameter updates a camera's subscriber receives, for tests that wait
// for what the event factory delivered.
#pragma once

#include "klsdk/EventFactory.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalCameraImpl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace SdkWorld {

// Each entry of got is one update's list of names, in delivery order. The mutex guards got,
// because updates may arrive on another thread than the one that waits.
struct ParamUpdates {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> got;

    void on(Corvane::GenIVoz::SParamUpdataArg const& arg)
    {
        std::vector<std::string> names;
        for (auto const& n : arg.paramNames)
            names.push_back(n.c_str());
        // Sorted, so that a test can compare with a fixed list whatever order the names came in.
        std::sort(names.begin(), names.end());
        // Taken after the names are copied and sorted, so a waiting test is held up just for the
        // append.
        std::lock_guard<std::mutex> hold(mutex);
        got.push_back(names);
        changed.notify_all();
    }
    Corvane::GenIVoz::ParamUpdateProc proc() { return Corvane::GenIVoz::ParamUpdateProc(&ParamUpdates::on, this); }
    // Everything delivered before a marker update posted now ("proc"
    // delivers in posting order).
    std::vector<std::vector<std::string>>
    upToMarker(Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CInternalCamera> const& cam)
    {
        Corvane::Vedov::TVector<Corvane::Vedov::CString> marker;
        marker.push_back(Corvane::Vedov::CString("~marker"));
        Corvane::GenIVoz::CEventFactory::instance().postParamUpdate(
            implOf(cam)->getTLDevice(),
            Corvane::Memory::TWeakPtr<Corvane::GenIVoz::CGenProtocol>(implOf(cam)->getNodeTable()), 0, 0, nullptr,
            marker);
        // Locked after posting, so that delivery can get in. The condition is tested before the
        // first sleep, so a marker that has already arrived is not missed.
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::seconds(30),
                         [&] { return !got.empty() && got.back() == std::vector<std::string>{"~marker"}; });
        std::vector<std::vector<std::string>> before(got);
        // The next call starts after this marker: {"Gain"}, {"~marker"} gives {{"Gain"}} and
        // leaves got empty.
        got.clear();
        if (!before.empty())
            before.pop_back();
        return before;
    }
};

}  // namespace SdkWorld
