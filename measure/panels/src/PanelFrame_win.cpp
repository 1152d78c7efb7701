/*
 * Holds a single frame pointer shared by the panels, null until set.
 */
#include "Panels/PanelFrame.h"

namespace {
CPanelFrame* g_pPanelFrame = nullptr;
}

void SetPanelFrame(CPanelFrame* frame) { g_pPanelFrame = frame; }
CPanelFrame* GetPanelFrame() { return g_pPanelFrame; }
