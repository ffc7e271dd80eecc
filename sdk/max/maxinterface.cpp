/*
 * Backs the host Interface with one shared state: the main window and the plug-in configuration
 * folder. The folder is kept in 16-bit and 8-bit form, so either width is returned without
 * converting on each call. Progress calls forward to the win_Progress functions and ignore the
 * show flags, cancel query, argument and update titles. The maxstandin setters fill this state
 * before a plug-in reads it.
 */
#include <string>

#include "sdk/max/maxinterface.h"
#include "sdk/win/windialog.h"
#include "sdk/win/wintext.h"

namespace {

struct host_state {
  HWND main_window = nullptr;
  std::u16string config_folder;
  std::string config_folder8;
};

// Built on first use, so setters and getters in any translation unit share one object regardless
// of static initialisation order.
host_state& State() {
  static host_state state;
  return state;
}

}  // namespace

HWND Interface::GetMAXHWnd() const { return State().main_window; }

// Returns TRUE in every case; no failure is reported.
BOOL Interface::ProgressStartW(const char16_t* title, BOOL show, LPTHREAD_START_ROUTINE cancel_query,
                               LPVOID argument) {
  win_ProgressStart(title);
  return TRUE;
}

BOOL Interface::ProgressStartA(const char* title, BOOL show, LPTHREAD_START_ROUTINE cancel_query, LPVOID argument) {
  // A null title stays null, giving a bar without title; otherwise the 8-bit text is widened
  // through Latin1ToUtf16.
  if (title == nullptr) {
    win_ProgressStart(nullptr);
  } else {
    win_ProgressStart(winstandin::Latin1ToUtf16(title).c_str());
  }
  return TRUE;
}

void Interface::ProgressUpdateW(int percent, BOOL show_percent, const char16_t* title) { win_ProgressUpdate(percent); }

void Interface::ProgressUpdateA(int percent, BOOL show_percent, const char* title) { win_ProgressUpdate(percent); }

void Interface::ProgressEnd() { win_ProgressEnd(); }

const char16_t* Interface::GetDirW(int which) const {
  // The pointer refers into the stored string and may be invalidated by the next SetConfigFolder.
  return which == APP_PLUGCFG_DIR ? State().config_folder.c_str() : u"";
}

const char* Interface::GetDirA(int which) const {
  return which == APP_PLUGCFG_DIR ? State().config_folder8.c_str() : "";
}

// One Interface for the process, constructed on first call; every caller gets the same address.
extern "C" Interface* GetCOREInterface() {
  static Interface host;
  return &host;
}

namespace maxstandin {

void SetMainWindow(HWND window) { State().main_window = window; }

void SetConfigFolder(const char16_t* folder) {
  State().config_folder = winstandin::TextOf(folder);
  // The 8-bit form is derived from the 16-bit one at set time, so GetDirA and GetDirW name the
  // same folder.
  State().config_folder8 = winstandin::Utf16ToLatin1(State().config_folder);
}

}  // namespace maxstandin
