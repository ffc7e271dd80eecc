/*
 * Registers a small exporter with the host that answers the texts, extensions and about box
 * itself. On each export it loads the full exporter library for this host year from its own
 * folder, creates the exporter through that library's LibClassDesc, runs it, deletes it and
 * unloads the library. Any failure to build the path, load the library or create the exporter
 * shows one error box and returns -1 to the host.
 */
#include "max_stub/orvexexp_stub.h"

#include <new>

#include "max_stub/orvexexp_stub_path.h"
#include "sdk/win/windialog.h"
#include "sdk/win/winmodule.h"

namespace {

// FormatLoadFailure is given the buffer size, so the message is limited to kMessageUnits units
// plus its terminator.
int LoadFailure(const char16_t* library_path) {
  char16_t message[orvexexp_stub_path::kMessageUnits + 1];
  orvexexp_stub_path::FormatLoadFailure(library_path, message, sizeof message / sizeof message[0]);
  MessageBoxW(nullptr, message, STUB_W(STUB_TEXT_DESCRIPTION), MB_OK | MB_ICONERROR);
  return -1;
}

}  // namespace

int orvexexp_stub::GetExtensionCount() { return 2; }

const MCHAR* orvexexp_stub::GetExtension(int index) {
  switch (index) {
    case 0: return STUB_M("qgd");
    case 1: return STUB_M("qsd");
    // Indexes other than 0 and 1 answer an empty extension.
    default: return STUB_M("");
  }
}

const MCHAR* orvexexp_stub::GetDescription() { return STUB_M(STUB_TEXT_DESCRIPTION); }
const MCHAR* orvexexp_stub::GetDescription(short_form_t) { return STUB_M(STUB_TEXT_DESCRIPTION); }
const MCHAR* orvexexp_stub::GetAuthorText() { return STUB_M(STUB_TEXT_AUTHOR); }
const MCHAR* orvexexp_stub::GetNoticeText() { return STUB_M(STUB_TEXT_NOTICE); }
const MCHAR* orvexexp_stub::GetExtraText() { return STUB_M(""); }
const MCHAR* orvexexp_stub::GetExtraText(second_slot_t) { return STUB_M(""); }
unsigned int orvexexp_stub::GetVersionNumber() { return 100; }

void orvexexp_stub::ShowAboutBox(HWND owner) {
  DialogBoxParamW(orvexexp_stub_module::Handle(), MAKEINTRESOURCEW(IDD_STUB_ABOUT), owner, AboutDialogProc, 0);
}

INT_PTR orvexexp_stub::AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Centres the box over its owner window.
      CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    case WM_COMMAND:
      // Only OK closes the box; other commands are still answered as handled.
      if (LOWORD(wparam) == IDOK) EndDialog(dialog, 1);
      return TRUE;
    default:
      // Unhandled messages return FALSE, so the dialog manager applies its default handling.
      return FALSE;
  }
}

BOOL orvexexp_stub::SupportsExportOption(int extension, DWORD option) {
  // Only the export-selected option is claimed, and it is claimed for both extensions.
  return option == SCENE_EXPORT_SELECTED ? TRUE : FALSE;
}

int orvexexp_stub::ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host,
                              BOOL suppress_prompts, DWORD options) {
  char16_t path[orvexexp_stub_path::kLibraryUnits + 1];
  // fits is false when the folder and file name do not fit the buffer.
  bool fits = orvexexp_stub_path::FormatLibraryPath(orvexexp_stub_module::Folder(), ORVEX_MAX_YEAR, path,
                                                    sizeof path / sizeof path[0]);
  // A cut path may name another file (or none the loader would complete with
  // its own extension): it is never loaded.
  if (!fits || orvexexp_stub_module::FolderWasCut()) return LoadFailure(path);

  HMODULE library = LoadLibraryW(path);
  if (library == nullptr) return LoadFailure(path);
  // A missing LibClassDesc export, descriptor or exporter unloads the library and fails in the
  // same way as a failed load.
  auto class_desc = reinterpret_cast<max_lib_class_desc_fn>(GetProcAddress(library, "LibClassDesc"));
  ClassDesc* descriptor = class_desc != nullptr ? class_desc(0) : nullptr;
  auto* exporter = descriptor != nullptr ? static_cast<SceneExport*>(descriptor->CreateExporter(FALSE)) : nullptr;
  if (exporter == nullptr) {
    FreeLibrary(library);
    return LoadFailure(path);
  }
  // The host's arguments pass through unchanged, and the library exporter's result goes back to
  // the host.
  int result = exporter->ExportFile(name, export_interface, host, suppress_prompts, options);
  // The exporter's code lives in the library: delete it before unloading.
  delete exporter;
  FreeLibrary(library);
  return result;
}

int IGameExporterClassDesc::IsVisible() { return 1; }

// A nothrow new returns nullptr on allocation failure instead of throwing.
void* IGameExporterClassDesc::CreateExporter(BOOL loading) { return new (std::nothrow) orvexexp_stub(); }

// The class and category titles are loaded from the stub module's string resources.
const MCHAR* IGameExporterClassDesc::GetClassTitle() { return orvexexp_stub_module::LoadText(IDS_STUB_CLASS_NAME); }

SClass_ID IGameExporterClassDesc::GetKindCode() { return SCENE_EXPORT_CLASS_ID; }

Class_ID IGameExporterClassDesc::GetClassId() { return kOrvexexpStubClassId; }

const MCHAR* IGameExporterClassDesc::GetCategoryTitle() { return orvexexp_stub_module::LoadText(IDS_STUB_CATEGORY); }

const MCHAR* IGameExporterClassDesc::GetInternalTitle() { return STUB_M("IGameExporter"); }

HINSTANCE IGameExporterClassDesc::GetModuleInstance() { return orvexexp_stub_module::Handle(); }

BOOL IGameExporterClassDesc::MayCreate() { return TRUE; }
