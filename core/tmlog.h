#pragma once
// The one process-wide log. A message carries an error flag, a tag (the module or
// class that speaks), a format and a typed argument list; it is appended to the
// history text with a time and tag prefix before every line start, then the new
// text is appended to the log file (opened and closed per message) and, when
// enabled, echoed to standard output.

#include <cstdint>

#include "core/tmstring.h"

// Argument tags: the tag of an entry alone decides how a conversion prints; the
// letter that ends a conversion in the format only ends its spec.
enum tmlog_argument_tag : uint32_t {
  tmlog_arg_int64 = 0,    // signed 64-bit integer
  tmlog_arg_uint64 = 1,   // unsigned 64-bit integer
  tmlog_arg_float64 = 2,  // double (value holds its bits)
  tmlog_arg_uint8 = 3,    // low 8 bits of the value, printed as 0 to 255
  tmlog_arg_vector2 = 4,  // pointer to 2 doubles, printed "(a b)"
  tmlog_arg_vector3 = 5,  // pointer to 3 doubles
  tmlog_arg_vector4 = 6,  // pointer to 4 doubles
  tmlog_arg_literal = 7,  // pointer to a tmliteral
  tmlog_arg_string = 8,   // pointer to a tmstring
  tmlog_arg_text = 9,     // pointer to NUL-terminated 8-bit text
};

struct tmlog_argument {
  uint64_t value;
  uint32_t tag;
};

// Built on the caller's stack: entries past the filled ones hold tag 0 and value 0,
// so a conversion without a filled entry prints "0". Pointers are not kept past the
// tmlog::Write call.
struct tmlog_argument_list {
  static constexpr uint32_t kMaxEntries = 10;

  uint32_t count = 0;
  tmlog_argument entries[kMaxEntries] = {};

  // Each adder fills the next entry; once all 10 are filled further adds are ignored.
  tmlog_argument_list& AddInt64(int64_t v);
  tmlog_argument_list& AddUInt64(uint64_t v);
  tmlog_argument_list& AddFloat64(double v);
  tmlog_argument_list& AddUInt8(uint8_t v);
  tmlog_argument_list& AddVector2(const double* v);
  tmlog_argument_list& AddVector3(const double* v);
  tmlog_argument_list& AddVector4(const double* v);
  tmlog_argument_list& AddLiteral(const tmliteral* v);
  tmlog_argument_list& AddString(const tmstring* v);
  tmlog_argument_list& AddText(const char* v);
  tmlog_argument_list& Add(uint32_t tag, uint64_t value);
};

class tmlog {
 public:
  // Formats and appends one message. Never fails towards the caller: when all line
  // buffers are busy the message is dropped, when the file cannot be opened it only
  // reaches the history (and the echo).
  static void Write(bool is_error, const tmliteral& tag, const tmliteral& format,
                    const tmlog_argument_list& arguments);

  // Reserves 65536 units of history so that appends do not reallocate.
  static void Prepare();
  // Copies every message to standard output.
  static void SetEcho(bool on);
  // Puts "-" and the tag into the line prefix.
  static void SetTagInPrefix(bool on);
  // Path of the log file, relative to the current folder; empty means no file.
  static void SetFileName(tmstring name);

  // A copy of the history text (every message since the last reset, with prefixes).
  static tmstring GetHistory();
  // Units the history can hold without growing.
  static uint64_t GetHistoryCapacity();
};

// Log wrappers with the fixed tag "tmfile_properties".
struct tmfile_properties {
  // Error with one string argument.
  static void LogErrorString(const tmliteral& format, tmstring value);
  // Notice with a string and then a literal argument.
  static void LogStringLiteral(const tmliteral& format, tmstring value, const tmliteral& literal);
};
