// Dialog scripts come from a command line, and the platform layer converts
// every path and text between UTF-8 and 16-bit text: any bytes must parse or be
// refused cleanly, and a converted text must convert back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/win/winscript.h"
#include "sdk/win/wintext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  winstandin::dialog_script script;
  std::string error;
  if (!winstandin::ParseDialogScript(text, &script, &error) && error.empty()) __builtin_trap();
  winstandin::QueueDialogScriptText(text, &error);
  winstandin::ClearDialogScripts();

  std::u16string wide = winstandin::Utf8ToUtf16(text);
  if (winstandin::Utf8ToUtf16(winstandin::Utf16ToUtf8(wide)) != wide) __builtin_trap();
  std::u16string units(reinterpret_cast<const char16_t*>(data), size / 2);
  std::u16string again = winstandin::Utf8ToUtf16(winstandin::Utf16ToUtf8(units));
  if (again.size() != units.size()) __builtin_trap();  // one unit for each unit, unpaired surrogates included
  return 0;
}
