// Text conversions between OS names (UTF-8) and 16-bit strings. Whatever the
// input, the UTF-8 we write must read back without falling back to bytes, and a
// name that is valid UTF-8 must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  // As an OS name.
  const tmstring name = tmsysfile::FromNativeName(reinterpret_cast<const char*>(data), size);
  tmslist<uint8_t> encoded;
  name.ToUtf8(encoded);
  CheckValidUtf8(encoded);
  if (!SameBytes(encoded, data, size)) {
    // Only a name that is not UTF-8 may differ, and then it was read byte by byte
    // (up to a NUL, which no OS name holds).
    const tmstring bytes(reinterpret_cast<const char*>(data), size);
    if (!(name == bytes)) std::abort();
  }

  // As 16-bit units, lone surrogates included.
  tmstring units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.AppendWideChar(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  tmslist<uint8_t> from_units;
  units.ToUtf8(from_units);
  CheckValidUtf8(from_units);
  return 0;
}
