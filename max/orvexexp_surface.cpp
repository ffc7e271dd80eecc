/*
 * Gives the exporter its defaults, its host-facing texts and extensions and its About box, and
 * frees the summary list's entries. The two extensions are qgd and qsd, and exporting the
 * selection is the only option reported as supported.
 */
#include "core/tmboundary.h"
#include "core/tmmodule.h"
#include "max/orvexexp.h"
#include "max/orvexexp_module.h"
#include "max/orvexexp_texts.h"
#include "sdk/win/windialog.h"

orvexexp::orvexexp() {
  // Defaults: type 0, scale 100, both mesh checks on, and the QGD text format off.
  options.export_type = 0;
  options.scale = 100;
  options.check_open_edges = true;
  options.check_degenerate_faces = true;
  options.write_text_format_qgd = false;
}

orvexexp::~orvexexp() {
  // Destroying the exporter shuts down the modules through tmmodule, run inside tmboundary::Run
  // like the dialog procedures.
  tmboundary::Run("orvexexp::~orvexexp", [] { tmmodule::ShutdownAll(); });
}

int orvexexp::GetExtensionCount() { return 2; }

const MCHAR* orvexexp::GetExtension(int index) {
  switch (index) {
    case 0: return ORVEX_M("qgd");
    case 1: return ORVEX_M("qsd");
    // Any index other than 0 or 1 answers an empty extension.
    default: return ORVEX_M("");
  }
}

const MCHAR* orvexexp::GetDescription() { return ORVEX_M(ORVEX_TEXT_DESCRIPTION); }

const MCHAR* orvexexp::GetDescription(short_form_t) { return ORVEX_M(ORVEX_TEXT_DESCRIPTION); }

const MCHAR* orvexexp::GetAuthorText() { return ORVEX_M(ORVEX_TEXT_AUTHOR); }

const MCHAR* orvexexp::GetNoticeText() { return ORVEX_M(ORVEX_TEXT_NOTICE); }

const MCHAR* orvexexp::GetExtraText() { return ORVEX_M(""); }

const MCHAR* orvexexp::GetExtraText(second_slot_t) { return ORVEX_M(""); }

unsigned int orvexexp::GetVersionNumber() { return 100; }

void orvexexp::ShowAboutBox(HWND owner) {
  DialogBoxParamW(orvexexp_module::Handle(), MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutDialogProc, 0);
}

// Only OK ends the box: the close box and Escape leave it open.
INT_PTR orvexexp::AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return tmboundary::Call("orvexexp::AboutDialogProc", static_cast<INT_PTR>(FALSE), [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        CenterWindow(dialog, GetParent(dialog));
        return TRUE;
      case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) EndDialog(dialog, 1);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

BOOL orvexexp::SupportsExportOption(int extension, DWORD option) {
  // The extension index is ignored, so the answer is the same for qgd and qsd.
  return option == SCENE_EXPORT_SELECTED ? TRUE : FALSE;
}

orvexexp_summary_table::~orvexexp_summary_table() { DeleteAll(); }

void orvexexp_summary_table::DeleteAll() {
  // The table owns its entries: each pointer is deleted, then the count is zeroed so that none is
  // deleted twice.
  for (int i = 0; i < Count(); ++i) delete (*this)[i];
  ZeroCount();
}
