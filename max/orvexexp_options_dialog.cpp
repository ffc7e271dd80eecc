/*
 * Loads and saves the exporter's options in the host's plug-in configuration folder, and runs the
 * modal options dialog that edits them. WM_INITDIALOG stores the exporter pointer passed as lparam
 * in the window's user data, and every later message fetches it from there. SyncOptionsDialog
 * keeps options in step as the user clicks. IDOK copies the radio choice, check boxes and scale
 * into the exporter. IDCANCEL keeps working_export_type, though clicks made before it may already
 * have changed options.
 */
#include "core/tmboundary.h"
#include "core/tmlog.h"
#include "max/orvexexp.h"
#include "max/orvexexp_walk.h"
#include "max/orvexexp_config.h"
#include "max/orvexexp_host_text.h"
#include "max/orvexexp_texts.h"
#include "sdk/max/maxutil.h"
#include "sdk/win/windialog.h"

namespace {

// The edit is read into a buffer of 32 units.
constexpr int kScaleBufferUnits = 32;

int32_t ReadScale(HWND dialog) {
  const tmstring text = orvexexp_host_text::GetItemText(dialog, IDC_SCALE, kScaleBufferUnits);
  return orvexexp_config::ParseScale(text.Data(), text.Length());
}

// Only BST_CHECKED counts, so an indeterminate state reads as unchecked.
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

// Without a host there is no configuration folder: the file name would
// otherwise fall back to the root folder.
bool orvexexp::LoadConfig() {
  if (host_interface == nullptr) {
    // working_export_type still gets a value derived from the default export_type, so the dialog
    // has a type to show.
    working_export_type = orvexexp_config::WorkingTypeOf(options.export_type);
    return false;
  }
  // GetDir(APP_PLUGCFG_DIR) names the host's plug-in configuration folder, and FileName builds the
  // options file inside it; Load fills options and working_export_type together.
  const tmstring folder = orvexexp_host_text::From(host_interface->GetDir(APP_PLUGCFG_DIR));
  return orvexexp_config::Load(orvexexp_config::FileName(folder), options, working_export_type);
}

bool orvexexp::SaveConfig() {
  if (host_interface == nullptr) return false;
  const tmstring folder = orvexexp_host_text::From(host_interface->GetDir(APP_PLUGCFG_DIR));
  return orvexexp_config::Save(orvexexp_config::FileName(folder), options, working_export_type);
}

void orvexexp::SyncOptionsDialog(HWND dialog) {
  // check_open_edges follows the aircraft-model radio: it is on only while that radio is selected,
  // and the hidden check box is set to match.
  options.check_open_edges = Checked(dialog, IDC_AIRCRAFT_MODEL);
  CheckDlgButton(dialog, IDC_CHECK_OPEN_EDGES, options.check_open_edges ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_CHECK_DEGENERATE_FACES, options.check_degenerate_faces ? BST_CHECKED : BST_UNCHECKED);
  // Re-reading the edit keeps options.scale in step with what the user typed, for example after
  // the scenery radio wrote 10000.
  options.scale = ReadScale(dialog);
}

INT_PTR orvexexp::OptionsDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  tmboundary::Run("orvexexp::OptionsDialogProc", [&]() {
    if (message == WM_INITDIALOG) {
      orvexexp* exporter = reinterpret_cast<orvexexp*>(lparam);
      // Stored before the null check so that later messages find the same pointer; with a null
      // lparam they all return at their own check below.
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
      CenterWindow(dialog, GetParent(dialog));
      orvexexp_host_text::SetCaption(dialog, tmstring("ORVEX QGD/QSD Exporter"));
      orvexexp_host_text::SetItemText(dialog, IDC_OPTIONS_VERSION, tmstring(ORVEX_TEXT_VERSION));
      orvexexp_host_text::SetItemText(dialog, IDC_OPTIONS_DATE, tmstring(ORVEX_TEXT_DATE));
      ShowWindow(GetDlgItem(dialog, IDC_SCALE), SW_SHOW);
      ShowWindow(GetDlgItem(dialog, IDC_CHECK_OPEN_EDGES), SW_HIDE);
      ShowWindow(GetDlgItem(dialog, IDC_CHECK_DEGENERATE_FACES), SW_HIDE);
      tmlog::Prepare();
      tmlog::SetEcho(false);
      if (exporter == nullptr) return;
      // Any type other than object or scenery shows as the aircraft radio.
      const int radio = exporter->working_export_type == orvexexp_type_object    ? IDC_OBJECT
                        : exporter->working_export_type == orvexexp_type_scenery ? IDC_SCENERY_PLACE
                                                                                 : IDC_AIRCRAFT_MODEL;
      CheckRadioButton(dialog, IDC_AIRCRAFT_MODEL, IDC_OBJECT, radio);
      orvexexp_host_text::SetItemText(dialog, IDC_SCALE, tmstring::FromInt64(exporter->options.scale));
      exporter->SyncOptionsDialog(dialog);
      return;
    }
    orvexexp* exporter = reinterpret_cast<orvexexp*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (exporter == nullptr) return;
    if (message == WM_CLOSE) {
      EndDialog(dialog, 1);
      return;
    }
    if (message != WM_COMMAND) return;
    switch (LOWORD(wparam)) {
      case IDOK: {
        // Object wins if checked, then aircraft; with neither checked the type becomes scenery.
        const int32_t type = Checked(dialog, IDC_OBJECT)     ? orvexexp_type_object
                             : Checked(dialog, IDC_AIRCRAFT_MODEL) ? orvexexp_type_aircraft
                                                                     : orvexexp_type_scenery;
        exporter->working_export_type = type;
        exporter->options.check_open_edges = Checked(dialog, IDC_CHECK_OPEN_EDGES);
        exporter->options.check_degenerate_faces = Checked(dialog, IDC_CHECK_DEGENERATE_FACES);
        exporter->options.scale = ReadScale(dialog);
        EndDialog(dialog, 1);
        break;
      }
      case IDCANCEL:
        EndDialog(dialog, 0);
        break;
      case IDC_AIRCRAFT_MODEL:
      case IDC_OBJECT:
        CheckRadioButton(dialog, IDC_AIRCRAFT_MODEL, IDC_OBJECT, LOWORD(wparam));
        exporter->SyncOptionsDialog(dialog);
        break;
      case IDC_SCENERY_PLACE:
        // Choosing the scenery place resets the scale to 10000 in both the options and the edit,
        // discarding any typed value.
        exporter->options.scale = 10000;
        orvexexp_host_text::SetItemText(dialog, IDC_SCALE, tmstring("10000"));
        CheckRadioButton(dialog, IDC_AIRCRAFT_MODEL, IDC_OBJECT, IDC_SCENERY_PLACE);
        exporter->SyncOptionsDialog(dialog);
        break;
      case IDC_CHECK_OPEN_EDGES:
      case IDC_CHECK_DEGENERATE_FACES:
        exporter->SyncOptionsDialog(dialog);
        break;
      default:
        break;
    }
  });
  return TRUE;
}
