#pragma once
// The program's effect and pattern plug-ins: the two registries the main
// frame owns for its whole life, filled from the "Effect" and "Pattern"
// folders beside the program when the frame is created. While they exist
// the per-camera settings and the dialogs reach them through
// g_pEffectFactory and g_pPatternFactory.
#include <memory>

#include "Quadrel/EffectFactory.h"

class CConfiguration;

class CShellPlugIns {
 public:
  CShellPlugIns();
  // The patterns go before the effects.
  ~CShellPlugIns();
  CShellPlugIns(const CShellPlugIns&) = delete;
  CShellPlugIns& operator=(const CShellPlugIns&) = delete;

  // Effects in `language` from "<programDir>\Effect", patterns from
  // "<programDir>\Pattern"; a trailing backslash of `programDir` is dropped
  // first. A missing folder or a file that is no plug-in is skipped.
  void Load(const wchar_t* programDir, int language);
  // The same with the configuration's program folder and `Language`;
  // nothing without a configuration.
  void Load(const CConfiguration* config);

  Quadrel::CEffectFactory& Effects() { return *m_pEffects; }
  Quadrel::CPatternFactory& Patterns() { return *m_pPatterns; }

 private:
  std::unique_ptr<Quadrel::CEffectFactory> m_pEffects;
  std::unique_ptr<Quadrel::CPatternFactory> m_pPatterns;
};
