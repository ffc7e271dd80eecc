/*
 * Keeps the stub's module state in file-scope variables that ProcessAttach fills at process
 * attach: the module handle, the folder of the stub's own file, whether its path was cut, and one
 * shared text buffer. Folder, FolderWasCut and LoadText only read that state afterwards, and
 * LoadText answers null until attach has run.
 */
#include <string>

#include "max/orvexexp_module_path.h"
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
  // Read puts the stub's full path into folder. A false answer means the path was cut, and the
  // folder is marked unusable.
  folder_cut = !orvexexp_module_path::Read(module, folder, orvexexp_stub_path::kFolderUnits + 1);
  // The terminator is written where FolderLength says the folder ends, which drops the file name
  // from the path read just above.
  folder[orvexexp_module_path::FolderLength(folder, std::char_traits<char16_t>::length(folder))] = 0;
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
  // Every call overwrites the same buffer, so the text of one answer changes at the next call.
  // Zero units read, as for a missing id, gives null.
  return n > 0 ? text_buffer : nullptr;
}
