#pragma once
// The host interface handed to an exporter: the main window, the progress bar
// and the host's folders. One object lives in the runtime (GetCOREInterface);
// the stand-in host sets its main window and folders before an export. Texts
// come in both widths; the unsuffixed forms take the build's own.

#include "sdk/max/maxtypes.h"

// Folder ids.
constexpr int APP_PLUGCFG_DIR = 9;  // plug-in configuration folder, no trailing separator

// Passed through from the host to the exporter unchanged; nothing reads it.
class ExpInterface {};

class MAX_STANDIN_API Interface {
 public:
  HWND GetMAXHWnd() const;

  // Title null: a bar without title. `cancel_query` is the host's question
  // whether the user cancelled; it is not called here.
  BOOL ProgressStartW(const char16_t* title, BOOL show, LPTHREAD_START_ROUTINE cancel_query, LPVOID argument);
  BOOL ProgressStartA(const char* title, BOOL show, LPTHREAD_START_ROUTINE cancel_query, LPVOID argument);
  void ProgressUpdateW(int percent, BOOL show_percent, const char16_t* title);
  void ProgressUpdateA(int percent, BOOL show_percent, const char* title);
  void ProgressEnd();

  // Folder `which` (APP_PLUGCFG_DIR); the empty text for any other id.
  const char16_t* GetDirW(int which) const;
  const char* GetDirA(int which) const;

  BOOL ProgressStart(const MCHAR* title, BOOL show, LPTHREAD_START_ROUTINE cancel_query, LPVOID argument) {
#if ORVEX_MAX_TEXT8
    return ProgressStartA(title, show, cancel_query, argument);
#else
    return ProgressStartW(title, show, cancel_query, argument);
#endif
  }
  void ProgressUpdate(int percent, BOOL show_percent = TRUE, const MCHAR* title = nullptr) {
#if ORVEX_MAX_TEXT8
    ProgressUpdateA(percent, show_percent, title);
#else
    ProgressUpdateW(percent, show_percent, title);
#endif
  }
  const MCHAR* GetDir(int which) const {
#if ORVEX_MAX_TEXT8
    return GetDirA(which);
#else
    return GetDirW(which);
#endif
  }
};

extern "C" MAX_STANDIN_API Interface* GetCOREInterface();

namespace maxstandin {

// Set by the stand-in host before it calls a plug-in.
MAX_STANDIN_API void SetMainWindow(HWND window);
MAX_STANDIN_API void SetConfigFolder(const char16_t* folder);

}  // namespace maxstandin
