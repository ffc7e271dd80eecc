// A Cinema 4D plug-in that breaks its host's contract as it starts (it frees
// a string the host never issued), so that a test sees how c4d-standin
// answers a contract violation.
#include <cstdint>

#include "sdk/c4d/c4d_host_api.h"

namespace {
const c4dhost_table* table = nullptr;
int not_a_string = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t c4d_main(int32_t action, void* a1, void*, void*) {
  if (action == 1) table = static_cast<const c4dhost_table*>(a1);
  if (action == 2 && table != nullptr) table->string_free(reinterpret_cast<c4dhost_string>(&not_a_string));
  return 1;
}
