#pragma once
// Basic types of the 3ds Max stand-in SDK. The host year is a build parameter
// (ORVEX_MAX_YEAR: 2010, 2012 ... 2017); it fixes the SDK version word and the
// text width. The 2010 and 2012 hosts take 8-bit texts (read as ISO 8859-1),
// later ones 16-bit texts. Code that does not depend on the year (the shared
// runtime, the adapter compiled once per width) sets only ORVEX_MAX_TEXT8.

#include <cstdint>

#include "sdk/win/wintypes.h"

#if defined(ORVEX_MAX_YEAR)
#if ORVEX_MAX_YEAR == 2010 || ORVEX_MAX_YEAR == 2012
#define ORVEX_MAX_YEAR_TEXT8 1
#elif ORVEX_MAX_YEAR >= 2013 && ORVEX_MAX_YEAR <= 2017
#define ORVEX_MAX_YEAR_TEXT8 0
#else
#error "unsupported 3ds Max host year"
#endif
#if defined(ORVEX_MAX_TEXT8) && ORVEX_MAX_TEXT8 != ORVEX_MAX_YEAR_TEXT8
#error "ORVEX_MAX_TEXT8 does not match the host year"
#endif
#ifndef ORVEX_MAX_TEXT8
#define ORVEX_MAX_TEXT8 ORVEX_MAX_YEAR_TEXT8
#endif
#endif

#ifndef ORVEX_MAX_TEXT8
#define ORVEX_MAX_TEXT8 0
#endif

#define MAX_STANDIN_API __attribute__((visibility("default")))

#if ORVEX_MAX_TEXT8
using MCHAR = char;
#else
using MCHAR = char16_t;
#endif

using SClass_ID = ULONG;
using TimeValue = int32_t;

// Kind code of a scene exporter class.
constexpr SClass_ID SCENE_EXPORT_CLASS_ID = 0xA20;
// SceneExport::SupportsExportOption: export the selected objects only.
constexpr DWORD SCENE_EXPORT_SELECTED = 1;

class Class_ID {
 public:
  constexpr Class_ID() = default;
  constexpr Class_ID(ULONG first, ULONG second) : a_(first), b_(second) {}
  constexpr ULONG PartA() const { return a_; }
  constexpr ULONG PartB() const { return b_; }
  constexpr bool operator==(const Class_ID& other) const { return a_ == other.a_ && b_ == other.b_; }

 private:
  ULONG a_ = 0xFFFFFFFF;
  ULONG b_ = 0xFFFFFFFF;
};

// The SDK version word a plug-in reports through LibVersion:
// (release << 16) | (interface level << 8), low byte 0.
constexpr ULONG MaxSdkVersionWord(uint32_t release, uint32_t interface_level) {
  return (release << 16) | (interface_level << 8);
}

// Release and interface level of a host year; 0, 0 for a year that has no host.
struct max_sdk_release {
  uint32_t release;
  uint32_t interface_level;
};

constexpr max_sdk_release MaxSdkReleaseOf(int year) {
  switch (year) {
    case 2010: return {12000, 33};
    case 2012: return {14000, 38};
    case 2013: return {15000, 40};
    case 2014: return {16000, 42};
    case 2015: return {17000, 44};
    case 2016: return {18000, 46};
    case 2017: return {19000, 48};
    default: return {0, 0};
  }
}

#if defined(ORVEX_MAX_YEAR)
constexpr ULONG VERSION_3DSMAX =
    MaxSdkVersionWord(MaxSdkReleaseOf(ORVEX_MAX_YEAR).release, MaxSdkReleaseOf(ORVEX_MAX_YEAR).interface_level);
#endif
