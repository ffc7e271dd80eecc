#pragma once
// The system clock: a monotonic counter in nanoseconds.

#include "sdk/win/wintypes.h"

union LARGE_INTEGER {
  int64_t QuadPart;
};

extern "C" {
WIN_STANDIN_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// 1e9 counts a second.
WIN_STANDIN_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since an arbitrary start.
WIN_STANDIN_API DWORD GetTickCount();
}
