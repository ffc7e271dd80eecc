/*
 * Keeps the loaded library's handle and file path, both stored once at process attach, and loads
 * string resources into one shared buffer whose narrow or wide form follows ORVEX_MAX_TEXT8.
 * Handle and Path only read what attach stored.
 */
#include "max/orvexexp_module.h"

#include "max/orvexexp_module_path.h"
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
  // A cut path would log another folder as the library's own: keep none.
  if (!orvexexp_module_path::Read(module, module_path, kPathUnits)) module_path[0] = 0;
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
  // LoadString answers 0 for a missing resource, and that becomes null here.
  return n > 0 ? text_buffer : nullptr;
}
