// Feeds arbitrary bytes to the text property file loader, into an object with
// a member of every kind.

#include <cstddef>
#include <cstdint>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tm2typeinfo.h"
#include "tests/core/tm2file_text_types.h"
#include "tests/support/orvex_test_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  text_sample sample;
  tm2link_context links;
  tm2file::LoadText(data, size, tm2typed_pointer{&tm2typeinfo<text_sample>::Instance(), &sample}, links);
  return 0;
}
