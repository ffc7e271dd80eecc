#include "sdk/max/maxutil.h"
#include "sdk/win/windialog.h"

extern "C" void CenterWindow(HWND window, HWND parent) { win_CenterWindow(window, parent); }

// The stand-in has one language: nothing to choose.
extern "C" void UseLanguagePackLocale(HINSTANCE module) {}
