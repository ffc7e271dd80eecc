/*
 * Formats typed log messages and sends them to a shared history, a log file and standard output.
 * tmlog::Write borrows one buffer from a fixed pool and expands the format and arguments into it
 * through FormatMessage and AppendArgument. It then copies the result into the history under the
 * state mutex, putting a prefix at each line start. The new history text, cut short and reduced to
 * ASCII, goes to the file and the echo under a second mutex, which is taken before the first is
 * released. All state lives in one function-local static, and every entry point returns early once
 * that static has been destroyed.
 */
#include "core/tmlog.h"

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/tmsysfile.h"
#include "core/tmtimer.h"

namespace {

// Number of messages that can be formatted at the same time; a seventeenth concurrent Write finds
// no free buffer and its message is dropped.
constexpr int kLineBufferCount = 16;
constexpr uint64_t kLineBufferReserve = 256;
// Once the history is longer than this many units, the next Write empties it before appending.
constexpr uint64_t kHistoryLimit = 65536;
// The prefix is padded with spaces to this many units, and a longer prefix is left unpadded: 12
// time characters, "-tmmodule" and ":" make 22 units, which get 10 spaces.
constexpr uint64_t kPrefixWidth = 32;
// File and echo get at most this many units of one message; the history keeps it whole.
constexpr uint64_t kMaxOutputUnits = 1023;
// A conversion spec longer than this ('%' included) prints no number.
constexpr size_t kMaxSpecLength = 7;
// Number text is cut to this many characters.
constexpr size_t kMaxNumberLength = 63;
// A time prefix that would need more characters is left out.
constexpr int kMaxTimeLength = 22;

// One reusable format buffer; busy is 1 while a Write owns it, is claimed by a compare-exchange
// from 0, and is given back by storing 0.
struct tmlog_line_buffer {
  std::atomic<uint8_t> busy{0};
  tmstring text;
};

// Set when the state is destroyed at unload: a message written later by another
// static's destructor is dropped instead of reaching a destroyed mutex and text.
std::atomic<bool> g_state_gone{false};

struct tmlog_state {
  // Built in this order: history, file name, mutex, line buffers.
  tmstring history;
  tmstring file_name;
  std::mutex mutex;
  tmlog_line_buffer lines[kLineBufferCount];
  // Serialises the file steps, so that two messages cannot both truncate and the
  // file holds the messages in history order.
  std::mutex file_mutex;
  // The first Write that reaches the file or the echo clears this; from then on the file is opened
  // for appending.
  bool first_write = true;
  std::atomic<bool> echo{false};
  std::atomic<bool> tag_in_prefix{true};

  tmlog_state() {
    file_name = tmstring("tm.log");
    for (auto& line : lines) line.text.Reserve(kLineBufferReserve);
  }
  ~tmlog_state() { g_state_gone.store(true); }
};

// Function-local static: it is built by the first call that needs it, even when that call comes
// from another static's constructor.
tmlog_state& State() {
  static tmlog_state state;
  return state;
}

// Numbers follow "C" rules whatever locale the host has set.
locale_t CLocale() {
  // Created once; if newlocale fails this is zero, and FormatC then formats under the thread's
  // current locale.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// snprintf under the "C" locale for this thread only; returns the length snprintf
// reports (negative on failure).
template <typename T>
int FormatC(char* out, size_t size, const char* format, T value) {
  locale_t c = CLocale();
  // uselocale switches only the calling thread, and old is put back afterwards, so other threads
  // and the caller's own setting are not touched.
  locale_t old = c ? uselocale(c) : static_cast<locale_t>(0);
  int n = std::snprintf(out, size, format, value);
  if (c) uselocale(old);
  return n;
}

// Widens each byte to one unit and stops after n bytes or at the first NUL, whichever comes first.
void AppendAscii(tmstring& out, const char* text, size_t n) {
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) out.AppendWideChar(static_cast<unsigned char>(text[i]));
}

// AppendAscii stops at a NUL, so a literal with an inner NUL prints only the part before it, even
// though the hash covers all of it.
void AppendLiteralText(tmstring& out, const tmliteral& lit) { AppendAscii(out, lit.text, lit.length); }

// Builds the C format for one number: the spec's flags, width and precision (length
// letters such as 'l' are dropped) followed by the 64-bit conversion. Returns false
// when the spec is too long or holds anything else, which prints no number.
// out must hold kMaxSpecLength + 4 characters.
bool BuildNumberFormat(const char* spec, size_t spec_length, const char* conversion, char* out) {
  // Example: spec "%08.3" (length 5) with conversion "f" gives "%08.3f"; spec "%l" with "lld"
  // gives "%lld"; spec "%*" fails because '*' is not allowed.
  if (spec_length > kMaxSpecLength) return false;
  size_t n = 0;
  out[n++] = '%';
  for (size_t i = 1; i < spec_length; ++i) {
    char ch = spec[i];
    if (ch == 'l' || ch == 'h' || ch == 'L' || ch == 'q' || ch == 'j' || ch == 'z' || ch == 't') continue;
    bool allowed = (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == ' ' || ch == '#';
    if (!allowed) return false;
    out[n++] = ch;
  }
  // The longest result is '%', six spec characters, "lld" and the NUL: 11 characters.
  for (const char* c = conversion; *c; ++c) out[n++] = *c;
  out[n] = '\0';
  return true;
}

template <typename T>
void AppendNumber(tmstring& out, const char* spec, size_t spec_length, const char* conversion, T value) {
  char format[kMaxSpecLength + 8];
  if (!BuildNumberFormat(spec, spec_length, conversion, format)) return;
  char text[kMaxNumberLength + 1];
  // n is the full length snprintf wanted; when it is over 63, the buffer already holds the first
  // 63 characters, and the min keeps exactly those.
  int n = FormatC(text, sizeof(text), format, value);
  if (n < 0) return;
  AppendAscii(out, text, std::min(static_cast<size_t>(n), kMaxNumberLength));
}

double BitsToDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof(d));
  return d;
}

void AppendVector(tmstring& out, const char* spec, size_t spec_length, uint64_t pointer, int components) {
  // The value carries the caller's pointer, which must still point at that many doubles during
  // this call; a null pointer prints nothing, not even the parentheses.
  const double* v = reinterpret_cast<const double*>(static_cast<uintptr_t>(pointer));
  if (!v) return;
  out.AppendWideChar(u'(');
  for (int i = 0; i < components; ++i) {
    if (i) out.AppendWideChar(u' ');
    // Every component uses the same flags, width and precision: spec "%.1" on {1, 2.5} prints
    // "(1.0 2.5)".
    AppendNumber(out, spec, spec_length, "f", v[i]);
  }
  out.AppendWideChar(u')');
}

void AppendArgument(tmstring& out, const char* spec, size_t spec_length, const tmlog_argument& arg) {
  // The tag alone picks the conversion; an unknown tag prints nothing.
  switch (arg.tag) {
    case tmlog_arg_int64:
      AppendNumber(out, spec, spec_length, "lld", static_cast<long long>(arg.value));
      break;
    case tmlog_arg_uint64:
      AppendNumber(out, spec, spec_length, "llu", static_cast<unsigned long long>(arg.value));
      break;
    case tmlog_arg_float64:
      AppendNumber(out, spec, spec_length, "f", BitsToDouble(arg.value));
      break;
    case tmlog_arg_uint8:
      // Only the low 8 bits are printed, so a value of 0x1FF prints 255.
      AppendNumber(out, spec, spec_length, "lld", static_cast<long long>(arg.value & 0xFF));
      break;
    case tmlog_arg_vector2:
      AppendVector(out, spec, spec_length, arg.value, 2);
      break;
    case tmlog_arg_vector3:
      AppendVector(out, spec, spec_length, arg.value, 3);
      break;
    case tmlog_arg_vector4:
      AppendVector(out, spec, spec_length, arg.value, 4);
      break;
    case tmlog_arg_literal: {
      auto* lit = reinterpret_cast<const tmliteral*>(static_cast<uintptr_t>(arg.value));
      if (lit) AppendLiteralText(out, *lit);
      break;
    }
    case tmlog_arg_string: {
      auto* s = reinterpret_cast<const tmstring*>(static_cast<uintptr_t>(arg.value));
      // Appended unit for unit, so non-ASCII units enter the history unchanged; they become '?'
      // only in the file and echo copy.
      if (s) out.Append(*s);
      break;
    }
    case tmlog_arg_text: {
      auto* t = reinterpret_cast<const char*>(static_cast<uintptr_t>(arg.value));
      if (t)
        for (; *t; ++t) out.AppendWideChar(static_cast<unsigned char>(*t));
      break;
    }
    default:
      break;
  }
}

bool IsConversionLetter(char ch) { return ch == 'd' || ch == 'f' || ch == 's' || ch == 'u' || ch == 'x'; }

// Copies plain characters and turns "%%" into one '%'. Any other '%' takes the next argument entry
// together with the characters up to the next d, f, s, u or x. Example: "x=%5.2f!" with a float64
// entry of 3.14159 gives "x= 3.14!".
void FormatMessage(tmstring& out, const tmliteral& format, const tmlog_argument_list& args) {
  // Used for conversions after the tenth, so they print "0" as an int64.
  static const tmlog_argument kEmpty = {0, tmlog_arg_int64};
  const char* f = format.text;
  const size_t length = format.length;
  size_t j = 0;
  // A NUL inside the format does not end the walk: the literal's length does.
  for (size_t i = 0; i < length;) {
    char ch = f[i];
    if (ch != '%') {
      out.AppendWideChar(static_cast<unsigned char>(ch));
      ++i;
      continue;
    }
    if (i + 1 < length && f[i + 1] == '%') {
      out.AppendWideChar(u'%');
      i += 2;
      continue;
    }
    // j counts conversions, not filled entries: the third conversion always takes entries[2],
    // whether or not it was filled.
    const tmlog_argument& arg = j < tmlog_argument_list::kMaxEntries ? args.entries[j] : kEmpty;
    ++j;
    size_t end = i + 1;
    while (end < length && !IsConversionLetter(f[end])) ++end;
    if (end >= length) return;  // no letter: the rest of the format is consumed
    AppendArgument(out, f + i, end - i, arg);
    i = end + 1;
  }
}

// Appends the time, the optional tag and ':', then pads measured from where this prefix began, not
// from the start of the history.
void AppendPrefix(tmstring& history, const tmliteral& tag, bool tag_in_prefix) {
  const uint64_t line_start = history.Length();
  char time[64];
  // "%12.2f" gives at least 12 characters; a time longer than 22 is left out, but the tag and ':'
  // still follow.
  int n = FormatC(time, sizeof(time), "%12.2f", tmsystimer::GetSeconds());
  if (n >= 0 && n <= kMaxTimeLength) AppendAscii(history, time, static_cast<size_t>(n));
  if (tag_in_prefix) {
    history.AppendWideChar(u'-');
    AppendLiteralText(history, tag);
  }
  history.AppendWideChar(u':');
  while (history.Length() - line_start < kPrefixWidth) history.AppendWideChar(u' ');
}

}  // namespace

// Past kMaxEntries the call changes nothing, and chaining still works because *this is returned.
tmlog_argument_list& tmlog_argument_list::Add(uint32_t tag, uint64_t value) {
  if (count < kMaxEntries) {
    entries[count].value = value;
    entries[count].tag = tag;
    ++count;
  }
  return *this;
}

tmlog_argument_list& tmlog_argument_list::AddInt64(int64_t v) {
  return Add(tmlog_arg_int64, static_cast<uint64_t>(v));
}
tmlog_argument_list& tmlog_argument_list::AddUInt64(uint64_t v) { return Add(tmlog_arg_uint64, v); }
// The double travels as its bit pattern, which BitsToDouble turns back into the same value.
tmlog_argument_list& tmlog_argument_list::AddFloat64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return Add(tmlog_arg_float64, bits);
}
tmlog_argument_list& tmlog_argument_list::AddUInt8(uint8_t v) { return Add(tmlog_arg_uint8, v); }
tmlog_argument_list& tmlog_argument_list::AddVector2(const double* v) {
  return Add(tmlog_arg_vector2, reinterpret_cast<uintptr_t>(v));
}
tmlog_argument_list& tmlog_argument_list::AddVector3(const double* v) {
  return Add(tmlog_arg_vector3, reinterpret_cast<uintptr_t>(v));
}
tmlog_argument_list& tmlog_argument_list::AddVector4(const double* v) {
  return Add(tmlog_arg_vector4, reinterpret_cast<uintptr_t>(v));
}
tmlog_argument_list& tmlog_argument_list::AddLiteral(const tmliteral* v) {
  return Add(tmlog_arg_literal, reinterpret_cast<uintptr_t>(v));
}
tmlog_argument_list& tmlog_argument_list::AddString(const tmstring* v) {
  return Add(tmlog_arg_string, reinterpret_cast<uintptr_t>(v));
}
tmlog_argument_list& tmlog_argument_list::AddText(const char* v) {
  return Add(tmlog_arg_text, reinterpret_cast<uintptr_t>(v));
}

void tmlog::Write(bool is_error, const tmliteral& tag, const tmliteral& format,
                  const tmlog_argument_list& arguments) {
  if (g_state_gone.load()) return;
  tmlog_state& s = State();

  tmlog_line_buffer* line = nullptr;
  // The compare-exchange makes sure two threads never take the same buffer; the first free one
  // wins.
  for (auto& candidate : s.lines) {
    uint8_t expected = 0;
    if (candidate.busy.compare_exchange_strong(expected, 1)) {
      line = &candidate;
      break;
    }
  }
  if (!line) return;  // all buffers busy: the message is dropped

  tmstring& text = line->text;
  // Formatting runs before the state mutex is taken, so a slow format does not hold up other
  // writers.
  text.Resize(0);
  if (is_error) AppendAscii(text, "ERROR:  ", 8);
  FormatMessage(text, format, arguments);

  std::string bytes;
  std::unique_lock<std::mutex> lock(s.mutex);
  // The limit is checked before appending, so the history can go past it by up to one message.
  if (s.history.Length() > kHistoryLimit) s.history.Resize(0);
  const uint64_t start = s.history.Length();
  const bool tag_in_prefix = s.tag_in_prefix.load(std::memory_order_relaxed);
  const char16_t* units = text.Data();
  const uint64_t count = text.Length();
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t h = s.history.Length();
    // A prefix goes in only at the start of the history or after '\n'. A message without a final
    // '\n' lets the next message continue that line with no prefix, and a trailing '\n' leaves the
    // prefix to the next unit written.
    if (h == 0 || s.history.Data()[h - 1] == u'\n') AppendPrefix(s.history, tag, tag_in_prefix);
    s.history.AppendWideChar(units[i]);
  }
  // The buffer's text is already copied into the history, so the buffer is handed back before the
  // slower file work.
  line->busy.exchange(0);

  // Only the first 1023 new units, prefixes included, go to the file and the echo, and any unit of
  // 128 or above becomes '?'.
  const uint64_t added = std::min(s.history.Length() - start, kMaxOutputUnits);
  bytes.reserve(added);
  const char16_t* h = s.history.Data() + start;
  for (uint64_t i = 0; i < added; ++i) bytes += h[i] < 128 ? static_cast<char>(h[i]) : '?';

  // Take the file lock before letting go of the history, so the file keeps history order.
  std::lock_guard<std::mutex> file_lock(s.file_mutex);
  lock.unlock();

  FILE* file = nullptr;
  if (s.file_name.Length() > 0) {
    std::string path;
    if (tmsysfile::ToNativePath(s.file_name, path))
      file = std::fopen(path.c_str(), s.first_write ? "w" : "a");
  }
  const bool echo = s.echo.load(std::memory_order_relaxed);
  // With neither output available, first_write keeps its value.
  if (!file && !echo) return;

  s.first_write = false;
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  if (echo) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
}

void tmlog::Prepare() {
  if (g_state_gone.load()) return;
  tmlog_state& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Reserving the whole limit lets the history grow up to it without reallocating; the history
  // mutex guards this just as it does in Write.
  if (s.history.Capacity() < kHistoryLimit) s.history.Reserve(kHistoryLimit);
}

void tmlog::SetEcho(bool on) {
  if (!g_state_gone.load()) State().echo.store(on, std::memory_order_relaxed);
}

void tmlog::SetTagInPrefix(bool on) {
  if (!g_state_gone.load()) State().tag_in_prefix.store(on, std::memory_order_relaxed);
}

void tmlog::SetFileName(tmstring name) {
  if (g_state_gone.load()) return;
  tmlog_state& s = State();
  // Takes file_mutex, which Write holds while it reads the name, so a rename never lands in the
  // middle of one message's file step.
  std::lock_guard<std::mutex> lock(s.file_mutex);
  s.file_name = std::move(name);
}

tmstring tmlog::GetHistory() {
  if (g_state_gone.load()) return tmstring();
  tmlog_state& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The copy is made under the mutex, so the caller's text does not change with later writes.
  return s.history;
}

uint64_t tmlog::GetHistoryCapacity() {
  if (g_state_gone.load()) return 0;
  tmlog_state& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.history.Capacity();
}

void tmfile_properties::LogErrorString(const tmliteral& format, tmstring value) {
  static constexpr tmliteral tag("tmfile_properties");
  tmlog_argument_list args;
  // value is a by-value parameter, so the pointer stored in args stays valid for the whole Write
  // call.
  args.AddString(&value);
  tmlog::Write(true, tag, format, args);
}

void tmfile_properties::LogStringLiteral(const tmliteral& format, tmstring value, const tmliteral& literal) {
  static constexpr tmliteral tag("tmfile_properties");
  tmlog_argument_list args;
  args.AddString(&value).AddLiteral(&literal);
  tmlog::Write(false, tag, format, args);
}
