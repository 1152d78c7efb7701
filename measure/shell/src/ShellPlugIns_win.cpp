/*
 * Owns the effect and pattern factories, publishes them through global pointers for as long as it
 * lives, and fills them from two folders below the program's own.
 */
#include "ShellPlugIns.h"

#include <string>

#include "CameraConfig.h"
#include "Configuration.h"

CShellPlugIns::CShellPlugIns()
    : m_pEffects(std::make_unique<Quadrel::CEffectFactory>()),
      m_pPatterns(std::make_unique<Quadrel::CPatternFactory>()) {
  g_pEffectFactory = m_pEffects.get();
  g_pPatternFactory = m_pPatterns.get();
}

CShellPlugIns::~CShellPlugIns() {
  // Another registry may have been published since (tests do); that one stays.
  if (g_pPatternFactory == m_pPatterns.get()) g_pPatternFactory = nullptr;
  if (g_pEffectFactory == m_pEffects.get()) g_pEffectFactory = nullptr;
  m_pPatterns.reset();
  m_pEffects.reset();
}

void CShellPlugIns::Load(const wchar_t* programDir, int language) {
  // Trailing backslashes are cut so that the joined path has just one: "C:\App\" leads to
  // "C:\App\Effect". The language is set before the effects are loaded.
  std::wstring folder = programDir != nullptr ? programDir : L"";
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  m_pEffects->m_nLanguage = language;
  m_pEffects->LoadFolder((folder + L"\\Effect").c_str());
  m_pPatterns->LoadFolder((folder + L"\\Pattern").c_str());
}

void CShellPlugIns::Load(const CConfiguration* config) {
  if (config != nullptr) Load(config->m_pszProgramDir, config->m_nLanguage);
}
