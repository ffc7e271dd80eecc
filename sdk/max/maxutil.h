#pragma once
// Host utilities a plug-in calls.

#include "sdk/max/maxtypes.h"

extern "C" {
// Centres `window` on `parent` (null: the screen).
MAX_STANDIN_API void CenterWindow(HWND window, HWND parent);
// Chooses the language pack's locale for the module's resources; recorded only.
MAX_STANDIN_API void UseLanguagePackLocale(HINSTANCE module);
}
