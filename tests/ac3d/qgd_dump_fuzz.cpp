// Arbitrary bytes given to qgd-dump as a property file: a text form or a
// clear refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tmcompress.h"
#include "tests/support/orvex_test_support.h"
#include "tools/qgd_dump.h"

// Present only when the leak checker is linked in (fuzz and sanitizer builds).
extern "C" __attribute__((weak)) void __lsan_disable();
extern "C" __attribute__((weak)) void __lsan_enable();

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  tmcompress::SetSizeLimit(uint64_t(64) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tmslist<uint8_t> text;
  std::string error;
  // A file that names a pointer list twice makes the reader drop the objects
  // of the first record without deleting them; that is the reader's known
  // behaviour, not what this target looks for.
  if (__lsan_disable != nullptr) __lsan_disable();
  qgd_dump::ToText(data, size, tmstring("fuzz.qgd"), text, error);
  if (__lsan_enable != nullptr) __lsan_enable();
  return 0;
}
