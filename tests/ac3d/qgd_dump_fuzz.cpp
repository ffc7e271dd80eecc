// Arbitrary bytes given to qgd-dump as a property file: a text form or a
// clear refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tmcompress.h"
#include "tests/support/orvex_test_support.h"
#include "tools/qgd_dump.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  tmcompress::SetSizeLimit(uint64_t(64) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tmslist<uint8_t> text;
  std::string error;
  qgd_dump::ToText(data, size, tmstring("fuzz.qgd"), text, error);
  return 0;
}
