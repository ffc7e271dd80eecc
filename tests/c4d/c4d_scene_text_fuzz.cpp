// The stand-in host's scene text reader on any input: it answers true or false
// with a message, and a document it accepts can be walked and loaded from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/c4d/c4d_scene_text.h"
#include "hosts/c4d/c4d_standin_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  c4dstandin::host h;
  c4dstandin::document& doc = h.NewDocument();
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!c4dstandin::ReadSceneText(text, doc, &h, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  double sum = 0;
  doc.ForEachEntity([&](const c4dstandin::entity& e) {
    if (e.kind == c4dstandin::handle_kind::object)
      sum += static_cast<const c4dstandin::object&>(e).Global()[0];
  });
  (void)sum;
  return 0;
}
