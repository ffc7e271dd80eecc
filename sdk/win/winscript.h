#pragma once
// Dialog scripts: what a user does in a headless dialog. Scripts are queued per
// dialog template id; each DialogBoxParamW of that id takes the next one.

#include <string>
#include <vector>

#include "sdk/win/wintypes.h"

namespace winstandin {

enum class dialog_action_kind {
  click,     // auto radio buttons check themselves and clear their group, auto
             // check boxes toggle; then WM_COMMAND(id, BN_CLICKED)
  set_text,  // sets the control's text, then WM_COMMAND(id, EN_CHANGE)
  close,     // WM_CLOSE; when the procedure answers false, WM_COMMAND(IDCANCEL)
  escape,    // WM_COMMAND(IDCANCEL)
  enter,     // WM_COMMAND of the default push button (IDOK when there is none)
};

struct dialog_action {
  dialog_action_kind kind;
  int id = 0;             // click, set_text
  std::u16string text;    // set_text
};

using dialog_script = std::vector<dialog_action>;

WIN_STANDIN_API void QueueDialogScript(int dialog_id, const dialog_script& script);
WIN_STANDIN_API void ClearDialogScripts();

// Reads a script written as comma-separated actions: "click:<id>",
// "text:<id>:<text>" (the text runs to the next comma, UTF-8), "close",
// "escape", "enter". False, with the reason in `error`, when it does not parse.
WIN_STANDIN_API bool ParseDialogScript(const std::string& text, dialog_script* script, std::string* error);
// "<dialog id>=<script>", as a command line gives it; queues the script.
WIN_STANDIN_API bool QueueDialogScriptText(const std::string& text, std::string* error);

}  // namespace winstandin
