// Text and binary forms of the basic values, number formatting and parsing,
// and the tokenizer that splits list fields.
//
// Numbers never depend on the process locale: a host running with a
// decimal-comma locale must write and read the same files. Formatting uses
// std::to_chars (defined to give printf's "C" results), parsing uses the C
// library's conversions, the real ones pinned to the "C" locale.
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "core/tm2typeinfo.h"

namespace {

// "%.15g" never needs more than 22 characters for a double.
constexpr size_t kNumberTextMax = 22;
// At most this many units of a number are looked at.
constexpr size_t kParseWindow = 35;

// Widens each byte to one unit; the callers here pass only the ASCII output of to_chars.
void AppendAscii(tmstring& text, const char* chars, size_t n) {
  for (size_t i = 0; i < n; ++i)
    text.AppendWideChar(static_cast<char16_t>(static_cast<unsigned char>(chars[i])));
}

// Appends "%.15g" of `value`; nothing when the result would not fit in 22
// characters (which no double reaches).
void AppendG15(tmstring& text, double value) {
  char buffer[kNumberTextMax + 1];
  // General format with precision 15 gives the same text as printf "%.15g": 0.1 gives "0.1", 1e20
  // gives "1e+20", 1.0 gives "1".
  const auto result = std::to_chars(buffer, buffer + kNumberTextMax, value, std::chars_format::general, 15);
  if (result.ec != std::errc()) return;
  AppendAscii(text, buffer, static_cast<size_t>(result.ptr - buffer));
}

template <class Int>
void AppendInteger(tmstring& text, Int value) {
  // 24 bytes cover the longest 64-bit integer, 20 characters for both INT64_MIN and UINT64_MAX.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  AppendAscii(text, buffer, static_cast<size_t>(result.ptr - buffer));
}

void AppendDoubles(tmstring& text, const double* values, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Values are separated by one blank with none at either end, which ParseFloat64 reads back in
    // sequence.
    if (i != 0) text.AppendChar(' ');
    AppendG15(text, values[i]);
  }
}

locale_t CLocale() {
  // Made once and kept until the process ends; newlocale only fails when
  // memory is exhausted, and a null locale_t would then mean the global one.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// Copies at most 35 units from `position` into `buffer` as 8-bit text (units
// from 128 on become '?'), ends it with a NUL and returns false when there is
// nothing to read.
bool FillParseWindow(const tmstring& text, uint64_t position, char (&buffer)[kParseWindow + 1]) {
  if (position >= text.Length()) return false;
  const uint64_t available = text.Length() - position;
  const size_t n = available < kParseWindow ? static_cast<size_t>(available) : kParseWindow;
  const char16_t* units = text.Data() + position;
  // Mapping non-ASCII units to '?' stops the conversion there, where the unit's low byte alone
  // could have looked like a digit.
  for (size_t i = 0; i < n; ++i) buffer[i] = units[i] < 128 ? static_cast<char>(units[i]) : '?';
  // The NUL ends the number at the window's edge, so a number longer than 35 units is read only in
  // part.
  buffer[n] = '\0';
  return true;
}

// Little-endian helpers: the files are little-endian whatever the machine.
void AppendLittleEndian(tmslist<uint8_t>& out, uint64_t bits, unsigned bytes) {
  // Low byte first: 0x0102 with 2 bytes appends 02 then 01.
  for (unsigned i = 0; i < bytes; ++i) out.PushBack(static_cast<uint8_t>(bits >> (8 * i)));
}

// Reads without bounds checks; each caller here checks length before calling.
uint64_t ReadLittleEndian(const uint8_t* data, unsigned bytes) {
  uint64_t bits = 0;
  for (unsigned i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(data[i]) << (8 * i);
  return bits;
}

void AppendDouble(tmslist<uint8_t>& out, double value) {
  uint64_t bits;
  // memcpy moves the value's bit pattern into an integer without breaking aliasing rules.
  std::memcpy(&bits, &value, 8);
  AppendLittleEndian(out, bits, 8);
}

double ReadDouble(const uint8_t* data) {
  const uint64_t bits = ReadLittleEndian(data, 8);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void AppendFloat(tmslist<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  AppendLittleEndian(out, bits, 4);
}

float ReadFloat(const uint8_t* data) {
  const uint32_t bits = static_cast<uint32_t>(ReadLittleEndian(data, 4));
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// n doubles from `data` into `values`; 0 (values untouched) when short.
uint64_t ReadDoubles(const uint8_t* data, uint64_t length, double* values, size_t n) {
  // 8 * n bytes are needed: one double takes 8, a matrix 128.
  if (data == nullptr || length < 8 * n) return 0;
  for (size_t i = 0; i < n; ++i) values[i] = ReadDouble(data + 8 * i);
  return 8 * n;
}

void ParseDoubles(const tmstring& field, double* values, size_t n) {
  uint64_t position = 0;
  // One position runs through all n reads, so each number starts where the last ended; a missing
  // number reads as 0 and leaves the position, so "1.5 2" into three values gives 1.5, 2 and 0.
  for (size_t i = 0; i < n; ++i) values[i] = field.ParseFloat64(position);
}

bool IsTrueText(const tmstring& field) {
  static constexpr char kTrue[] = "true";
  // Only the four letters t, r, u, e in any case count as true; "1", "yes" or " true" read as
  // false.
  if (field.Length() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char16_t unit = field.Data()[i];
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + (u'a' - u'A'));
    if (unit != static_cast<char16_t>(kTrue[i])) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text forms on tmstring.

void tmstring::AppendBool(bool value) {
  if (value) {
    AppendAscii(*this, "true", 4);
  } else {
    AppendAscii(*this, "false", 5);
  }
}

void tmstring::AppendInt32(int32_t value) { AppendInteger(*this, static_cast<int64_t>(value)); }
void tmstring::AppendUInt32(uint32_t value) { AppendInteger(*this, static_cast<uint64_t>(value)); }
// A float widens exactly to double and prints with 15 digits, so 0.1f shows as
// "0.100000001490116".
void tmstring::AppendFloat32(float value) { AppendG15(*this, static_cast<double>(value)); }
void tmstring::AppendFloat64(double value) { AppendG15(*this, value); }

void tmstring::AppendVector3Float32(const tmvector3t<float>& v) {
  const double values[3] = {v.x, v.y, v.z};
  AppendDoubles(*this, values, 3);
}

void tmstring::AppendVector2Float64(const tmvector2t<double>& v) {
  const double values[2] = {v.x, v.y};
  AppendDoubles(*this, values, 2);
}

void tmstring::AppendVector3Float64(const tmvector3t<double>& v) {
  const double values[3] = {v.x, v.y, v.z};
  AppendDoubles(*this, values, 3);
}

void tmstring::AppendMatrix4Float64(const tmmatrix4t<double>& m) { AppendDoubles(*this, m.m, 16); }

void tmstring::AppendQuaternionFloat64(const tmquaternion<double>& q) {
  const double values[4] = {q.w, q.x, q.y, q.z};
  AppendDoubles(*this, values, 4);
}

tmstring tmstring::FromInt64(int64_t value) {
  tmstring text;
  AppendInteger(text, value);
  return text;
}

tmstring tmstring::FromUInt64(uint64_t value) {
  tmstring text;
  AppendInteger(text, value);
  return text;
}

void tmstring::AssignUInt64(uint64_t value) {
  // Resize(0) empties the text first, so the result is just the number.
  Resize(0);
  AppendInteger(*this, value);
}

tmstring tmstring::FromFloat64(double value) {
  tmstring text;
  AppendG15(text, value);
  return text;
}

tmstring tmstring::FromFloat64Fixed(double value, int decimals) {
  // decimals outside 0..9 fall back to the general 15-digit form.
  if (decimals < 0 || decimals > 9) return FromFloat64(value);
  // Room for the largest double in fixed form (309 digits, sign, point and 9
  // decimals), so that no finite value gives an empty text.
  char buffer[330];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  tmstring text;
  if (result.ec == std::errc()) AppendAscii(text, buffer, static_cast<size_t>(result.ptr - buffer));
  return text;
}

// ---------------------------------------------------------------------------
// Parsing on tmstring. A conversion that finds no number gives 0 and leaves
// the position where it was.

int64_t tmstring::ParseInt64(uint64_t& position) const {
  char buffer[kParseWindow + 1];
  if (!FillParseWindow(*this, position, buffer)) return 0;
  char* end = buffer;
  // strtoll skips leading blanks itself, so the position moves over the blank before each number;
  // with no digits end stays at buffer and the position is unchanged.
  const long long value = std::strtoll(buffer, &end, 10);
  // end - buffer never exceeds the window, so one call moves the position by at most 35 units.
  position += static_cast<uint64_t>(end - buffer);
  return value;
}

uint64_t tmstring::ParseUInt64(uint64_t& position) const {
  char buffer[kParseWindow + 1];
  if (!FillParseWindow(*this, position, buffer)) return 0;
  char* end = buffer;
  // Values beyond the unsigned 64-bit range clamp to ULLONG_MAX, as strtoull does.
  const unsigned long long value = std::strtoull(buffer, &end, 10);
  position += static_cast<uint64_t>(end - buffer);
  return value;
}

float tmstring::ParseFloat32(uint64_t& position) const {
  char buffer[kParseWindow + 1];
  if (!FillParseWindow(*this, position, buffer)) return 0;
  char* end = buffer;
  // strtof_l with the "C" locale takes '.' as the decimal point whatever the process locale.
  const float value = strtof_l(buffer, &end, CLocale());
  position += static_cast<uint64_t>(end - buffer);
  return value;
}

double tmstring::ParseFloat64(uint64_t& position) const {
  char buffer[kParseWindow + 1];
  if (!FillParseWindow(*this, position, buffer)) return 0;
  char* end = buffer;
  // Same as ParseFloat32 at double precision.
  const double value = strtod_l(buffer, &end, CLocale());
  position += static_cast<uint64_t>(end - buffer);
  return value;
}

// Splits a list field into element texts. Only blank and line feed separate;
// '"' quotes up to the next '"', '(' brackets up to the first ')' (no nesting);
// inside a word both are ordinary units. An unclosed token still counts.
bool tmstring::NextToken(uint64_t& position, uint64_t& begin, uint64_t& length) const {
  const char16_t* units = Data();
  const uint64_t n = Length();
  uint64_t i = position;
  while (i < n && (units[i] == u' ' || units[i] == u'\n')) ++i;
  // Only blanks or nothing left: the position is put at the end and no token is given.
  if (i >= n) {
    position = n;
    return false;
  }
  uint64_t j;
  if (units[i] == u'"' || units[i] == u'(') {
    // A quoted or bracketed token runs to its closing unit, blanks included.
    const char16_t close = units[i] == u'"' ? u'"' : u')';
    begin = i + 1;
    for (j = begin; j < n && units[j] != close; ++j) {
    }
  } else {
    begin = i;
    // A plain word runs to the next blank or line feed, so '"' and '(' inside it stay ordinary
    // units.
    for (j = begin; j < n && units[j] != u' ' && units[j] != u'\n'; ++j) {
    }
  }
  // The length leaves out the closing unit; for an unclosed token j is n and the token runs to the
  // end.
  length = j - begin;
  // The position steps past the closing unit or separator, so "a"b (quote, a, quote, b) gives "a"
  // and then "b".
  position = j < n ? j + 1 : n;
  return true;
}

tmslist<tmstring> tmstring::Tokenize() const {
  tmslist<tmstring> tokens;
  // Reserve only sets capacity; more than 128 tokens still grow the list.
  tokens.Reserve(128);
  // For the field a "b c" (d) the tokens are "a", "b c" and "d".
  uint64_t position = 0;
  uint64_t begin = 0;
  uint64_t length = 0;
  while (NextToken(position, begin, length)) tokens.PushBackMove(tmstring(Data() + begin, length));
  return tokens;
}

// ---------------------------------------------------------------------------
// string8 binary layout: u64 unit count n, n bytes (a unit below 256 as its low
// byte, any other as '?'), zero bytes up to a multiple of 8.

uint64_t tmstring::ReadBinaryString8(const uint8_t* data, uint64_t length) {
  // Fewer than 8 bytes cannot hold the count, so nothing is read, the text is untouched and 0 is
  // returned.
  if (data == nullptr || length < 8) return 0;
  const uint64_t count = ReadLittleEndian(data, 4);
  // The record is 8 count bytes plus the text padded to a multiple of 8: count 5 gives 8 + 8 = 16
  // bytes.
  const uint64_t padded = 8 + ((count + 7) & ~uint64_t{7});
  // A damaged count never reads past the payload or sizes an allocation.
  const uint64_t present = length - 8 < count ? length - 8 : count;
  const uint8_t* bytes = data + 8;
  // The text stops at the first zero byte within the present bytes, so padding or an embedded 0
  // ends it.
  uint64_t n = 0;
  while (n < present && bytes[n] != 0) ++n;
  Resize(0);
  Reserve(n);
  // Each byte becomes the unit of the same value.
  for (uint64_t i = 0; i < n; ++i) AppendWideChar(static_cast<char16_t>(bytes[i]));
  // The consumed size is clipped to length, so a caller stepping on by it never passes the
  // buffer's end.
  return padded < length ? padded : length;
}

template <>
void tmslist<uint8_t>::AppendBinaryString8(const tmstring& text) {
  const uint64_t n = text.Length();
  // The count is written as 8 bytes and counts units, each of which gives exactly one byte.
  AppendLittleEndian(*this, n, 8);
  const char16_t* units = text.Data();
  for (uint64_t i = 0; i < n; ++i) PushBack(units[i] < 256 ? static_cast<uint8_t>(units[i]) : uint8_t{'?'});
  // Zero bytes pad to a multiple of 8: "abc" gives 8 + 3 + 5 = 16 bytes, an empty text just the 8
  // count bytes.
  for (uint64_t i = n; i % 8 != 0; ++i) PushBack(0);
}

template <>
void tmslist<uint8_t>::AppendBinaryMatrix4Float64(const tmmatrix4t<double>& m) {
  // Sixteen doubles in the order of m, 128 bytes in all.
  for (double value : m.m) AppendDouble(*this, value);
}

template <>
void tmslist<uint8_t>::AppendBinaryQuaternionFloat64(const tmquaternion<double>& q) {
  // w comes first, matching ReadBinary and the text form.
  AppendDouble(*this, q.w);
  AppendDouble(*this, q.x);
  AppendDouble(*this, q.y);
  AppendDouble(*this, q.z);
}

// ---------------------------------------------------------------------------
// The basic values.

void tm2basic_value<bool>::AppendText(tmstring& text, const bool& value) { text.AppendBool(value); }
void tm2basic_value<bool>::ReadText(const tmstring& field, bool& value) { value = IsTrueText(field); }
void tm2basic_value<bool>::AppendBinary(tmslist<uint8_t>& out, const bool& value) {
  // One byte, 1 or 0.
  out.PushBack(value ? 1 : 0);
}
uint64_t tm2basic_value<bool>::ReadBinary(const uint8_t* data, uint64_t length, bool& value) {
  // Each ReadBinary returns the bytes it used, or 0 with value untouched when data is null or too
  // short.
  if (data == nullptr || length < 1) return 0;
  // Any nonzero byte reads as true.
  value = data[0] != 0;
  return 1;
}

void tm2basic_value<int32_t>::AppendText(tmstring& text, const int32_t& value) { text.AppendInt32(value); }
void tm2basic_value<int32_t>::ReadText(const tmstring& field, int32_t& value) {
  uint64_t position = 0;
  // The 64-bit result keeps only its low 32 bits as two's complement: "4294967295" gives -1, while
  // "-5" stays -5.
  value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(field.ParseInt64(position))));
}
void tm2basic_value<int32_t>::AppendBinary(tmslist<uint8_t>& out, const int32_t& value) {
  // The cast to uint32_t keeps the bit pattern, so -1 is written as four 0xFF bytes.
  AppendLittleEndian(out, static_cast<uint32_t>(value), 4);
}
uint64_t tm2basic_value<int32_t>::ReadBinary(const uint8_t* data, uint64_t length, int32_t& value) {
  if (data == nullptr || length < 4) return 0;
  value = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(data, 4)));
  return 4;
}

void tm2basic_value<uint8_t>::AppendText(tmstring& text, const uint8_t& value) { text.AppendUInt32(value); }
void tm2basic_value<uint8_t>::ReadText(const tmstring& field, uint8_t& value) {
  uint64_t position = 0;
  // Only the low 8 bits are kept: "300" gives 44.
  value = static_cast<uint8_t>(field.ParseUInt64(position));
}
void tm2basic_value<uint8_t>::AppendBinary(tmslist<uint8_t>& out, const uint8_t& value) {
  out.PushBack(value);
}
uint64_t tm2basic_value<uint8_t>::ReadBinary(const uint8_t* data, uint64_t length, uint8_t& value) {
  if (data == nullptr || length < 1) return 0;
  value = data[0];
  return 1;
}

void tm2basic_value<uint32_t>::AppendText(tmstring& text, const uint32_t& value) { text.AppendUInt32(value); }
void tm2basic_value<uint32_t>::ReadText(const tmstring& field, uint32_t& value) {
  uint64_t position = 0;
  // Only the low 32 bits are kept: "4294967296" gives 0.
  value = static_cast<uint32_t>(field.ParseUInt64(position));
}
void tm2basic_value<uint32_t>::AppendBinary(tmslist<uint8_t>& out, const uint32_t& value) {
  AppendLittleEndian(out, value, 4);
}
uint64_t tm2basic_value<uint32_t>::ReadBinary(const uint8_t* data, uint64_t length, uint32_t& value) {
  if (data == nullptr || length < 4) return 0;
  value = static_cast<uint32_t>(ReadLittleEndian(data, 4));
  return 4;
}

void tm2basic_value<uint64_t>::AppendText(tmstring& text, const uint64_t& value) {
  AppendInteger(text, value);
}
void tm2basic_value<uint64_t>::ReadText(const tmstring& field, uint64_t& value) {
  uint64_t position = 0;
  value = field.ParseUInt64(position);
}
void tm2basic_value<uint64_t>::AppendBinary(tmslist<uint8_t>& out, const uint64_t& value) {
  AppendLittleEndian(out, value, 8);
}
uint64_t tm2basic_value<uint64_t>::ReadBinary(const uint8_t* data, uint64_t length, uint64_t& value) {
  if (data == nullptr || length < 8) return 0;
  value = ReadLittleEndian(data, 8);
  return 8;
}

void tm2basic_value<float>::AppendText(tmstring& text, const float& value) { text.AppendFloat32(value); }
void tm2basic_value<float>::ReadText(const tmstring& field, float& value) {
  uint64_t position = 0;
  value = field.ParseFloat32(position);
}
void tm2basic_value<float>::AppendBinary(tmslist<uint8_t>& out, const float& value) {
  AppendFloat(out, value);
}
uint64_t tm2basic_value<float>::ReadBinary(const uint8_t* data, uint64_t length, float& value) {
  if (data == nullptr || length < 4) return 0;
  value = ReadFloat(data);
  return 4;
}

void tm2basic_value<double>::AppendText(tmstring& text, const double& value) { text.AppendFloat64(value); }
void tm2basic_value<double>::ReadText(const tmstring& field, double& value) {
  // One number through the same shared-position reader the vectors use.
  ParseDoubles(field, &value, 1);
}
void tm2basic_value<double>::AppendBinary(tmslist<uint8_t>& out, const double& value) {
  AppendDouble(out, value);
}
uint64_t tm2basic_value<double>::ReadBinary(const uint8_t* data, uint64_t length, double& value) {
  return ReadDoubles(data, length, &value, 1);
}

using vector3f = tmvector3t<float>;
void tm2basic_value<vector3f>::AppendText(tmstring& text, const vector3f& value) {
  text.AppendVector3Float32(value);
}
void tm2basic_value<vector3f>::ReadText(const tmstring& field, vector3f& value) {
  uint64_t position = 0;
  // The three reads share position, so "1 2 3" fills x, y and z in turn.
  value.x = field.ParseFloat32(position);
  value.y = field.ParseFloat32(position);
  value.z = field.ParseFloat32(position);
}
void tm2basic_value<vector3f>::AppendBinary(tmslist<uint8_t>& out, const vector3f& value) {
  // Binary floats stay 4 bytes each, 12 in all, though the text form prints them as doubles.
  AppendFloat(out, value.x);
  AppendFloat(out, value.y);
  AppendFloat(out, value.z);
}
uint64_t tm2basic_value<vector3f>::ReadBinary(const uint8_t* data, uint64_t length, vector3f& value) {
  if (data == nullptr || length < 12) return 0;
  value.x = ReadFloat(data);
  value.y = ReadFloat(data + 4);
  value.z = ReadFloat(data + 8);
  return 12;
}

using vector2d = tmvector2t<double>;
void tm2basic_value<vector2d>::AppendText(tmstring& text, const vector2d& value) {
  text.AppendVector2Float64(value);
}
void tm2basic_value<vector2d>::ReadText(const tmstring& field, vector2d& value) {
  double values[2];
  ParseDoubles(field, values, 2);
  value.x = values[0];
  value.y = values[1];
}
void tm2basic_value<vector2d>::AppendBinary(tmslist<uint8_t>& out, const vector2d& value) {
  AppendDouble(out, value.x);
  AppendDouble(out, value.y);
}
uint64_t tm2basic_value<vector2d>::ReadBinary(const uint8_t* data, uint64_t length, vector2d& value) {
  double values[2];
  // ReadDoubles checks for all 16 bytes first, so a short buffer leaves value unchanged.
  if (ReadDoubles(data, length, values, 2) == 0) return 0;
  value.x = values[0];
  value.y = values[1];
  return 16;
}

using vector3d = tmvector3t<double>;
void tm2basic_value<vector3d>::AppendText(tmstring& text, const vector3d& value) {
  text.AppendVector3Float64(value);
}
void tm2basic_value<vector3d>::ReadText(const tmstring& field, vector3d& value) {
  double values[3];
  ParseDoubles(field, values, 3);
  value.x = values[0];
  value.y = values[1];
  value.z = values[2];
}
void tm2basic_value<vector3d>::AppendBinary(tmslist<uint8_t>& out, const vector3d& value) {
  AppendDouble(out, value.x);
  AppendDouble(out, value.y);
  AppendDouble(out, value.z);
}
uint64_t tm2basic_value<vector3d>::ReadBinary(const uint8_t* data, uint64_t length, vector3d& value) {
  double values[3];
  if (ReadDoubles(data, length, values, 3) == 0) return 0;
  value.x = values[0];
  value.y = values[1];
  value.z = values[2];
  return 24;
}

using matrix4d = tmmatrix4t<double>;
void tm2basic_value<matrix4d>::AppendText(tmstring& text, const matrix4d& value) {
  text.AppendMatrix4Float64(value);
}
void tm2basic_value<matrix4d>::ReadText(const tmstring& field, matrix4d& value) {
  // Parses straight into m, 16 numbers in storage order.
  ParseDoubles(field, value.m, 16);
}
void tm2basic_value<matrix4d>::AppendBinary(tmslist<uint8_t>& out, const matrix4d& value) {
  out.AppendBinaryMatrix4Float64(value);
}
uint64_t tm2basic_value<matrix4d>::ReadBinary(const uint8_t* data, uint64_t length, matrix4d& value) {
  // Reads straight into m; on a short buffer it returns 0 before writing any element.
  return ReadDoubles(data, length, value.m, 16);
}

using quaterniond = tmquaternion<double>;
void tm2basic_value<quaterniond>::AppendText(tmstring& text, const quaterniond& value) {
  text.AppendQuaternionFloat64(value);
}
// Four numbers in storage order, like the vectors.
void tm2basic_value<quaterniond>::ReadText(const tmstring& field, quaterniond& value) {
  double values[4];
  ParseDoubles(field, values, 4);
  // w takes the first number, as AppendQuaternionFloat64 writes it first.
  value.w = values[0];
  value.x = values[1];
  value.y = values[2];
  value.z = values[3];
}
void tm2basic_value<quaterniond>::AppendBinary(tmslist<uint8_t>& out, const quaterniond& value) {
  out.AppendBinaryQuaternionFloat64(value);
}
uint64_t tm2basic_value<quaterniond>::ReadBinary(const uint8_t* data, uint64_t length, quaterniond& value) {
  double values[4];
  if (ReadDoubles(data, length, values, 4) == 0) return 0;
  value.w = values[0];
  value.x = values[1];
  value.y = values[2];
  value.z = values[3];
  return 32;
}

// The text is appended and read back as it stands; no quoting or escaping is added here.
void tm2basic_value<tmstring>::AppendText(tmstring& text, const tmstring& value) { text.Append(value); }
void tm2basic_value<tmstring>::ReadText(const tmstring& field, tmstring& value) { value.Assign(field); }
void tm2basic_value<tmstring>::AppendBinary(tmslist<uint8_t>& out, const tmstring& value) {
  // The binary form is string8, so units from 256 on are stored as '?'.
  out.AppendBinaryString8(value);
}
uint64_t tm2basic_value<tmstring>::ReadBinary(const uint8_t* data, uint64_t length, tmstring& value) {
  // Returns the clipped record size from ReadBinaryString8, or 0 when fewer than 8 bytes remain.
  return value.ReadBinaryString8(data, length);
}
