/*
 * Implements the length-counted UTF-16 string: up to 40 units inline, then one heap block owned
 * through heap_ whose capacity shares storage with the inline units. Construction, assignment and
 * appends all measure or reserve first, then copy or widen the units into Data() and set length_
 * last. Capacity changes go only through SetCapacity, reached from Reserve (exact size) or
 * GrowForAppend (geometric growth). Capacity never drops, and the block is freed only in Release.
 * ToUtf8 is the one bridge to byte lists.
 */
#include "core/tmstring.h"

#include <cstring>

namespace {

// Counts units before the first NUL within the first n bytes, so n = 10 over "ab\0cd" gives 2.
uint64_t TextLength(const char* text, uint64_t n) {
  uint64_t k = 0;
  if (text == nullptr) return 0;
  while (k < n && text[k] != '\0') ++k;
  return k;
}

uint64_t WideTextLength(const char16_t* text, uint64_t n) {
  uint64_t k = 0;
  if (text == nullptr) return 0;
  while (k < n && text[k] != 0) ++k;
  return k;
}

uint64_t CStringLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

uint64_t WideCStringLength(const char16_t* text) {
  uint64_t k = 0;
  if (text == nullptr) return 0;
  while (text[k] != 0) ++k;
  return k;
}

// Each byte becomes the unit of the same unsigned value, so byte 0xE9 gives U+00E9 and never a
// negative unit.
void WidenBytes(char16_t* out, const char* text, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

}  // namespace

// --- construction -------------------------------------------------------------

tmstring::tmstring() noexcept : heap_(nullptr), length_(0) {}

tmstring::tmstring(const tmstring& other) : tmstring() {
  // An exact reserve: a source of up to 40 units keeps the copy inline, and a longer one gets a
  // block of exactly its length.
  Reserve(other.length_);
  std::memcpy(Data(), other.Data(), other.length_ * sizeof(char16_t));
  length_ = other.length_;
}

tmstring::tmstring(tmstring&& other) noexcept : tmstring() {
  if (other.heap_ != nullptr) {
    // The block changes owner, so only one string frees it; the source is left inline and empty.
    heap_ = other.heap_;
    buffer_.capacity = other.buffer_.capacity;
    length_ = other.length_;
    other.heap_ = nullptr;
  } else {
    std::memcpy(buffer_.units, other.buffer_.units, other.length_ * sizeof(char16_t));
    length_ = other.length_;
  }
  other.length_ = 0;
}

tmstring::tmstring(const char* text, uint64_t n) : tmstring() {
  // Capacity follows n, not the measured length: n = 100 with a NUL at position 5 gives a 100-unit
  // block holding 5 units.
  Reserve(n);
  const uint64_t k = TextLength(text, n);
  WidenBytes(Data(), text, k);
  length_ = k;
}

tmstring::tmstring(const char16_t* text, uint64_t n) : tmstring() {
  Reserve(n);
  const uint64_t k = WideTextLength(text, n);
  if (k != 0) std::memcpy(Data(), text, k * sizeof(char16_t));
  length_ = k;
}

tmstring::tmstring(const char* cstring) : tmstring(cstring, CStringLength(cstring)) {}

tmstring::tmstring(const char16_t* cstring) : tmstring(cstring, WideCStringLength(cstring)) {}

tmstring::tmstring(const tmliteral& literal) : tmstring(literal.text, literal.length) {}

tmstring::tmstring(const tmliteral& first, const tmliteral& second) : tmstring() {
  // One reserve for both parts, so the two appends below never grow the block again.
  Reserve(static_cast<uint64_t>(first.length) + second.length);
  AppendBytes(first.text, TextLength(first.text, first.length));
  AppendBytes(second.text, TextLength(second.text, second.length));
}

tmstring::tmstring(const tmstring& first, const tmliteral& second) : tmstring(first) {
  AppendLiteral(second);
}

tmstring::~tmstring() { Release(); }

// Leaves the string empty and inline, so a second call is harmless.
void tmstring::Release() noexcept {
  if (heap_ != nullptr) tmslist_memory::Free(heap_);
  heap_ = nullptr;
  length_ = 0;
}

// --- capacity -------------------------------------------------------------------

void tmstring::SetCapacity(uint64_t capacity) {
  // Throws std::bad_alloc before anything changes when capacity x 2 bytes would overflow.
  const uint64_t bytes = tmslist_memory::BlockBytes(capacity, sizeof(char16_t));
  if (heap_ == nullptr) {
    // All 40 inline units move over, whatever the length.
    char16_t* block = static_cast<char16_t*>(tmslist_memory::Allocate(bytes));
    std::memcpy(block, buffer_.units, kInlineCapacity * sizeof(char16_t));
    heap_ = block;
  } else {
    heap_ = static_cast<char16_t*>(tmslist_memory::Reallocate(heap_, bytes));
  }
  // Written only after the inline units were copied out, because this field shares storage with
  // the first four inline units.
  buffer_.capacity = capacity;
}

void tmstring::Reserve(uint64_t n) {
  if (n > Capacity()) SetCapacity(n);
}

void tmstring::GrowForAppend(uint64_t extra) {
  const uint64_t capacity = Capacity();
  if (length_ + extra <= capacity) return;
  // A full inline string (40 of 40) needing one more unit gets 40 + 20 + 32 = 92 units. The next
  // growth gives 92 + 46 + 32 = 170 units.
  const uint64_t grown = capacity + capacity / 2 + 32;
  const uint64_t needed = length_ + extra;
  SetCapacity(needed > grown ? needed : grown);
}

// --- modification ------------------------------------------------------------

char16_t* tmstring::AppendChar(char c) {
  return AppendWideChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

char16_t* tmstring::AppendWideChar(char16_t unit) {
  GrowForAppend(1);
  // The returned pointer stays valid only until the next growth moves the block.
  char16_t* slot = Data() + length_;
  *slot = unit;
  ++length_;
  return slot;
}

void tmstring::Append(const char16_t* units, uint64_t n) {
  if (n == 0) return;
  // units may point into this string's own block, which growing moves.
  const char16_t* own = Data();
  // Inside is tested against the whole capacity, not just the length, and the source is re-based
  // on the moved block after growing. memmove covers a source that overlaps the destination.
  const bool inside = units >= own && units < own + Capacity();
  const uint64_t offset = inside ? static_cast<uint64_t>(units - own) : 0;
  GrowForAppend(n);
  if (inside) units = Data() + offset;
  std::memmove(Data() + length_, units, n * sizeof(char16_t));
  length_ += n;
}

void tmstring::Append(const tmstring& other) {
  if (other.length_ == 0) return;
  if (&other == this) {
    // The length is taken before growing. The copy then reads [0, n) and writes [n, 2n), which
    // never overlap, so "ab" becomes "abab".
    const uint64_t n = length_;
    GrowForAppend(n);
    std::memcpy(Data() + n, Data(), n * sizeof(char16_t));
    length_ += n;
    return;
  }
  Append(other.Data(), other.length_);
}

// Takes exactly n bytes with no NUL check; the callers measure the text first.
void tmstring::AppendBytes(const char* text, uint64_t n) {
  if (n == 0) return;
  GrowForAppend(n);
  WidenBytes(Data() + length_, text, n);
  length_ += n;
}

void tmstring::AppendLiteral(const tmliteral& literal) {
  AppendBytes(literal.text, TextLength(literal.text, literal.length));
}

void tmstring::AppendLiteral(const char* cstring) { AppendBytes(cstring, CStringLength(cstring)); }

void tmstring::Assign(const tmstring& other) {
  if (&other == this) return;
  // Reserve only ever grows, so assigning a short string to a long one keeps the big block.
  Reserve(other.length_);
  if (other.length_ != 0) std::memcpy(Data(), other.Data(), other.length_ * sizeof(char16_t));
  length_ = other.length_;
}

void tmstring::AssignText(const char* text, uint64_t n) {
  // Unlike the constructor, this measures before reserving, so capacity grows only for the units
  // actually kept.
  const uint64_t k = TextLength(text, n);
  Reserve(k);
  WidenBytes(Data(), text, k);
  length_ = k;
}

void tmstring::AssignLiteral(const tmliteral& literal) { AssignText(literal.text, literal.length); }

// The old content passes to other, which frees it when it is destroyed.
tmstring& tmstring::MoveAssign(tmstring&& other) noexcept { return Swap(other); }

tmstring& tmstring::Swap(tmstring& other) noexcept {
  if (&other == this) return *this;
  if (heap_ != nullptr && other.heap_ != nullptr) {
    std::swap(heap_, other.heap_);
    std::swap(buffer_.capacity, other.buffer_.capacity);
  } else if (heap_ == nullptr && other.heap_ == nullptr) {
    // Units past both lengths hold nothing worth keeping.
    const uint64_t n = length_ > other.length_ ? length_ : other.length_;
    // Only the units inside either length are exchanged; the rest of both inline buffers stays as
    // it was.
    char16_t held[kInlineCapacity];
    std::memcpy(held, buffer_.units, n * sizeof(char16_t));
    std::memcpy(buffer_.units, other.buffer_.units, n * sizeof(char16_t));
    std::memcpy(other.buffer_.units, held, n * sizeof(char16_t));
  } else {
    tmstring& inline_one = heap_ == nullptr ? *this : other;
    tmstring& heap_one = heap_ == nullptr ? other : *this;
    char16_t* block = heap_one.heap_;
    // Block and capacity are saved first, because copying 40 inline units into heap_one's buffer
    // overwrites its capacity field.
    const uint64_t capacity = heap_one.buffer_.capacity;
    std::memcpy(heap_one.buffer_.units, inline_one.buffer_.units, kInlineCapacity * sizeof(char16_t));
    heap_one.heap_ = nullptr;
    inline_one.heap_ = block;
    inline_one.buffer_.capacity = capacity;
  }
  std::swap(length_, other.length_);
  return *this;
}

void tmstring::Resize(uint64_t n) {
  if (n > length_) {
    Reserve(n);
    // New units are zero; shrinking only lowers length_ and keeps the capacity.
    std::memset(Data() + length_, 0, (n - length_) * sizeof(char16_t));
  }
  length_ = n;
}

void tmstring::ToLower() {
  char16_t* d = Data();
  for (uint64_t i = 0; i < length_; ++i) {
    // Only ASCII letters change; every other unit, including Latin-1 capitals such as U+00C9,
    // stays as it is.
    if (d[i] >= u'A' && d[i] <= u'Z') d[i] = static_cast<char16_t>(d[i] + (u'a' - u'A'));
  }
}

void tmstring::ToUpper() {
  char16_t* d = Data();
  for (uint64_t i = 0; i < length_; ++i) {
    if (d[i] >= u'a' && d[i] <= u'z') d[i] = static_cast<char16_t>(d[i] - (u'a' - u'A'));
  }
}

void tmstring::OverwriteAt(const tmstring& source, uint64_t position) {
  // "abcdef" with "XY" at 2 gives "abXYef"; at 5 it gives "abcdeXY" (length 7); at 6 it appends;
  // at 7 nothing changes.
  if (source.length_ == 0 || position > length_) return;
  const uint64_t end = position + source.length_;
  tmstring result;
  result.Reserve(end > length_ ? end : length_);
  // The kept prefix and tail are each cut at their first 0 unit.
  result.Append(Data(), WideTextLength(Data(), position));
  result.Append(source.Data(), source.length_);
  if (end < length_) result.Append(Data() + end, WideTextLength(Data() + end, length_ - end));
  // The finished text is built in result and swapped in, and the old block leaves with result.
  Swap(result);
}

// --- queries --------------------------------------------------------------------

int32_t tmstring::Compare(const tmstring& other) const {
  const uint64_t n = length_ < other.length_ ? length_ : other.length_;
  const char16_t* a = Data();
  const char16_t* b = other.Data();
  for (uint64_t i = 0; i < n; ++i) {
    // "ab" against "ac" gives 'b' - 'c' = -1; "ab" against "abc" reaches the length test and gives
    // -1.
    if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
  }
  if (length_ < other.length_) return -1;
  if (length_ > other.length_) return 1;
  return 0;
}

int64_t tmstring::Find(const tmstring& pattern) const {
  const uint64_t m = pattern.length_;
  // An empty pattern or one longer than the text is never found.
  if (m == 0 || m > length_) return -1;
  const char16_t* d = Data();
  const char16_t* p = pattern.Data();
  // A plain scan with memcmp at each start: "aXbX" finding "X" returns 1.
  for (uint64_t start = 0; start <= length_ - m; ++start) {
    if (std::memcmp(d + start, p, m * sizeof(char16_t)) == 0) return static_cast<int64_t>(start);
  }
  return -1;
}

int64_t tmstring::FindChar() const {
  const char16_t* d = Data();
  for (uint64_t i = 0; i < length_; ++i) {
    if (d[i] == u'_') return static_cast<int64_t>(i);
  }
  return -1;
}

bool tmstring::EqualsLiteral(const tmliteral& literal) const {
  // The length test limits the prefix match to literal.length units, which then compare as widened
  // bytes with no stop at a NUL.
  if (length_ != literal.length) return false;
  return StartsWithLiteral(literal);
}

bool tmstring::StartsWithLiteral(const tmliteral& literal) const {
  if (length_ < literal.length) return false;
  const char16_t* d = Data();
  for (uint64_t i = 0; i < literal.length; ++i) {
    if (d[i] != static_cast<char16_t>(static_cast<unsigned char>(literal.text[i]))) return false;
  }
  return true;
}

tmstring tmstring::Left(uint64_t n) const { return tmstring(Data(), n < length_ ? n : length_); }

tmstring tmstring::Right(uint64_t n) const {
  const uint64_t k = n < length_ ? n : length_;
  // n is clipped, so Right(10) of "abc" returns the whole "abc".
  return tmstring(Data() + (length_ - k), k);
}

tmstring tmstring::Mid(uint64_t first, uint64_t last) const {
  if (first >= length_ || last < first) return tmstring();
  // On "abcde", Mid(1, 3) gives "bcd" and Mid(3, 100) gives "de"; first past the end or last
  // before first gives an empty string.
  const uint64_t end = last >= length_ ? length_ : last + 1;
  return tmstring(Data() + first, end - first);
}

tmstring tmstring::Tail(uint64_t position) const {
  if (position >= length_) return tmstring();
  return tmstring(Data() + position, length_ - position);
}

bool tmstring::operator==(const tmstring& other) const {
  return length_ == other.length_ && std::memcmp(Data(), other.Data(), length_ * sizeof(char16_t)) == 0;
}

// --- UTF-8 ------------------------------------------------------------------------

int tmstring::ToUtf8(tmslist<uint8_t>& out) const {
  const char16_t* d = Data();
  int result = 0;
  uint8_t bytes[4];
  for (uint64_t i = 0; i < length_; ++i) {
    uint32_t code = d[i];
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 == length_) {
        result = 1;  // the text ends inside a pair
        code = 0xFFFD;
      } else if (d[i + 1] >= 0xDC00 && d[i + 1] <= 0xDFFF) {
        // D83D followed by DE00 gives 0x3D x 1024 + 0x200 + 0x10000 = 0x1F600, and both units are
        // used.
        code = (code - 0xD800) * 1024 + (d[i + 1] - 0xDC00) + 0x10000;
        ++i;
      } else {
        // The high surrogate alone becomes U+FFFD, and i does not advance, so the next unit is
        // read on its own.
        code = 0xFFFD;
      }
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    // Encoded surrogates are not UTF-8: a reader would reject the whole text.
    uint64_t n;
    if (code < 0x80) {
      bytes[0] = static_cast<uint8_t>(code);
      n = 1;
    } else if (code < 0x800) {
      // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
      bytes[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
      bytes[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      n = 2;
    } else if (code < 0x10000) {
      bytes[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
      bytes[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      n = 3;
    } else {
      // 0x1F600 gives F0, 9F, 98, 80.
      bytes[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
      bytes[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
      bytes[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      n = 4;
    }
    // Each code point is appended on its own, and out grows by its usual rule; earlier content of
    // out is kept.
    out.AppendBytes(bytes, n);
  }
  return result;
}
