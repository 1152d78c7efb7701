#include <windows.h>
// Lean Windows headers leave out the COM types GDI+ declares with.
#include <objidl.h>
#include <gdiplus.h>

#include "Qeno/Qeno.h"

namespace {
ULONG_PTR g_gdiplusToken = 0;
}

void QenoInitialize() {
  if (g_gdiplusToken != 0) return;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok || token == 0)
    throw QenoException("GDI+ could not be started");
  g_gdiplusToken = token;
}

void QenoUninitialize() {
  if (g_gdiplusToken == 0) return;
  Gdiplus::GdiplusShutdown(g_gdiplusToken);
  g_gdiplusToken = 0;
}
