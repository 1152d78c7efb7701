#pragma once
// The effect and pattern plug-ins the main frame offers. Loading them is a
// good part of the start, and the first window shows none of them: the
// program loads them on a thread of its own from its entry, beside the skin
// and the window's creation, and the frame takes them before it enumerates
// the cameras, whose stored effect chains need them.

#include <memory>

namespace Quadrel {
class CEffectFactory;
class CPatternFactory;
}  // namespace Quadrel

struct LoadedPlugIns {
    std::unique_ptr<Quadrel::CEffectFactory> effects;
    std::unique_ptr<Quadrel::CPatternFactory> patterns;
};

// Loads the plug-ins of the "Effect" and "Pattern" folders of the program
// folder, effect names in the language; both factories are made even when a
// folder is missing or empty.
LoadedPlugIns LoadPlugInsFrom(const wchar_t* programFolder, int language);

// Starts LoadPlugInsFrom on a thread of its own; a second call while one is
// loading or waiting to be taken does nothing.
void StartPlugInLoad(const wchar_t* programFolder, int language);

// What the started load made, once: waits for it while it runs. Empty when
// no load was started, when its thread could not start, or when it was
// taken already.
LoadedPlugIns TakeLoadedPlugIns();

// Waits for a load that nobody took and unloads what it made.
void EndPlugInLoad();
