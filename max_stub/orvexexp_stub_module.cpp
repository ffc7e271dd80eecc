#include "max_stub/orvexexp_stub.h"
#include "max_stub/orvexexp_stub_path.h"
#include "sdk/win/winmodule.h"
#include "sdk/win/winres.h"

namespace {

HINSTANCE module_handle = nullptr;
char16_t folder[orvexexp_stub_path::kFolderUnits + 1] = {};
bool folder_cut = false;
MCHAR text_buffer[orvexexp_stub_module::kTextUnits] = {};

}  // namespace

IGameExporterClassDesc orvexexp_stub_class_desc;

void orvexexp_stub_module::ProcessAttach(HINSTANCE module) {
  module_handle = module;
  DisableThreadLibraryCalls(module);
  constexpr DWORD kCapacity = orvexexp_stub_path::kFolderUnits + 1;
  DWORD length = GetModuleFileNameW(module, folder, kCapacity);
  folder_cut = length >= kCapacity;
  size_t kept = orvexexp_stub_path::FolderLength(folder, length < kCapacity ? length : kCapacity - 1);
  folder[kept] = 0;
}

HINSTANCE orvexexp_stub_module::Handle() { return module_handle; }

const char16_t* orvexexp_stub_module::Folder() { return folder; }

bool orvexexp_stub_module::FolderWasCut() { return folder_cut; }

const MCHAR* orvexexp_stub_module::LoadText(UINT id) {
  if (module_handle == nullptr) return nullptr;
#if ORVEX_MAX_TEXT8
  int n = LoadStringA(module_handle, id, text_buffer, kTextUnits);
#else
  int n = LoadStringW(module_handle, id, text_buffer, kTextUnits);
#endif
  return n > 0 ? text_buffer : nullptr;
}
