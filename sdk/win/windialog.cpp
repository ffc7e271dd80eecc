/*
 * Runs modal dialogs headlessly. DialogBoxParamW builds a win_window tree from a resource
 * template, registers every window in LiveWindows, sends WM_INITDIALOG, then plays a queued script
 * through running_dialog until EndDialog marks the dialog ended. Every window call and message
 * sender passes its handle through Window, Dialog or Item, which refuse any handle not in
 * LiveWindows and journal a violation. When the dialog returns, each control's state is copied
 * into a dialog_record and every window is forgotten, so its handles stop working. Message boxes
 * take answers from a queue, and progress calls act on the journal's last progress record.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/win/windialog.h"
#include "sdk/win/wininternal.h"
#include "sdk/win/winres.h"
#include "sdk/win/winscript.h"
#include "sdk/win/wintext.h"

// One window of any role; the handles given out here point at these, a dialog owns its controls
// through controls, and CreateHostWindow's static list owns host windows.
struct win_window {
  enum class role { host, dialog, control };
  role kind = role::control;
  win_window* parent = nullptr;  // controls: their dialog; dialogs: their owner
  int id = WIN_NO_ID;
  win_control_kind control = win_control_kind::static_text;
  // Template flags, read for group starts, tab stops, hidden and disabled.
  uint32_t flags = 0;
  std::u16string text;
  bool checked = false;
  bool visible = true;
  bool enabled = true;
  // List box rows in insertion order; LB_ADDSTRING answers a row's index in this vector.
  std::vector<std::u16string> items;
  std::vector<int> tab_stops;
  LONG_PTR user_data = 0;
  // Dialogs only.
  std::vector<std::unique_ptr<win_window>> controls;
  // Set only by EndDialog; the first call fixes result and later calls leave it.
  bool ended = false;
  INT_PTR result = 0;
  // Set by win_CenterWindow; centred_on holds the parent's caption, empty for the screen.
  bool centred = false;
  std::u16string centred_on;
};

namespace {

using winstandin::RecordViolation;

// Every window that exists: host windows for the whole process, dialogs (and
// their controls) while they run. A handle not in this list is refused.
std::vector<win_window*>& LiveWindows() {
  static std::vector<win_window*> windows;
  return windows;
}

// Linear search; null is never live, so callers may pass null owners and parents.
bool IsLive(const win_window* window) {
  const auto& live = LiveWindows();
  return window != nullptr && std::find(live.begin(), live.end(), window) != live.end();
}

// Removes every copy of the pointer; a pointer never added changes nothing.
void Forget(win_window* window) {
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), window), live.end());
}

// Every public window call funnels through here, so each refused handle is journaled with the
// call's name, e.g. "ShowWindow: not a window".
win_window* Window(HWND handle, const char* call) {
  if (IsLive(handle)) return handle;
  RecordViolation(std::string(call) + ": not a window");
  return nullptr;
}

win_window* Dialog(HWND handle, const char* call) {
  win_window* window = Window(handle, call);
  if (window == nullptr) return nullptr;
  if (window->kind != win_window::role::dialog) {
    RecordViolation(std::string(call) + ": not a dialog");
    return nullptr;
  }
  return window;
}

// WIN_NO_ID never matches, so controls without an id can't be reached by id; an unknown id is
// journaled and yields null.
win_window* Item(HWND dialog, int id, const char* call) {
  win_window* d = Dialog(dialog, call);
  if (d == nullptr) return nullptr;
  for (const auto& c : d->controls) {
    if (c->id == id && id != WIN_NO_ID) return c.get();
  }
  RecordViolation(std::string(call) + ": dialog has no control " + std::to_string(id));
  return nullptr;
}

// The four button kinds that keep a check state for BM_GETCHECK, BM_SETCHECK and CheckRadioButton.
bool IsButton(const win_window* w) {
  return w->control == win_control_kind::auto_check_box || w->control == win_control_kind::auto_radio_button ||
         w->control == win_control_kind::push_button || w->control == win_control_kind::default_push_button;
}

std::u16string OwnerCaption(const win_window* owner) { return owner != nullptr ? owner->text : std::u16string(); }

// Scripts keyed by template id; each run of a template takes the front of its queue, so two queued
// scripts serve two runs in order.
std::map<int, std::deque<winstandin::dialog_script>>& Scripts() {
  static std::map<int, std::deque<winstandin::dialog_script>> scripts;
  return scripts;
}

// Consumed one per message box in queue order, whatever the box type.
std::deque<int>& MessageBoxAnswers() {
  static std::deque<int> answers;
  return answers;
}

// Null when the module has no resource table or no dialog with that id.
const win_dialog_template* FindTemplate(HINSTANCE module, int id) {
  const win_resource_table* table = win_ModuleResources(module);
  if (table == nullptr) return nullptr;
  for (uint32_t i = 0; i < table->dialog_count; ++i) {
    if (table->dialogs[i].id == id) return &table->dialogs[i];
  }
  return nullptr;
}

// Handles the messages a control kind understands; any other message, or one sent to the wrong
// kind such as BM_SETCHECK to a list box, reaches the violation at the end and answers 0. wide
// selects 16-bit or Latin-1 text at lparam.
LRESULT ItemMessage(win_window* w, UINT message, WPARAM wparam, LPARAM lparam, bool wide) {
  switch (message) {
    case WM_SETTEXT:
      w->text = wide ? winstandin::TextOf(reinterpret_cast<const char16_t*>(lparam))
                     : winstandin::Latin1ToUtf16(reinterpret_cast<const char*>(lparam));
      return TRUE;
    case WM_GETTEXT: {
      // No buffer or zero capacity copies nothing, not even a terminator.
      if (lparam == 0 || wparam == 0) return 0;
      // One unit is kept for the terminator: capacity 5 with text "Hello world" copies "Hell",
      // writes 0 at out[4] and answers 4.
      size_t n = std::min<size_t>(w->text.size(), wparam - 1);
      if (wide) {
        auto* out = reinterpret_cast<char16_t*>(lparam);
        std::memcpy(out, w->text.data(), n * sizeof(char16_t));
        out[n] = 0;
      } else {
        auto* out = reinterpret_cast<char*>(lparam);
        std::string text = winstandin::Utf16ToLatin1(w->text.substr(0, n));
        std::memcpy(out, text.data(), n);
        out[n] = 0;
      }
      return static_cast<LRESULT>(n);
    }
    case BM_GETCHECK:
      if (!IsButton(w)) break;
      return w->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      if (!IsButton(w)) break;
      // Any value other than BST_CHECKED clears the check.
      w->checked = wparam == BST_CHECKED;
      return 0;
    case LB_RESETCONTENT:
      if (w->control != win_control_kind::list_box) break;
      w->items.clear();
      return 0;
    case LB_GETCOUNT:
      if (w->control != win_control_kind::list_box) break;
      return static_cast<LRESULT>(w->items.size());
    case LB_ADDSTRING:
      if (w->control != win_control_kind::list_box) break;
      if (lparam == 0) {
        RecordViolation("LB_ADDSTRING without a text");
        return LB_ERR;
      }
      w->items.push_back(wide ? winstandin::TextOf(reinterpret_cast<const char16_t*>(lparam))
                              : winstandin::Latin1ToUtf16(reinterpret_cast<const char*>(lparam)));
      // Answers the zero-based index of the new row, e.g. 2 after two earlier rows.
      return static_cast<LRESULT>(w->items.size() - 1);
    case LB_SETTABSTOPS: {
      if (w->control != win_control_kind::list_box) break;
      // Without the tab-stop flag the stops are refused quietly, with no violation.
      if ((w->flags & WIN_CONTROL_TAB_STOPS) == 0) return FALSE;
      if (wparam != 0 && lparam == 0) {
        RecordViolation("LB_SETTABSTOPS without stops");
        return FALSE;
      }
      const auto* stops = reinterpret_cast<const int*>(lparam);
      // wparam is the count of stops; a count of 0 clears them.
      w->tab_stops.assign(stops, stops + wparam);
      return TRUE;
    }
    default:
      break;
  }
  RecordViolation("message " + std::to_string(message) + " not understood by control " + std::to_string(w->id));
  return 0;
}

// One running dialog.
struct running_dialog {
  // Every message the script causes goes to procedure with window as its handle.
  win_window* window;
  DLGPROC procedure;

  INT_PTR Send(UINT message, WPARAM wparam, LPARAM lparam) { return procedure(window, message, wparam, lparam); }
  // Sends WM_COMMAND as a click or edit would: id in the low word, notification code in the high
  // word, the control or null in lparam.
  void Command(int id, WORD code, win_window* control) {
    Send(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
  }
  win_window* Control(int id) {
    for (const auto& c : window->controls) {
      if (c->id == id && id != WIN_NO_ID) return c.get();
    }
    return nullptr;
  }
  // The first default_push_button in template order, else IDOK even when no control has that id.
  int DefaultButton() {
    for (const auto& c : window->controls) {
      if (c->control == win_control_kind::default_push_button) return c->id;
    }
    return IDOK;
  }

  void Play(const winstandin::dialog_action& action) {
    using winstandin::dialog_action_kind;
    switch (action.kind) {
      case dialog_action_kind::click: {
        win_window* c = Control(action.id);
        // Hidden or disabled controls can't be clicked; the action is journaled and skipped.
        if (c == nullptr || !c->visible || !c->enabled) {
          RecordViolation("script clicks control " + std::to_string(action.id) +
                          (c == nullptr ? " that does not exist" : " that cannot be clicked"));
          return;
        }
        // State changes before WM_COMMAND goes out, so a BN_CLICKED handler that calls
        // IsDlgButtonChecked sees the new state.
        if (c->control == win_control_kind::auto_radio_button) {
          ClearRadioGroup(c);
          c->checked = true;
        } else if (c->control == win_control_kind::auto_check_box) {
          c->checked = !c->checked;
        }
        Command(c->id, BN_CLICKED, c);
        return;
      }
      case dialog_action_kind::set_text: {
        win_window* c = Control(action.id);
        // Only visible, enabled edit controls take typed text.
        if (c == nullptr || !c->visible || !c->enabled || c->control != win_control_kind::edit) {
          RecordViolation("script types into control " + std::to_string(action.id) + " that cannot take text");
          return;
        }
        c->text = action.text;
        Command(c->id, EN_CHANGE, c);
        return;
      }
      case dialog_action_kind::close:
        // The system's own handling of an unanswered close request.
        if (!Send(WM_CLOSE, 0, 0) && !window->ended) Command(IDCANCEL, BN_CLICKED, Control(IDCANCEL));
        return;
      case dialog_action_kind::escape:
        // Escape sends IDCANCEL whether or not such a control exists.
        Command(IDCANCEL, BN_CLICKED, Control(IDCANCEL));
        return;
      case dialog_action_kind::enter: {
        int id = DefaultButton();
        Command(id, BN_CLICKED, Control(id));
        return;
      }
    }
  }

  // Auto radio buttons form a group with their neighbours in template order.
  void ClearRadioGroup(win_window* chosen) {
    auto& controls = window->controls;
    // Precondition: chosen is one of this dialog's controls; Play only passes one found through
    // Control.
    size_t at = 0;
    while (controls[at].get() != chosen) ++at;
    size_t first = at;
    // Walk back while the previous control is also an auto radio button and the current one
    // doesn't start a group. Example: radios A (group start), B, C then check box D; choosing B
    // gives first 0.
    while (first > 0 && controls[first - 1]->control == win_control_kind::auto_radio_button &&
           (controls[first]->flags & WIN_CONTROL_GROUP_START) == 0) {
      --first;
    }
    // Clear forward until a non-radio control or the next group start: in the example A, B and C
    // are cleared and D stops the loop; Play then checks B.
    for (size_t i = first; i < controls.size(); ++i) {
      if (controls[i]->control != win_control_kind::auto_radio_button) break;
      if (i > first && (controls[i]->flags & WIN_CONTROL_GROUP_START) != 0) break;
      controls[i]->checked = false;
    }
  }
};

// Copies what the journal reports for a control; flags, parent and user data are not kept.
winstandin::control_state StateOf(const win_window& c) {
  winstandin::control_state s;
  s.id = c.id;
  s.kind = c.control;
  s.text = c.text;
  s.checked = c.checked;
  s.visible = c.visible;
  s.enabled = c.enabled;
  s.items = c.items;
  s.tab_stops = c.tab_stops;
  return s;
}

}  // namespace

extern "C" INT_PTR DialogBoxParamW(HINSTANCE module, const char16_t* name, HWND owner, DLGPROC procedure,
                                   LPARAM parameter) {
  winstandin::dialog_record record;
  record.sequence = winstandin::detail::NextSequence();
  record.module = winstandin::detail::ModulePath(module);
  // The name pointer is read as an integer id; only values up to 0xFFFF, the MAKEINTRESOURCEW
  // range, are looked up, so a string name counts as a missing template.
  record.template_id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  // A dead owner is journaled and then treated as no owner, not as a failure.
  if (owner != nullptr && !IsLive(owner)) {
    RecordViolation("DialogBoxParamW: owner is not a window");
    owner = nullptr;
  }
  record.has_owner = owner != nullptr;
  record.owner = OwnerCaption(owner);
  const win_dialog_template* tpl =
      reinterpret_cast<uintptr_t>(name) <= 0xFFFF ? FindTemplate(module, record.template_id) : nullptr;
  // A missing template or null procedure is journaled with result -1 before any window exists, so
  // no procedure gets WM_INITDIALOG.
  if (tpl == nullptr || procedure == nullptr) {
    record.missing_template = true;
    record.result = -1;
    winstandin::detail::MutableJournal().dialogs.push_back(std::move(record));
    return -1;
  }

  auto dialog = std::make_unique<win_window>();
  dialog->kind = win_window::role::dialog;
  dialog->parent = owner;
  dialog->id = tpl->id;
  dialog->text = winstandin::TextOf(tpl->caption);
  for (uint32_t i = 0; i < tpl->control_count; ++i) {
    const win_control_template& ct = tpl->controls[i];
    auto control = std::make_unique<win_window>();
    control->kind = win_window::role::control;
    control->parent = dialog.get();
    control->id = ct.id;
    control->control = ct.kind;
    control->flags = ct.flags;
    control->text = winstandin::TextOf(ct.text);
    control->visible = (ct.flags & WIN_CONTROL_HIDDEN) == 0;
    control->enabled = (ct.flags & WIN_CONTROL_DISABLED) == 0;
    // Controls are registered before WM_INITDIALOG so GetDlgItem and the item calls work from the
    // init handler.
    LiveWindows().push_back(control.get());
    dialog->controls.push_back(std::move(control));
  }
  LiveWindows().push_back(dialog.get());

  running_dialog run{dialog.get(), procedure};
  // Its answer is ignored; the caption is read only afterwards so a SetWindowTextW from the init
  // handler shows in the journal.
  run.Send(WM_INITDIALOG, 0, parameter);
  record.caption = dialog->text;

  // operator[] creates an empty queue for an unscripted id, which leads to the single default
  // enter.
  std::deque<winstandin::dialog_script>& queue = Scripts()[tpl->id];
  winstandin::dialog_script script;
  if (!queue.empty()) {
    record.scripted = true;
    script = std::move(queue.front());
    queue.pop_front();
  } else {
    script.push_back({winstandin::dialog_action_kind::enter, 0, {}});
  }
  // Actions after the one that ends the dialog are skipped; a script that never ends it leaves the
  // dialog stuck.
  for (const winstandin::dialog_action& action : script) {
    if (dialog->ended) break;
    run.Play(action);
  }
  if (dialog->ended) {
    record.result = dialog->result;
  } else {
    record.stuck = true;
    record.result = -1;
    RecordViolation("dialog " + std::to_string(tpl->id) + " still open after its script");
  }
  record.centred = dialog->centred;
  record.centred_on = dialog->centred_on;
  // Copy then forget each control; after this, handles kept by the caller are refused as not
  // windows.
  for (const auto& c : dialog->controls) {
    record.controls.push_back(StateOf(*c));
    Forget(c.get());
  }
  // The unique_ptr frees the dialog and its controls at return; the record holds its own copies.
  Forget(dialog.get());
  INT_PTR result = record.result;
  winstandin::detail::MutableJournal().dialogs.push_back(std::move(record));
  return result;
}

// Only marks the dialog; the script loop in DialogBoxParamW checks ended after each action. A
// second call keeps the first result but still answers TRUE.
extern "C" BOOL EndDialog(HWND dialog, INT_PTR result) {
  win_window* d = Dialog(dialog, "EndDialog");
  if (d == nullptr) return FALSE;
  if (!d->ended) {
    d->ended = true;
    d->result = result;
  }
  return TRUE;
}

extern "C" HWND GetDlgItem(HWND dialog, int id) { return Item(dialog, id, "GetDlgItem"); }

// Controls answer their dialog and dialogs their owner; host windows and dialogs without a live
// owner answer null.
extern "C" HWND GetParent(HWND window) {
  win_window* w = Window(window, "GetParent");
  return w != nullptr && IsLive(w->parent) ? w->parent : nullptr;
}

extern "C" LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  win_window* w = Window(window, "SetWindowLongPtrW");
  if (w == nullptr) return 0;
  if (index != GWLP_USERDATA) {
    RecordViolation("SetWindowLongPtrW: unsupported index " + std::to_string(index));
    return 0;
  }
  LONG_PTR old = w->user_data;
  w->user_data = value;
  return old;
}

extern "C" LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  win_window* w = Window(window, "GetWindowLongPtrW");
  if (w == nullptr) return 0;
  if (index != GWLP_USERDATA) {
    RecordViolation("GetWindowLongPtrW: unsupported index " + std::to_string(index));
    return 0;
  }
  return w->user_data;
}

// Any command except SW_HIDE shows the window; answers whether it was visible before.
extern "C" BOOL ShowWindow(HWND window, int command) {
  win_window* w = Window(window, "ShowWindow");
  if (w == nullptr) return FALSE;
  BOOL was_visible = w->visible ? TRUE : FALSE;
  w->visible = command != SW_HIDE;
  return was_visible;
}

// Answers nonzero when the window was disabled before the call.
extern "C" BOOL EnableWindow(HWND window, BOOL enable) {
  win_window* w = Window(window, "EnableWindow");
  if (w == nullptr) return FALSE;
  BOOL was_disabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  return was_disabled;
}

extern "C" BOOL IsWindowVisible(HWND window) {
  win_window* w = Window(window, "IsWindowVisible");
  return w != nullptr && w->visible ? TRUE : FALSE;
}

extern "C" BOOL IsWindowEnabled(HWND window) {
  win_window* w = Window(window, "IsWindowEnabled");
  return w != nullptr && w->enabled ? TRUE : FALSE;
}

extern "C" BOOL SetWindowTextW(HWND window, const char16_t* text) {
  win_window* w = Window(window, "SetWindowTextW");
  if (w == nullptr) return FALSE;
  w->text = winstandin::TextOf(text);
  return TRUE;
}

extern "C" BOOL SetWindowTextA(HWND window, const char* text) {
  win_window* w = Window(window, "SetWindowTextA");
  if (w == nullptr) return FALSE;
  w->text = winstandin::Latin1ToUtf16(text);
  return TRUE;
}

extern "C" BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text) {
  win_window* c = Item(dialog, id, "SetDlgItemTextW");
  if (c == nullptr) return FALSE;
  c->text = winstandin::TextOf(text);
  return TRUE;
}

extern "C" BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  win_window* c = Item(dialog, id, "SetDlgItemTextA");
  if (c == nullptr) return FALSE;
  c->text = winstandin::Latin1ToUtf16(text);
  return TRUE;
}

extern "C" UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int capacity) {
  // The buffer is emptied before the lookup so a failed call still leaves a terminated empty
  // string.
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  win_window* c = Item(dialog, id, "GetDlgItemTextW");
  if (c == nullptr || buffer == nullptr || capacity <= 0) return 0;
  return static_cast<UINT>(ItemMessage(c, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                       reinterpret_cast<LPARAM>(buffer), true));
}

extern "C" UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int capacity) {
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  win_window* c = Item(dialog, id, "GetDlgItemTextA");
  if (c == nullptr || buffer == nullptr || capacity <= 0) return 0;
  return static_cast<UINT>(ItemMessage(c, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                       reinterpret_cast<LPARAM>(buffer), false));
}

// Each button of the four kinds with an id in [first, last] is checked exactly when its id is id:
// first 10, last 12, id 11 clears 10 and 12.
extern "C" BOOL CheckRadioButton(HWND dialog, int first, int last, int id) {
  win_window* d = Dialog(dialog, "CheckRadioButton");
  if (d == nullptr) return FALSE;
  bool found = false;
  for (const auto& c : d->controls) {
    if (c->id >= first && c->id <= last && IsButton(c.get())) {
      c->checked = c->id == id;
      found = found || c->id == id;
    }
  }
  if (!found) RecordViolation("CheckRadioButton: no button " + std::to_string(id) + " in the range");
  return found ? TRUE : FALSE;
}

extern "C" BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  win_window* c = Item(dialog, id, "CheckDlgButton");
  if (c == nullptr) return FALSE;
  ItemMessage(c, BM_SETCHECK, check, 0, true);
  return TRUE;
}

extern "C" UINT IsDlgButtonChecked(HWND dialog, int id) {
  win_window* c = Item(dialog, id, "IsDlgButtonChecked");
  if (c == nullptr) return BST_UNCHECKED;
  return static_cast<UINT>(ItemMessage(c, BM_GETCHECK, 0, 0, true));
}

// Any live window takes messages, but dialogs and host windows keep the default static_text kind
// and so refuse button and list messages.
extern "C" LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  win_window* w = Window(window, "SendMessageW");
  return w != nullptr ? ItemMessage(w, message, wparam, lparam, true) : 0;
}

extern "C" LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  win_window* w = Window(window, "SendMessageA");
  return w != nullptr ? ItemMessage(w, message, wparam, lparam, false) : 0;
}

extern "C" LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  win_window* c = Item(dialog, id, "SendDlgItemMessageW");
  return c != nullptr ? ItemMessage(c, message, wparam, lparam, true) : 0;
}

extern "C" LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  win_window* c = Item(dialog, id, "SendDlgItemMessageA");
  return c != nullptr ? ItemMessage(c, message, wparam, lparam, false) : 0;
}

// Only records the request; a dead parent is journaled and recorded as centring on the screen.
extern "C" BOOL win_CenterWindow(HWND window, HWND parent) {
  win_window* w = Window(window, "CenterWindow");
  if (w == nullptr) return FALSE;
  if (parent != nullptr && !IsLive(parent)) {
    RecordViolation("CenterWindow: parent is not a window");
    parent = nullptr;
  }
  w->centred = true;
  w->centred_on = OwnerCaption(parent);
  return TRUE;
}

namespace {

int ShowMessageBox(HWND owner, std::u16string text, std::u16string caption, UINT type) {
  winstandin::message_box_record record;
  record.sequence = winstandin::detail::NextSequence();
  if (owner != nullptr && !IsLive(owner)) {
    RecordViolation("MessageBox: owner is not a window");
    owner = nullptr;
  }
  record.has_owner = owner != nullptr;
  record.owner = OwnerCaption(owner);
  record.text = std::move(text);
  record.caption = std::move(caption);
  record.type = type;
  // Default answer from the button set in the low four bits of type: IDYES for MB_YESNO, IDOK
  // otherwise; a queued answer overrides it.
  int answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  if (!MessageBoxAnswers().empty()) {
    answer = MessageBoxAnswers().front();
    MessageBoxAnswers().pop_front();
  }
  record.result = answer;
  winstandin::detail::MutableJournal().message_boxes.push_back(std::move(record));
  return answer;
}

// Only the last progress record can be updated or ended; with none, or the last already ended, the
// call is journaled and ignored.
winstandin::progress_record* OpenProgress(const char* call) {
  auto& progress = winstandin::detail::MutableJournal().progress;
  if (progress.empty() || progress.back().ended) {
    RecordViolation(std::string(call) + " without a progress bar");
    return nullptr;
  }
  return &progress.back();
}

}  // namespace

extern "C" int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  return ShowMessageBox(owner, winstandin::TextOf(text), winstandin::TextOf(caption), type);
}

extern "C" int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return ShowMessageBox(owner, winstandin::Latin1ToUtf16(text), winstandin::Latin1ToUtf16(caption), type);
}

extern "C" void win_ProgressStart(const char16_t* title) {
  auto& progress = winstandin::detail::MutableJournal().progress;
  // A second start while one is open is journaled yet still opens a new record, leaving the old
  // one unended.
  if (!progress.empty() && !progress.back().ended) RecordViolation("progress bar started twice");
  winstandin::progress_record record;
  record.sequence = winstandin::detail::NextSequence();
  // A null title is recorded as no title, apart from an empty one.
  record.has_title = title != nullptr;
  record.title = winstandin::TextOf(title);
  progress.push_back(std::move(record));
}

extern "C" void win_ProgressUpdate(int percent) {
  if (winstandin::progress_record* p = OpenProgress("progress update")) p->updates.push_back(percent);
}

extern "C" void win_ProgressEnd() {
  if (winstandin::progress_record* p = OpenProgress("progress end")) p->ended = true;
}

namespace winstandin {

// The static list owns every host window, so its handle stays live for the rest of the process.
HWND CreateHostWindow(const char16_t* caption) {
  // Host windows live until the process ends.
  static std::vector<std::unique_ptr<win_window>> host_windows;
  host_windows.push_back(std::make_unique<win_window>());
  win_window* window = host_windows.back().get();
  window->kind = win_window::role::host;
  window->text = TextOf(caption);
  LiveWindows().push_back(window);
  return window;
}

void QueueMessageBoxAnswer(int answer) { MessageBoxAnswers().push_back(answer); }

// Each call adds one script, used by one later DialogBoxParamW of that template.
void QueueDialogScript(int dialog_id, const dialog_script& script) { Scripts()[dialog_id].push_back(script); }

void ClearDialogScripts() { Scripts().clear(); }

// Splits on commas into close, escape, enter, click:<id> and text:<id>:<text>, where the text runs
// to the next comma and so can't hold one. Example: "click:3,text:4:hi" clicks control 3, then
// sets control 4 to "hi". On failure the caller's script is left untouched.
bool ParseDialogScript(const std::string& text, dialog_script* script, std::string* error) {
  dialog_script parsed;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  auto parse_id = [](const std::string& s, int* id) {
    // At most nine decimal digits, so std::stoi stays within int; signs and spaces are refused.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    *id = std::stoi(s);
    return true;
  };
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(at, comma - at);
    at = comma + 1;
    // Empty input yields an empty script; an empty item elsewhere, as in "enter," or "a,,b", is an
    // error.
    if (item.empty()) {
      if (text.empty()) break;
      return fail("empty action in '" + text + "'");
    }
    dialog_action action{};
    if (item == "close") {
      action.kind = dialog_action_kind::close;
    } else if (item == "escape") {
      action.kind = dialog_action_kind::escape;
    } else if (item == "enter") {
      action.kind = dialog_action_kind::enter;
    } else if (item.rfind("click:", 0) == 0) {
      action.kind = dialog_action_kind::click;
      if (!parse_id(item.substr(6), &action.id)) return fail("bad control id in '" + item + "'");
    } else if (item.rfind("text:", 0) == 0) {
      action.kind = dialog_action_kind::set_text;
      // Searches for the colon after the id, starting past "text:"; later colons belong to the
      // text.
      size_t colon = item.find(':', 5);
      if (colon == std::string::npos) return fail("'" + item + "' needs text:<id>:<text>");
      if (!parse_id(item.substr(5, colon - 5), &action.id)) return fail("bad control id in '" + item + "'");
      action.text = Utf8ToUtf16(item.substr(colon + 1));
    } else {
      return fail("unknown action '" + item + "'");
    }
    parsed.push_back(std::move(action));
    // The last item had no comma after it, so parsing is done.
    if (comma == text.size()) break;
  }
  *script = std::move(parsed);
  return true;
}

// Accepts <dialog id>=<actions>: "101=click:3,enter" queues a click on 3 then enter for template
// 101; the id follows the same nine-digit rule as control ids.
bool QueueDialogScriptText(const std::string& text, std::string* error) {
  size_t equals = text.find('=');
  int id = 0;
  // With no '=' this takes the whole text, but the npos check below refuses it.
  std::string number = text.substr(0, equals);
  if (equals == std::string::npos || number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    if (error != nullptr) *error = "'" + text + "' needs <dialog id>=<actions>";
    return false;
  }
  id = std::stoi(number);
  dialog_script script;
  if (!ParseDialogScript(text.substr(equals + 1), &script, error)) return false;
  QueueDialogScript(id, script);
  return true;
}

}  // namespace winstandin
