#pragma once

#include <cstdint>

#include "core/tmliteral.h"
#include "core/tmslist.h"

template <class T>
struct tmvector2t;
template <class T>
struct tmvector3t;
template <class T>
struct tmmatrix4t;
template <class T>
struct tmquaternion;

// Length-counted string of UTF-16 code units. No terminating 0 unit is kept;
// every operation works from the length. Up to 40 units live inside the object;
// the 41st moves the string to a heap block, which never shrinks and is only
// freed when the string is destroyed.
//
// No operation here checks surrogate pairs. Text from 8-bit sources is taken
// one byte per unit with the byte's value (ISO 8859-1 reading).
class tmstring {
 public:
  static constexpr uint64_t kInlineCapacity = 40;

  // --- construction ---------------------------------------------------------
  tmstring() noexcept;
  tmstring(const tmstring& other);
  tmstring(tmstring&& other) noexcept;
  // At most n bytes, stopping before the first NUL.
  tmstring(const char* text, uint64_t n);
  // At most n units, stopping before the first 0 unit.
  tmstring(const char16_t* text, uint64_t n);
  // NUL-terminated text; null gives an empty string.
  explicit tmstring(const char* cstring);
  explicit tmstring(const char16_t* cstring);
  tmstring(const tmliteral& literal);  // NOLINT: implicit on purpose
  // first followed by second; each part stops at its length or at a NUL.
  tmstring(const tmliteral& first, const tmliteral& second);
  tmstring(const tmstring& first, const tmliteral& second);
  ~tmstring();

  // The same constructions under their own names.
  static tmstring ConstructEmpty() { return tmstring(); }
  static tmstring ConstructCopy(const tmstring& other) { return tmstring(other); }
  static tmstring ConstructMove(tmstring& other) { return tmstring(static_cast<tmstring&&>(other)); }
  static tmstring ConstructFromText(const char* text, uint64_t n) { return tmstring(text, n); }
  static tmstring ConstructFromWideText(const char16_t* text, uint64_t n) { return tmstring(text, n); }
  static tmstring ConstructFromCString(const char* text) { return tmstring(text); }
  static tmstring ConstructFromWideCString(const char16_t* text) { return tmstring(text); }
  static tmstring ConstructFromLiteral(const tmliteral& literal) { return tmstring(literal); }
  static tmstring ConstructConcat(const tmliteral& first, const tmliteral& second) {
    return tmstring(first, second);
  }
  static tmstring ConstructConcat(const tmstring& first, const tmliteral& second) {
    return tmstring(first, second);
  }

  tmstring& operator=(const tmstring& other) {
    Assign(other);
    return *this;
  }
  tmstring& operator=(tmstring&& other) noexcept { return MoveAssign(static_cast<tmstring&&>(other)); }

  // --- access ---------------------------------------------------------------
  const char16_t* Data() const { return heap_ != nullptr ? heap_ : buffer_.units; }
  char16_t* Data() { return heap_ != nullptr ? heap_ : buffer_.units; }
  uint64_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  uint64_t Capacity() const { return heap_ != nullptr ? buffer_.capacity : kInlineCapacity; }
  bool IsInline() const { return heap_ == nullptr; }
  char16_t operator[](uint64_t i) const { return Data()[i]; }
  char16_t& operator[](uint64_t i) { return Data()[i]; }

  // --- modification ---------------------------------------------------------
  // The byte's value becomes the unit (0xE9 -> U+00E9). Returns the new unit.
  char16_t* AppendChar(char c);
  char16_t* AppendWideChar(char16_t unit);
  void Append(const tmstring& other);
  void Append(const char16_t* units, uint64_t n);
  // Up to the literal's length or a NUL, whichever comes first.
  void AppendLiteral(const tmliteral& literal);
  void AppendLiteral(const char* cstring);
  void Assign(const tmstring& other);
  void AssignText(const char* text, uint64_t n);
  void AssignLiteral(const tmliteral& literal);
  tmstring& MoveAssign(tmstring&& other) noexcept;
  tmstring& Swap(tmstring& other) noexcept;
  void Resize(uint64_t n);
  // Makes room for n units; the capacity becomes exactly n when it grows.
  void Reserve(uint64_t n);
  void ToLower();
  void ToUpper();
  // Writes source over this string from position on; position == Length()
  // appends, a position past the end changes nothing.
  void OverwriteAt(const tmstring& source, uint64_t position);

  // --- queries --------------------------------------------------------------
  // Difference of the first differing units (unsigned 16-bit values); on a
  // common prefix -1 when this one is shorter, 1 when longer; 0 when equal.
  int32_t Compare(const tmstring& other) const;
  int64_t Find(const tmstring& pattern) const;
  // Index of the first '_' unit, or -1.
  int64_t FindChar() const;
  bool EqualsLiteral(const tmliteral& literal) const;
  bool StartsWithLiteral(const tmliteral& literal) const;
  tmstring Left(uint64_t n) const;
  tmstring Right(uint64_t n) const;
  // Units first..last inclusive, clipped at the end.
  tmstring Mid(uint64_t first, uint64_t last) const;
  tmstring Tail(uint64_t position) const;
  // The literal hash of this text, taking the low 8 bits of every unit.
  uint64_t Hash() const { return tmliteral::HashUnits(Data(), length_); }

  bool operator==(const tmstring& other) const;
  bool operator!=(const tmstring& other) const { return !(*this == other); }

  // --- file text --------------------------------------------------------------
  // Appends the UTF-8 bytes of this string to out (no byte order mark, no
  // terminator). An unpaired surrogate is written as U+FFFD. Returns 1 when the
  // text ends in a lone high surrogate, else 0.
  int ToUtf8(tmslist<uint8_t>& out) const;

  // --- value text and binary forms --------------------------------------------
  // Defined with the reflected basic types (core/tmvalue.cpp). Numbers are
  // written and read by "C" rules whatever the process locale.
  void AppendBool(bool value);
  void AppendInt32(int32_t value);
  void AppendUInt32(uint32_t value);
  // Through the double value, "%.15g": the single 0.1 gives 0.100000001490116.
  void AppendFloat32(float value);
  void AppendFloat64(double value);
  // Components "%.15g" in storage order, one blank between, none after the last.
  void AppendVector3Float32(const tmvector3t<float>& value);
  void AppendVector2Float64(const tmvector2t<double>& value);
  void AppendVector3Float64(const tmvector3t<double>& value);
  void AppendMatrix4Float64(const tmmatrix4t<double>& value);
  void AppendQuaternionFloat64(const tmquaternion<double>& value);
  static tmstring FromInt64(int64_t value);
  static tmstring FromUInt64(uint64_t value);
  void AssignUInt64(uint64_t value);
  static tmstring FromFloat64(double value);
  // %.Nf for N from 0 to 9, otherwise "%.15g". Never empty for a finite value.
  static tmstring FromFloat64Fixed(double value, int decimals);
  // Read a number from at most 35 units at position and advance position by
  // what the conversion consumed; no number gives 0 and leaves position alone.
  int64_t ParseInt64(uint64_t& position) const;
  uint64_t ParseUInt64(uint64_t& position) const;
  float ParseFloat32(uint64_t& position) const;
  double ParseFloat64(uint64_t& position) const;
  // Splits a list field into element texts (blank/line feed separated words,
  // "quoted" and (bracketed) tokens).
  tmslist<tmstring> Tokenize() const;
  // The same tokens one at a time, in place: from position on, false when no
  // token is left; otherwise the token is the units [begin, begin + length)
  // (without its quotes or brackets) and position moves past it. Readers of
  // long fields use this, so that a field never becomes one string per token.
  bool NextToken(uint64_t& position, uint64_t& begin, uint64_t& length) const;
  // Replaces the content by the string8 binary value at data (length bytes
  // available) and returns the bytes consumed; 0 (string unchanged) when the
  // count itself is missing.
  uint64_t ReadBinaryString8(const uint8_t* data, uint64_t length);

 private:
  void GrowForAppend(uint64_t extra);
  void SetCapacity(uint64_t capacity);
  void AppendBytes(const char* text, uint64_t n);
  void Release() noexcept;

  char16_t* heap_;
  uint64_t length_;
  // While inline the units live here; once on the heap the first 64 bits hold
  // the block's capacity and the rest holds nothing.
  union {
    char16_t units[kInlineCapacity];
    uint64_t capacity;
  } buffer_;
};
