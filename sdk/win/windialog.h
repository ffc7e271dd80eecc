#pragma once
// Modal dialogs, message boxes and the progress bar, run headless. A dialog is
// built in memory from its template (looked up in the resources of the module
// handle given), its procedure gets WM_INITDIALOG, then the engine plays the
// script queued for the template id (sdk/win/winscript.h). With no script it
// presses the default button once. A dialog still open when its script is done
// is journaled as stuck and ends with -1. Every dialog, message box and progress
// call is recorded in the journal (sdk/win/winjournal.h).

#include "sdk/win/wintypes.h"

extern "C" {

// Runs dialog `name` (MAKEINTRESOURCEW(id)) of `module` modally. Answers the
// value given to EndDialog, or -1 when the template is missing or the dialog got stuck.
WIN_STANDIN_API INT_PTR DialogBoxParamW(HINSTANCE module, const char16_t* name, HWND owner, DLGPROC procedure,
                                        LPARAM parameter);
WIN_STANDIN_API BOOL EndDialog(HWND dialog, INT_PTR result);

WIN_STANDIN_API HWND GetDlgItem(HWND dialog, int id);
WIN_STANDIN_API HWND GetParent(HWND window);
WIN_STANDIN_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
WIN_STANDIN_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
WIN_STANDIN_API BOOL ShowWindow(HWND window, int command);
WIN_STANDIN_API BOOL EnableWindow(HWND window, BOOL enable);
WIN_STANDIN_API BOOL IsWindowVisible(HWND window);
WIN_STANDIN_API BOOL IsWindowEnabled(HWND window);

WIN_STANDIN_API BOOL SetWindowTextW(HWND window, const char16_t* text);
WIN_STANDIN_API BOOL SetWindowTextA(HWND window, const char* text);
WIN_STANDIN_API BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text);
WIN_STANDIN_API BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
// At most `capacity` - 1 units and a terminator; answers the units copied.
WIN_STANDIN_API UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int capacity);
WIN_STANDIN_API UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int capacity);

// Checks `id` and clears the other radio buttons from `first` to `last`.
WIN_STANDIN_API BOOL CheckRadioButton(HWND dialog, int first, int last, int id);
WIN_STANDIN_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WIN_STANDIN_API UINT IsDlgButtonChecked(HWND dialog, int id);

// List boxes (LB_RESETCONTENT, LB_ADDSTRING, LB_SETTABSTOPS, LB_GETCOUNT),
// buttons (BM_GETCHECK, BM_SETCHECK) and texts (WM_SETTEXT, WM_GETTEXT). The W
// forms take 16-bit texts, the A forms 8-bit texts (ISO 8859-1).
WIN_STANDIN_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WIN_STANDIN_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WIN_STANDIN_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
WIN_STANDIN_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// Records that `window` was centred on `parent` (null: the screen).
WIN_STANDIN_API BOOL win_CenterWindow(HWND window, HWND parent);

// Journaled; answers the next answer queued with winstandin::QueueMessageBoxAnswer,
// else IDOK (IDYES for yes/no boxes).
WIN_STANDIN_API int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
WIN_STANDIN_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// The host's progress bar: one journal record per start, holding its title
// (null: none), every update and whether it was ended.
WIN_STANDIN_API void win_ProgressStart(const char16_t* title);
WIN_STANDIN_API void win_ProgressUpdate(int percent);
WIN_STANDIN_API void win_ProgressEnd();

}  // extern "C"

namespace winstandin {

// A top-level window of the host (its main window), owner of dialogs and boxes.
// It lives until the process ends.
WIN_STANDIN_API HWND CreateHostWindow(const char16_t* caption);
WIN_STANDIN_API void QueueMessageBoxAnswer(int answer);

}  // namespace winstandin
