#pragma once
// Host values as the export units take them: texts become tmstrings once,
// where they are read.

#include <string>

#include "core/tmstring.h"
#include "sdk/c4d/c4d_framework.h"

namespace c4d_orvex_host {

// The host string's 16-bit units (a name or path keeps every unit).
inline tmstring Text(const c4d_host_string& text) {
  const std::u16string units = text.ToUnits();
  return tmstring(units.data(), units.size());
}

inline tmstring Name(const c4d_base& entity) { return Text(entity.GetName()); }
inline tmstring TypeName(const c4d_base& entity) { return Text(entity.GetTypeName()); }

// A host file name for a path; the host takes 8-bit text, so a unit above 255
// becomes '?'.
inline c4d_host_filename FileName(const tmstring& path) {
  std::string text8(path.Length(), '\0');
  for (uint64_t i = 0; i < path.Length(); ++i) {
    const char16_t unit = path[i];
    text8[i] = unit == 0 ? '?' : (unit > 255 ? '?' : static_cast<char>(unit));
  }
  return c4d_host_filename::FromString(c4d_host_string::FromText8(text8.c_str()));
}

}  // namespace c4d_orvex_host
