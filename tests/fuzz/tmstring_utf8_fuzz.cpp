// Text conversions between OS names (UTF-8) and 16-bit strings. Whatever the
// input, the UTF-8 we write must read back without falling back to bytes; every
// OS name must come back byte for byte as a path (so that a listed name opens its
// own file), and a path either is refused or names bytes that read back as it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/tmslist.h"
#include "core/tmstring.h"
#include "core/tmsysfile.h"

namespace {

bool SameBytes(const tmslist<uint8_t>& list, const uint8_t* data, size_t size) {
  return list.Count() == size && (size == 0 || std::memcmp(list.Data(), data, size) == 0);
}

// Our own output is valid UTF-8: decoding and encoding it again changes nothing.
void CheckValidUtf8(const tmslist<uint8_t>& bytes) {
  const tmstring decoded =
      tmsysfile::FromNativeName(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
  tmslist<uint8_t> again;
  decoded.ToUtf8(again);
  if (!SameBytes(again, bytes.Data(), bytes.Count())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As an OS name: valid UTF-8 reads and writes back unchanged, and any name
  // (without a NUL, which no OS name holds) comes back as its own path.
  const tmstring name = tmsysfile::FromNativeName(reinterpret_cast<const char*>(data), size);
  const bool has_nul = std::memchr(data, 0, size) != nullptr;
  bool is_utf8 = true;
  for (uint64_t i = 0; i < name.Length(); ++i) {
    if (name[i] >= tmsysfile::kNativeByteUnit + 0x80 && name[i] <= tmsysfile::kNativeByteUnit + 0xFF)
      is_utf8 = false;
  }
  if (is_utf8) {
    tmslist<uint8_t> encoded;
    name.ToUtf8(encoded);
    CheckValidUtf8(encoded);
    if (!SameBytes(encoded, data, size)) std::abort();
  }
  std::string native;
  if (!has_nul && size != 0 && name.Length() <= tmsysfile::kMaxPathUnits) {
    if (!tmsysfile::ToNativePath(name, native)) std::abort();
    std::string expected(reinterpret_cast<const char*>(data), size);
    for (char& c : expected) {
      if (c == '\\') c = '/';
    }
    if (native != expected) std::abort();
  }

  // As 16-bit units, lone surrogates included.
  tmstring units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.AppendWideChar(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  tmslist<uint8_t> from_units;
  units.ToUtf8(from_units);
  CheckValidUtf8(from_units);
  if (tmsysfile::ToNativePath(units, native)) {
    // Up to a 0 unit, with '\' as '/', the path reads back as itself.
    uint64_t n = 0;
    while (n < units.Length() && units[n] != 0) ++n;
    tmstring expected(units.Data(), n);
    for (uint64_t i = 0; i < n; ++i) {
      if (expected[i] == u'\\') expected[i] = u'/';
    }
    if (!(tmsysfile::FromNativeName(native.data(), native.size()) == expected)) std::abort();
  }
  return 0;
}
