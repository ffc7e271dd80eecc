// The host's message dialog, shown as the host shows it: a platform message box
// without owner window under the host's caption, the type giving icon and buttons;
// and the plug-in's own error box.
#include <string>

#include "sdk/c4d/c4d_framework.h"
#include "sdk/win/windialog.h"

void c4d_framework::MessageDialog(const char* text8, int32_t type) {
  std::u16string text;
  for (const char* p = text8 != nullptr ? text8 : ""; *p != '\0'; ++p) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  }
  MessageBoxW(nullptr, text.c_str(), kDialogCaption, static_cast<UINT>(type));
}

void c4d_framework::ErrorBox(const char16_t* text, const char16_t* caption) {
  MessageBoxW(nullptr, text, caption, MB_OK | MB_ICONERROR);
}
