// The GLU tessellator's header on either system, and the calling convention
// of the callbacks it calls.
#pragma once

#ifdef _WIN32
// glu32's header wants these from <windows.h>; defining them keeps the
// Windows header out of the shared code.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#define PGLU_CALLBACK __stdcall
#else
#define PGLU_CALLBACK
#endif
#include <GL/glu.h>
