#pragma once
// The journal of everything the platform layer was asked to show or load:
// dialogs (with their control states at the end), message boxes, progress bars,
// module events and contract violations (a call the real system would have
// refused or crashed on). Tests read it directly; the stand-in hosts write it as
// JSON lines.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/win/winres.h"

namespace winstandin {

struct control_state {
  int id = WIN_NO_ID;
  win_control_kind kind = win_control_kind::static_text;
  std::u16string text;
  bool checked = false;
  bool visible = true;
  bool enabled = true;
  std::vector<std::u16string> items;  // list boxes
  std::vector<int> tab_stops;         // list boxes
};

struct WIN_STANDIN_API dialog_record {
  std::string module;          // path of the module whose template was used
  int template_id = 0;
  bool has_owner = false;
  std::u16string owner;        // caption of the owner window
  std::u16string caption;      // after the dialog's initialisation
  bool centred = false;
  std::u16string centred_on;   // caption of the window it was centred on; empty: the screen
  std::vector<control_state> controls;  // at the end, in template order
  bool scripted = false;       // false: the default button was pressed once
  bool stuck = false;          // still open when its script was done
  bool missing_template = false;
  INT_PTR result = 0;
  uint64_t sequence = 0;

  // The control with this id; null when there is none.
  const control_state* Control(int id) const;
};

struct message_box_record {
  bool has_owner = false;
  std::u16string owner;
  std::u16string caption;
  std::u16string text;
  UINT type = 0;
  int result = 0;
  uint64_t sequence = 0;
};

struct progress_record {
  bool has_title = false;
  std::u16string title;
  std::vector<int> updates;
  bool ended = false;
  uint64_t sequence = 0;
};

enum class module_event_kind {
  loaded,
  load_failed,
  unloaded,          // the last reference was dropped
  thread_notices_off,
};

struct module_record {
  module_event_kind kind = module_event_kind::loaded;
  std::string path;
  std::string reason;       // load_failed: the loader's reason
  bool left_process = false;  // unloaded: the object is no longer mapped
  uint64_t sequence = 0;
};

struct journal {
  std::vector<dialog_record> dialogs;
  std::vector<message_box_record> message_boxes;
  std::vector<progress_record> progress;
  std::vector<module_record> modules;
  std::vector<std::string> violations;
};

WIN_STANDIN_API const journal& Journal();
WIN_STANDIN_API void ClearJournal();
// Records a call the real system would have refused; also used by other stand-in layers.
WIN_STANDIN_API void RecordViolation(const std::string& what);
// Every record as one JSON object a line, in the order they happened.
WIN_STANDIN_API std::string JournalAsJsonLines();
WIN_STANDIN_API bool WriteJournal(const std::string& utf8_path);

}  // namespace winstandin
