/*
 * Maps the performance counter, its frequency and the tick count onto the monotonic clock, so
 * counts are nanoseconds since an unspecified start.
 */
#include <ctime>

#include "sdk/win/winclock.h"

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return FALSE;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  count->QuadPart = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = 1000000000;
  return TRUE;
}

extern "C" DWORD GetTickCount() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  // Nanoseconds divided by 1e6 give milliseconds; the DWORD cast wraps.
  return static_cast<DWORD>(count.QuadPart / 1000000);
}
