// The host's message dialog. It is shown through the platform layer's message
// boxes once that layer is built; until then its text goes to standard error.
#include <cstdio>

#include "sdk/c4d/c4d_framework.h"

void c4d_framework::MessageDialog(const char* text8, int32_t type) {
  std::fprintf(stderr, "MESSAGEDIALOG %d %s\n", type, text8 != nullptr ? text8 : "");
}
