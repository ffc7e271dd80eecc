#include "max/orvexexp_module.h"

#include "sdk/win/winmodule.h"
#include "sdk/win/winres.h"

namespace {

HINSTANCE module_handle = nullptr;
char16_t module_path[orvexexp_module::kPathUnits] = {};
MCHAR text_buffer[orvexexp_module::kTextUnits] = {};

}  // namespace

void orvexexp_module::ProcessAttach(HINSTANCE module) {
  module_handle = module;
  DisableThreadLibraryCalls(module);
  GetModuleFileNameW(module, module_path, kPathUnits);
}

HINSTANCE orvexexp_module::Handle() { return module_handle; }

const char16_t* orvexexp_module::Path() { return module_path; }

const MCHAR* orvexexp_module::LoadText(UINT id) {
  if (module_handle == nullptr) return nullptr;
#if ORVEX_MAX_TEXT8
  int n = LoadStringA(module_handle, id, text_buffer, kTextUnits);
#else
  int n = LoadStringW(module_handle, id, text_buffer, kTextUnits);
#endif
  return n > 0 ? text_buffer : nullptr;
}
