// Feeds arbitrary helper-object names to the scenery place builder: one name
// a line, each byte one unit. The objects stand at positions derived from
// their index; a line that starts with '!' gets a transform that is not finite.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "models/tmsimulator_place.h"
#include "tests/support/orvex_test_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tmslist<tmsimulator_helper_object> objects;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != '\n') continue;
    tmsimulator_helper_object object;
    for (size_t k = start; k < i; ++k) object.name.AppendWideChar(static_cast<char16_t>(data[k]));
    const double n = static_cast<double>(objects.Count());
    double* m = object.world_transform.m;
    m[12] = std::fmod(n * 377.0, 3000.0) - 1500.0;
    m[13] = std::fmod(n * 211.0, 2000.0) - 1000.0;
    m[14] = n;
    m[4] = std::cos(n);
    m[5] = std::sin(n);
    if (i > start && data[start] == '!') m[13] = std::nan("");
    objects.PushBack(object);
    start = i + 1;
  }

  tmstring file_name, text, error;
  // A folder that does not exist: nothing is probed or listed in the
  // fuzzer's own folder.
  const bool ok = tmsimulator_place::BuildSceneryPlace(objects, file_name, text, error,
                                                       tmstring("/nonexistent-orvex-fuzz/"));
  if (ok && (text.IsEmpty() || file_name.IsEmpty())) __builtin_trap();
  if (!ok && (!text.IsEmpty() || error.IsEmpty())) __builtin_trap();
  return 0;
}
