// The one-time log set-up of the first export, the plug-in's log helpers and
// the conversion of texts to and from the host's 8-bit form.

#include <cstring>
#include <string>

#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "core/tmsysfile.h"

namespace {

// Cleared by the first export; the host calls the plug-in on one thread only.
bool first_export = true;

// Header lines are written under the "tmmodule" tag instead of kTag, and with an empty argument
// list, so their text is printed as given.
void LogHeader(const tmliteral& text) { tmlog::Write(false, "tmmodule", text, tmlog_argument_list()); }

// A comment line of the header: "//", the text, blanks up to the 79th
// character and the line feed.
void LogHeaderNotice(const char* text) {
  // The line is 79 visible characters, then a line feed at index 79 and a NUL at index 80. The
  // text gets at most 77 characters after the "//", so a 90-character notice keeps its first 77
  // and an empty one gives "//" and 77 blanks.
  char line[81];
  std::memset(line, ' ', sizeof(line));
  line[0] = '/';
  line[1] = '/';
  const size_t n = std::strlen(text);
  std::memcpy(line + 2, text, n < 77 ? n : 77);
  line[79] = '\n';
  line[80] = '\0';
  // The length 80 leaves out the closing NUL.
  LogHeader(tmliteral(line, 80));
}

const char kRule[] = "// ----------------------------------------------------------------------------\n";

}  // namespace

void orvex_ac3d_to_qgd::SetupOnFirstExport(const tmstring& export_path) {
  // The flag is cleared before any set-up step runs, so a set-up that throws part way is not tried
  // again by the next export.
  if (!first_export) return;
  first_export = false;

  tmstring log_name = tmsysfile::GetDirectory(export_path);
  log_name.AppendLiteral("tm_ac3d.log");
  // Still written to the log in force, with the tag in its prefix.
  LogString("log filename = %s\n", log_name);
  tmlog::SetFileName(log_name);
  tmmodule::InitAll();
  tmlog::Prepare();
  tmlog::SetEcho(true);
  tmlog::SetTagInPrefix(false);

  // The header is written only after the echo and tag-prefix settings above, so its lines appear
  // without the tag prefix.
  LogHeader("\n");
  LogHeader(kRule);
  LogHeader("//              orvex ac3d to qgd file converter version 1.4.7\n");
  LogHeaderNotice("");
  LogHeaderNotice("  Exports AC3D objects as ORVEX geometry files (.qgd) and imports");
  LogHeaderNotice("  geometry files with their textures back into the modeller.");
  LogHeaderNotice("");
  LogHeaderNotice("  Copyright (c) ORVEX. All rights reserved.");
  LogHeaderNotice("  Use of this plug-in is subject to the terms of its licence.");
  LogHeaderNotice("");
  LogHeaderNotice("  This software is provided \"as is\", without warranty of any kind,");
  LogHeaderNotice("  express or implied, including but not limited to the warranties of");
  LogHeaderNotice("  merchantability, fitness for a particular purpose and non-infringement.");
  LogHeaderNotice("  In no event shall the authors or copyright holders be liable for any");
  LogHeaderNotice("  claim, damages or other liability, whether in an action of contract,");
  LogHeaderNotice("  tort or otherwise, arising from, out of or in connection with the");
  LogHeaderNotice("  software or the use or other dealings in the software. Keep a copy");
  LogHeaderNotice("  of your models before converting them.");
  LogHeader("// ----------------------------------------------------------------------------\n\n");
}

void orvex_ac3d_to_qgd::LogString(const tmliteral& format, const tmstring& value) {
  // The list keeps the address of value, which is used only during this call.
  tmlog_argument_list arguments;
  arguments.AddString(&value);
  tmlog::Write(false, kTag, format, arguments);
}

void orvex_ac3d_to_qgd::LogObjectBounds(const tmliteral& format, const tmstring& value,
                                        const float (&values)[9]) {
  tmlog_argument_list arguments;
  arguments.AddString(&value);
  // Each float is widened to double for the 64-bit float argument, in the array's order.
  for (float v : values) arguments.AddFloat64(static_cast<double>(v));
  tmlog::Write(false, kTag, format, arguments);
}

char* orvex_ac3d_to_qgd::ToHostText(const tmstring& text, char* buffer, size_t size) {
  // The whole buffer is zeroed first, so every byte past the copied text is already a terminator.
  std::memset(buffer, 0, size);
  if (size == 0) return buffer;
  // At most size - 1 units are copied. For example, "Cubé" with size 8 becomes "Cub?" followed by
  // four zero bytes.
  const uint64_t n = text.Length() < size - 1 ? text.Length() : size - 1;
  for (uint64_t i = 0; i < n; ++i) {
    const char16_t unit = text[i];
    buffer[i] = unit < 128 ? static_cast<char>(unit) : '?';
  }
  return buffer;
}

tmstring orvex_ac3d_to_qgd::FromHostText(const char* text) { return tmstring(text); }

tmstring orvex_ac3d_to_qgd::FromHostPath(const char* path) {
  // A null path gives an empty text without calling strlen.
  return path == nullptr ? tmstring() : tmsysfile::FromNativeName(path, std::strlen(path));
}

bool orvex_ac3d_to_qgd::ToHostPath(const tmstring& path, char* buffer, size_t size) {
  if (size == 0) return false;
  // The buffer reads as empty on every failure below.
  buffer[0] = '\0';
  std::string native;
  // A native path must be shorter than size to leave room for the NUL. With size 10, a 10-byte
  // path fails.
  if (!tmsysfile::ToNativePath(path, native) || native.size() >= size) return false;
  // The copy includes the terminator from c_str().
  std::memcpy(buffer, native.c_str(), native.size() + 1);
  return true;
}
