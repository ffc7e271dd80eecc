/*
 * Keeps copies of 16-bit and 8-bit text on the host heap for WStr and CStr, which work the same
 * way. Every constructor and assignment goes through Assign, and the destructor frees the last
 * copy. Empty text is held as a null pointer, and data() returns an empty string in its place.
 */
#include <cstring>
#include <new>

#include "sdk/max/maxstr.h"

namespace {

template <class C>
size_t LengthOf(const C* text) {
  // A null text counts as length 0, so building from null gives an empty string.
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

// A copy of `length` units and a terminator on the host heap.
template <class C>
C* HostCopy(const C* text, size_t length) {
  auto* copy = static_cast<C*>(max_heap_alloc((length + 1) * sizeof(C)));
  // A failed allocation throws instead of answering null; Assign has not yet freed the old text,
  // so it stays in place.
  if (copy == nullptr) throw std::bad_alloc();
  if (length != 0) std::memcpy(copy, text, length * sizeof(C));
  copy[length] = 0;
  return copy;
}

}  // namespace

WStr::WStr() = default;
WStr::WStr(const char16_t* text) { Assign(text, LengthOf(text)); }
WStr::WStr(const char16_t* text, size_t length) { Assign(text, text != nullptr ? length : 0); }
WStr::WStr(const WStr& other) { Assign(other.text_, other.length_); }
WStr& WStr::operator=(const WStr& other) {
  if (this != &other) Assign(other.text_, other.length_);
  return *this;
}
WStr& WStr::operator=(const char16_t* text) {
  Assign(text, LengthOf(text));
  return *this;
}
WStr::~WStr() { max_heap_free(text_); }

const char16_t* WStr::data() const { return text_ != nullptr ? text_ : u""; }

void WStr::Assign(const char16_t* text, size_t length) {
  // Copying before freeing keeps assignment from the string's own text valid.
  char16_t* copy = length != 0 ? HostCopy(text, length) : nullptr;
  max_heap_free(text_);
  text_ = copy;
  length_ = length;
}

CStr::CStr() = default;
CStr::CStr(const char* text) { Assign(text, LengthOf(text)); }
CStr::CStr(const char* text, size_t length) { Assign(text, text != nullptr ? length : 0); }
CStr::CStr(const CStr& other) { Assign(other.text_, other.length_); }
CStr& CStr::operator=(const CStr& other) {
  if (this != &other) Assign(other.text_, other.length_);
  return *this;
}
CStr& CStr::operator=(const char* text) {
  Assign(text, LengthOf(text));
  return *this;
}
CStr::~CStr() { max_heap_free(text_); }

const char* CStr::data() const { return text_ != nullptr ? text_ : ""; }

void CStr::Assign(const char* text, size_t length) {
  char* copy = length != 0 ? HostCopy(text, length) : nullptr;
  max_heap_free(text_);
  text_ = copy;
  length_ = length;
}
