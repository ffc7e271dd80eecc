// Arbitrary bytes as an ".ac" model: the stand-in modeller must refuse or load
// them, and a loaded model must write out and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hosts/ac3d/ac3d_standin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ac3d_standin::ac_read_result read = ac3d_standin::ReadAc(text);
  if (read.document) {
    const std::string saved = ac3d_standin::WriteAc(*read.document);
    ac3d_standin::ac_read_result again = ac3d_standin::ReadAc(saved);
    if (!again.document) {
      std::fprintf(stderr, "the saved model is refused: %s\n%s", again.error.c_str(), saved.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
