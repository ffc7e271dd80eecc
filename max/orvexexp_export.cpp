/*
 * Drives one export from the host's export call to the closing summary dialog. RunExport loads the
 * options and lets the user confirm them unless the target is a scenery placement file. It then
 * starts the host's progress bar, writes header lines, and runs either the placement export or the
 * geometry export, turning their counts and failures into summary lines. Those lines live in a
 * process-wide list that AddSummaryLine fills and SummaryDialogProc shows. An export_scope local
 * ends the progress bar and empties the list on every way out of RunExport, after the dialog has
 * read it.
 */
#include "max/orvexexp_export.h"

#include "core/tmboundary.h"
#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "core/tmsysfile.h"
#include "max/orvexexp.h"
#include "max/orvexexp_host_text.h"
#include "max/orvexexp_module.h"
#include "max/orvexexp_texts.h"
#include "max/orvexexp_walk.h"
#include "models/tmexport_rules.h"
#include "models/tmsimulator_place.h"
#include "models/tmxgl_animation.h"
#include "sdk/max/maxutil.h"
#include "sdk/win/windialog.h"
#include "sdk/win/winres.h"

namespace {

// The lines every summary and log header starts with.
constexpr const char* kHeader[] = {ORVEX_TEXT_DESCRIPTION, ORVEX_TEXT_NOTICE, ORVEX_TEXT_VERSION, ORVEX_TEXT_DATE,
                                   ORVEX_TEXT_AUTHOR};

DWORD NeverCancelled(LPVOID) { return 0; }

// Builds the label followed by the decimal value, so "Objects   = " and 12 give "Objects   = 12".
void AddCount(const char* label, uint64_t value) {
  tmstring line(label);
  line.Append(tmstring::FromUInt64(value));
  orvexexp::AddSummaryLine(line);
}

// Words "Error writing QGD" and name N give the line: Error writing QGD 'N'.
tmstring Quoted(const char* words, const tmstring& name) {
  tmstring line(words);
  line.AppendLiteral(" '");
  line.Append(name);
  line.AppendLiteral("'");
  return line;
}

// Ends the host's progress bar and frees the summary lines however the export ends.
struct export_scope {
  Interface* host = nullptr;
  bool progress = false;
  // Runs on every return from RunExport. The normal path clears progress after ending the bar
  // itself, so the bar is never ended twice.
  ~export_scope() {
    if (progress && host != nullptr) host->ProgressEnd();
    orvexexp_summary::Clear();
  }
};

}  // namespace

// --- summary -------------------------------------------------------------------------

void orvexexp_summary::Clear() { orvexexp_summary_list.DeleteAll(); }

uint64_t orvexexp_summary::Count() { return static_cast<uint64_t>(orvexexp_summary_list.Count()); }

tmstring orvexexp_summary::Line(uint64_t index) {
  if (index >= Count()) return tmstring();
  const MSTR* line = orvexexp_summary_list[static_cast<int>(index)];
  return line != nullptr ? tmstring(line->data()) : tmstring();
}

// The comparison is case-sensitive: "x.qsd" matches, but "x.QSD" does not, and neither does the
// 3-unit "qsd".
bool orvexexp_summary::IsSceneryPlaceTarget(const tmstring& name) {
  const uint64_t n = name.Length();
  if (n < 4) return false;
  const char16_t* tail = name.Data() + n - 4;
  return tail[0] == u'.' && tail[1] == u'q' && tail[2] == u's' && tail[3] == u'd';
}

void orvexexp::AddSummaryLine(const tmstring& text) {
  // The text is cut to kLineUnits and made host-width first. When the append reports failure with
  // a negative result, the list does not hold the string, so it is deleted here.
  MSTR* line = orvexexp_host_text::NewHostString(text, orvexexp_summary::kLineUnits);
  if (orvexexp_summary_list.Append(1, &line, 4) < 0) delete line;
}

INT_PTR orvexexp::SummaryDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return tmboundary::Call("orvexexp::SummaryDialogProc", static_cast<INT_PTR>(FALSE), [&]() -> INT_PTR {
    // The list box is refilled from the process-wide list each time the dialog opens. Tab stops
    // every 16 dialog units from 40 on align the tab-separated columns of the patch lines.
    if (message == WM_INITDIALOG) {
      CenterWindow(dialog, GetParent(dialog));
      SendDlgItemMessageW(dialog, IDC_SUMMARY_LIST, LB_RESETCONTENT, 0, 0);
      int tab_stops[7] = {40, 56, 72, 88, 104, 120, 136};
      SendDlgItemMessageW(dialog, IDC_SUMMARY_LIST, LB_SETTABSTOPS, 7, reinterpret_cast<LPARAM>(tab_stops));
      for (int i = 0; i < orvexexp_summary_list.Count(); ++i) {
        const MSTR* line = orvexexp_summary_list[i];
        if (line != nullptr) orvexexp_host_text::AddListString(dialog, IDC_SUMMARY_LIST, *line);
      }
      return TRUE;
    }
    // Command 1 is the standard OK button id; both it and closing the window end the dialog with
    // 1.
    if (message == WM_COMMAND && LOWORD(wparam) == 1) {
      EndDialog(dialog, 1);
      return FALSE;
    }
    if (message == WM_CLOSE) {
      EndDialog(dialog, 1);
      return TRUE;
    }
    return FALSE;
  });
}

// --- the export ------------------------------------------------------------------------

int orvexexp::ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host, BOOL suppress_prompts,
                         DWORD export_options) {
  // Bit 0 of the host's export options becomes selected_only.
  return tmboundary::Call("orvexexp::ExportFile", 0, [&]() {
    return RunExport(orvexexp_host_text::From(name), host, suppress_prompts != FALSE, (export_options & 1u) != 0);
  });
}

int orvexexp::RunExport(const tmstring& file_name, Interface* host, bool suppress_prompts, bool selected_only) {
  const tmstring module_folder = tmsysfile::GetDirectory(tmstring(orvexexp_module::Path()));
  host_interface = host;
  // The config is read before the suppressed-prompts return, so the working type is set even then.
  LoadConfig();
  const bool scenery_place = orvexexp_summary::IsSceneryPlaceTarget(file_name);
  if (suppress_prompts) return 0;
  HWND main_window = host != nullptr ? host->GetMAXHWnd() : nullptr;
  if (!scenery_place) {
    // A placement target skips the options dialog. A result of 0 ends the export with 2 before any
    // progress bar or summary exists.
    const INT_PTR chosen = DialogBoxParamW(orvexexp_module::Handle(), MAKEINTRESOURCEW(IDD_OPTIONS),
                                           main_window, &orvexexp::OptionsDialogProc, reinterpret_cast<LPARAM>(this));
    if (chosen == 0) {
      tmmodule::Log("Bummer\n");
      return 2;
    }
  }

  export_scope scope;
  scope.host = host;
  if (host != nullptr) {
    const MCHAR* title = orvexexp_module::LoadText(IDS_EXPORTING_FILE);
    host->ProgressStart(title, TRUE, &NeverCancelled, nullptr);
    scope.progress = true;
  }

  // Earlier lines are dropped so the summary opens with the header, each line indented by two
  // blanks, followed by one empty line.
  orvexexp_summary::Clear();
  for (const char* line : kHeader) {
    tmstring text("  ");
    text.AppendLiteral(line);
    AddSummaryLine(text);
  }
  AddSummaryLine(tmstring());

  for (const char* line : kHeader) tmsimulator_place::LogString("%s\n", tmstring(line));
  tmsimulator_place::LogString("Module directory=%s\n\n", module_folder);

  tmmodule::InitAll();

  // Whether the file the user asked for was written; the host hears of a
  // failure once the summary has told the user why.
  bool written = true;
  if (scenery_place) {
    written = ExportPlace(selected_only);
    AddSummaryLine(tmstring(written ? "Scenery QSD successfully exported" : "Error writing Scenery QSD"));
  } else {
    // When enabled, the text twin's name is the geometry name with ".txt" appended; otherwise
    // text_name stays empty.
    const tmstring geometry_name = tmexport_rules::GeometryFileName(file_name);
    tmstring text_name;
    if (options.write_text_format_qgd) {
      text_name = geometry_name;
      text_name.AppendLiteral(".txt");
    }
    uint64_t materials = 0;
    const orvexexp_geometry_result result = ExportGeometry(selected_only, geometry_name, text_name, materials);
    AddSummaryLine(tmstring());
    AddCount("Objects   = ", objects);
    AddCount("Patches   = ", patches);
    AddCount("Materials = ", materials);
    AddCount("Polygons  = ", polygons);
    AddCount("Vertices  = ", vertices);
    AddCount("Warnings  = ", warnings);
    written = result.geometry_written;
    if (!result.geometry_written) AddSummaryLine(Quoted("Error writing QGD", geometry_name));
    // The line names the animation file that is missing: the compressed one
    // (then neither was written) or its text twin.
    if (result.animation == tmxgl_animation::kWriteFailed) {
      AddSummaryLine(Quoted("Error writing TMA", tmxgl_animation::GetFileName(geometry_name)));
    } else if (result.animation == tmxgl_animation::kTextWriteFailed) {
      AddSummaryLine(Quoted("Error writing TMA", tmxgl_animation::GetTextFileName(geometry_name)));
    }
  }

  // The bar is ended here so it is gone while the summary dialog shows. Clearing progress keeps
  // scope from ending it again.
  if (host != nullptr) {
    host->ProgressUpdate(100);
    host->ProgressEnd();
    scope.progress = false;
  }

  // Options are saved before the summary dialog, whatever the outcome.
  SaveConfig();

  if (orvexexp_summary::Count() > 0) {
    DialogBoxParamW(orvexexp_module::Handle(), MAKEINTRESOURCEW(IDD_SUMMARY), main_window,
                    &orvexexp::SummaryDialogProc, 0);
  }
  // Returns 1 when the requested file was written and 0 otherwise; by now the summary has said
  // why.
  return written ? 1 : 0;
}
