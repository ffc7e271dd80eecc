#include "max/orvexexp_module_path.h"

#include "sdk/win/winmodule.h"

bool orvexexp_module_path::Read(HMODULE module, char16_t* out, DWORD capacity) {
  if (out == nullptr || capacity == 0) return false;
  out[0] = 0;
  // The loader answers the capacity itself when the path did not fit.
  const DWORD length = GetModuleFileNameW(module, out, capacity);
  if (length >= capacity) {
    out[capacity - 1] = 0;
    return false;
  }
  return true;
}

size_t orvexexp_module_path::FolderLength(const char16_t* path, size_t length) {
  if (path == nullptr) return 0;
  for (size_t p = length; p-- > 1;) {
    if (path[p] == u'\\' || path[p] == u'/') return p + 1;
  }
  return 0;
}
