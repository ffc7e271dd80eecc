#pragma once
// Host strings: WStr holds 16-bit text, CStr 8-bit text (ISO 8859-1); both keep
// their text on the host heap. MSTR is the build's own form.

#include <cstddef>

#include "sdk/max/maxheap.h"

class MAX_STANDIN_API WStr : public MaxHeapOperators {
 public:
  WStr();
  WStr(const char16_t* text);  // NOLINT: implicit as in the host SDK
  WStr(const char16_t* text, size_t length);
  WStr(const WStr& other);
  WStr& operator=(const WStr& other);
  WStr& operator=(const char16_t* text);
  ~WStr();

  const char16_t* data() const;
  operator const char16_t*() const { return data(); }  // NOLINT
  int Length() const { return static_cast<int>(length_); }

 private:
  void Assign(const char16_t* text, size_t length);
  char16_t* text_ = nullptr;
  size_t length_ = 0;
};

class MAX_STANDIN_API CStr : public MaxHeapOperators {
 public:
  CStr();
  CStr(const char* text);  // NOLINT: implicit as in the host SDK
  CStr(const char* text, size_t length);
  CStr(const CStr& other);
  CStr& operator=(const CStr& other);
  CStr& operator=(const char* text);
  ~CStr();

  const char* data() const;
  operator const char*() const { return data(); }  // NOLINT
  int Length() const { return static_cast<int>(length_); }

 private:
  void Assign(const char* text, size_t length);
  char* text_ = nullptr;
  size_t length_ = 0;
};

#if ORVEX_MAX_TEXT8
using MSTR = CStr;
#else
using MSTR = WStr;
#endif
