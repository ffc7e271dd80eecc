// The platform layer: module loading and unloading, string resources, the
// headless dialog engine with its scripts, message boxes, the progress bar and
// the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/max_sdk/max_sdk_test_support.h"
#include "tests/max_sdk/test_exporter_ids.h"

using namespace max_sdk_test;

namespace {

// An absolute, lexically normal path, so it compares equal to the path the loader journals and the
// one GetModuleFileNameW returns.
std::string ExporterPath() {
  return std::filesystem::absolute(TestExporter("ok", kLatestYear)).lexically_normal().string();
}

TEST(module_loader, loads_runs_the_entry_with_its_handle_and_leaves_the_process_on_the_last_free) {
  std::string path = ExporterPath();
  HMODULE first = Load(path);
  ASSERT_NE(first, nullptr);
  HMODULE second = Load(path);
  EXPECT_EQ(first, second);  // one module, two references

  auto attach_handle = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(first, "test_exporter_attach_handle"));
  auto attach_calls = reinterpret_cast<int (*)()>(GetProcAddress(first, "test_exporter_attach_calls"));
  ASSERT_NE(attach_handle, nullptr);
  EXPECT_EQ(attach_handle(), first);
  // The entry ran once for both loads, and it got the same handle that Load returned.
  EXPECT_EQ(attach_calls(), 1);
  EXPECT_EQ(GetProcAddress(first, "no_such_symbol"), nullptr);

  EXPECT_TRUE(FreeLibrary(first));
  // One reference remains, so the module stays in the process and no unload is journaled yet.
  EXPECT_TRUE(winstandin::IsModuleInProcess(path.c_str()));
  EXPECT_EQ(LastUnload(path), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_FALSE(winstandin::IsModuleInProcess(path.c_str()));
  const winstandin::module_record* unload = LastUnload(path);
  ASSERT_NE(unload, nullptr);
  EXPECT_TRUE(unload->left_process);

  // The handle is stale now: refused, not used.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetProcAddress(first, "LibClassDesc"), nullptr);
  ASSERT_EQ(winstandin::Journal().violations.size(), 1u);
}

// A missing file and a null path both fail, and both are journaled. Only the first is checked for
// its path and a non-empty loader reason.
TEST(module_loader, a_missing_file_fails_with_the_loaders_reason) {
  EXPECT_EQ(LoadLibraryW(u"/nonexistent/folder/x.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  const auto& modules = winstandin::Journal().modules;
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].kind, winstandin::module_event_kind::load_failed);
  EXPECT_EQ(modules[0].path, "/nonexistent/folder/x.dll");
  EXPECT_FALSE(modules[0].reason.empty());
}

TEST(module_loader, backslashes_are_separators_and_the_module_path_is_cut_to_its_buffer) {
  std::string path = ExporterPath();
  std::u16string windows_form = U16(path);
  // Every slash becomes a backslash; the module must still be found and report the forward-slash
  // path.
  for (char16_t& c : windows_form) {
    if (c == u'/') c = u'\\';
  }
  HMODULE module = LoadLibraryW(windows_form.c_str());
  ASSERT_NE(module, nullptr);

  char16_t buffer[4096];
  // n excludes the terminator, which must still be written at buffer[n].
  DWORD n = GetModuleFileNameW(module, buffer, 4096);
  EXPECT_EQ(U8(std::u16string(buffer, n)), path);
  EXPECT_EQ(buffer[n], 0);

  char16_t small[6];
  // Six slots hold five characters and the terminator. The answer is the full buffer size, 6, and
  // the text is the path's first five characters.
  EXPECT_EQ(GetModuleFileNameW(module, small, 6), 6u);  // cut: the whole buffer
  EXPECT_EQ(std::u16string(small), U16(path.substr(0, 5)));
  FreeLibrary(module);
}

TEST(string_resources, are_cut_to_the_buffer_and_missing_ones_answer_zero) {
  HMODULE module = Load(ExporterPath());
  ASSERT_NE(module, nullptr);
  char16_t wide[64];
  // Answers the length without the terminator: 17 for "Exporting file...".
  EXPECT_EQ(LoadStringW(module, TEST_STRING_PLAIN, wide, 64), 17);
  EXPECT_EQ(std::u16string(wide), u"Exporting file...");
  // A 5-slot buffer holds four characters plus the terminator, and 4 is answered.
  EXPECT_EQ(LoadStringW(module, TEST_STRING_PLAIN, wide, 5), 4);
  EXPECT_EQ(std::u16string(wide), u"Expo");
  // A missing id answers 0 and leaves the buffer empty.
  EXPECT_EQ(LoadStringW(module, 999, wide, 64), 0);
  EXPECT_EQ(wide[0], 0);
  // A null module and a zero-size buffer each answer 0.
  EXPECT_EQ(LoadStringW(nullptr, TEST_STRING_PLAIN, wide, 64), 0);
  EXPECT_EQ(LoadStringW(module, TEST_STRING_PLAIN, wide, 0), 0);

  char narrow[64];
  // The wide entry has six characters; é fits in one Latin-1 byte, while the last character does
  // not.
  EXPECT_EQ(LoadStringA(module, TEST_STRING_WIDE, narrow, 64), 6);
  EXPECT_EQ(std::string(narrow), "caf\xe9 ?");  // ISO 8859-1, "?" for what it cannot hold
  FreeLibrary(module);
}

// The test dialog's procedure: keeps what it was sent, ends on OK with 100 plus
// the checked radio button's id, and on Cancel with 2.
struct dialog_trace {
  std::vector<std::pair<int, int>> commands;  // (id, notification)
  bool answer_close = false;                  // what WM_CLOSE answers
  // Counts WM_CLOSE messages received.
  int closes = 0;
};

// A single trace shared by the procedure and the tests; each case resets it before showing the
// dialog.
dialog_trace trace;

INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Stores the DialogBoxParamW parameter, which the OK branch checks is 77.
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
      // Replaces the template caption, so the journal shows Initialised.
      SetWindowTextW(dialog, u"Initialised");
      // A starts checked, so a dialog ended on OK with no clicks answers 100 + TEST_RADIO_A = 110.
      CheckRadioButton(dialog, TEST_RADIO_A, TEST_RADIO_C, TEST_RADIO_A);
      // D is in its own group, so checking it leaves A checked.
      CheckDlgButton(dialog, TEST_RADIO_OTHER_GROUP, BST_CHECKED);
      SetDlgItemTextW(dialog, TEST_EDIT, u"100");
      SendDlgItemMessageW(dialog, TEST_LIST, LB_RESETCONTENT, 0, 0);
      const int stops[] = {40, 56};
      SendDlgItemMessageW(dialog, TEST_LIST, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
      SendDlgItemMessageW(dialog, TEST_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a\tb"));
      // A narrow item in Latin-1; the journal holds it as wide text.
      SendDlgItemMessageA(dialog, TEST_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\xe9"));
      // Hidden here and disabled by its template, so the journal shows both states.
      ShowWindow(GetDlgItem(dialog, TEST_CHECK_DISABLED), SW_HIDE);
      // Centres the dialog on its parent, which the journal records as centred_on.
      win_CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    }
    case WM_COMMAND: {
      // Every command is kept as (id, notification), whatever its id.
      trace.commands.emplace_back(LOWORD(wparam), HIWORD(wparam));
      if (LOWORD(wparam) == IDOK) {
        EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_USERDATA), 77);
        int checked = 0;
        // The last checked button among A to C is taken; within one group only one is checked.
        for (int id : {TEST_RADIO_A, TEST_RADIO_B, TEST_RADIO_C}) {
          if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) checked = id;
        }
        // With B checked this ends with 100 + 11 = 111.
        EndDialog(dialog, 100 + checked);
      } else if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, 2);
      }
      return TRUE;
    }
    case WM_CLOSE:
      ++trace.closes;
      // FALSE lets the engine turn the close into Cancel; TRUE keeps the dialog open.
      return trace.answer_close ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

struct dialog_case {
  const char* script;  // null: none queued
  bool answer_close;
  // What DialogBoxParamW must answer: -1 when the dialog is stuck.
  INT_PTR result;
  // The WM_COMMAND pairs the procedure must see, in order.
  std::vector<std::pair<int, int>> commands;
  bool stuck;
};

TEST(dialog_engine, plays_scripts_and_ends_with_the_procedures_value) {
  // click:1 presses IDOK by its id, and enter presses the default button. Escape and an unanswered
  // close both reach the procedure as IDCANCEL.
  const dialog_case cases[] = {
      // No script: the default button, once.
      {nullptr, false, 100 + TEST_RADIO_A, {{IDOK, BN_CLICKED}}, false},
      {"enter", false, 100 + TEST_RADIO_A, {{IDOK, BN_CLICKED}}, false},
      // A radio button clears the others of its group only.
      {"click:11,click:12,enter", false, 100 + TEST_RADIO_C,
       {{TEST_RADIO_B, BN_CLICKED}, {TEST_RADIO_C, BN_CLICKED}, {IDOK, BN_CLICKED}}, false},
      {"text:30:2500,click:1", false, 100 + TEST_RADIO_A, {{TEST_EDIT, EN_CHANGE}, {IDOK, BN_CLICKED}}, false},
      {"escape", false, 2, {{IDCANCEL, BN_CLICKED}}, false},
      // An unanswered close request becomes Cancel; an answered one does not.
      {"close", false, 2, {{IDCANCEL, BN_CLICKED}}, false},
      {"close", true, -1, {}, true},
      // Open after its script: stuck, -1; the default button is not pressed for it.
      {"click:20", false, -1, {{TEST_CHECK, BN_CLICKED}}, true},
      // Nothing after the end is played.
      {"escape,click:11", false, 2, {{IDCANCEL, BN_CLICKED}}, false},
  };
  // The same owner and module serve every case; the journal and the trace are reset per case.
  HWND owner = winstandin::CreateHostWindow(u"3ds Max");
  HMODULE module = Load(ExporterPath());
  ASSERT_NE(module, nullptr);
  for (const dialog_case& c : cases) {
    SCOPED_TRACE(c.script != nullptr ? c.script : "(none)");
    winstandin::ClearJournal();
    trace = dialog_trace();
    trace.answer_close = c.answer_close;
    if (c.script != nullptr) {
      std::string error;
      // Script text is a template id, an equals sign, then the actions; 200 is TEST_DIALOG.
      ASSERT_TRUE(winstandin::QueueDialogScriptText("200=" + std::string(c.script), &error)) << error;
    }
    // 77 is the parameter the procedure checks when OK is pressed.
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(TEST_DIALOG), owner, TestDialogProc, 77), c.result);
    EXPECT_EQ(trace.commands, c.commands);
    const auto& dialogs = winstandin::Journal().dialogs;
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].stuck, c.stuck);
    EXPECT_EQ(dialogs[0].scripted, c.script != nullptr);
    EXPECT_EQ(dialogs[0].result, c.result);
    // A stuck dialog is the only violation any case may produce.
    EXPECT_EQ(winstandin::Journal().violations.size(), c.stuck ? 1u : 0u) << Violations();
  }
  FreeLibrary(module);
}

TEST(dialog_engine, journals_the_dialog_with_its_control_states_at_the_end) {
  HWND owner = winstandin::CreateHostWindow(u"3ds Max");
  HMODULE module = Load(ExporterPath());
  ASSERT_NE(module, nullptr);
  // The actions of click:20,click:11,text:30:7,enter, given as a list rather than as script text.
  winstandin::QueueDialogScript(TEST_DIALOG, {{winstandin::dialog_action_kind::click, TEST_CHECK, {}},
                                              {winstandin::dialog_action_kind::click, TEST_RADIO_B, {}},
                                              {winstandin::dialog_action_kind::set_text, TEST_EDIT, u"7"},
                                              {winstandin::dialog_action_kind::enter, 0, {}}});
  trace = dialog_trace();
  // B was clicked, so the dialog answers 111.
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(TEST_DIALOG), owner, TestDialogProc, 77), 100 + TEST_RADIO_B);

  ASSERT_EQ(winstandin::Journal().dialogs.size(), 1u);
  const winstandin::dialog_record& d = winstandin::Journal().dialogs[0];
  EXPECT_EQ(d.module, ExporterPath());
  EXPECT_EQ(d.template_id, TEST_DIALOG);
  EXPECT_TRUE(d.has_owner);
  EXPECT_EQ(d.owner, u"3ds Max");
  // The journal holds the caption set in WM_INITDIALOG, not the template's caption.
  EXPECT_EQ(d.caption, u"Initialised");
  EXPECT_TRUE(d.centred);
  EXPECT_EQ(d.centred_on, u"3ds Max");
  ASSERT_EQ(d.controls.size(), 11u);
  // The click on B cleared A, in its own group, but not D in the other group.
  EXPECT_FALSE(d.Control(TEST_RADIO_A)->checked);
  EXPECT_TRUE(d.Control(TEST_RADIO_B)->checked);
  EXPECT_TRUE(d.Control(TEST_RADIO_OTHER_GROUP)->checked);
  EXPECT_TRUE(d.Control(TEST_CHECK)->checked);
  EXPECT_FALSE(d.Control(TEST_CHECK_DISABLED)->visible);
  EXPECT_FALSE(d.Control(TEST_CHECK_DISABLED)->enabled);
  EXPECT_EQ(d.Control(TEST_EDIT)->text, u"7");
  // The Latin-1 item comes back as é.
  EXPECT_EQ(d.Control(TEST_LIST)->items, (std::vector<std::u16string>{u"a\tb", u"\u00e9"}));
  EXPECT_EQ(d.Control(TEST_LIST)->tab_stops, (std::vector<int>{40, 56}));
  EXPECT_TRUE(winstandin::Journal().violations.empty()) << Violations();
  FreeLibrary(module);
}

TEST(dialog_engine, refuses_what_a_user_could_not_do_and_a_missing_template) {
  HMODULE module = Load(ExporterPath());
  ASSERT_NE(module, nullptr);
  trace = dialog_trace();
  // A disabled check box, an unknown control, text into a button: recorded, not played.
  std::string error;
  ASSERT_TRUE(winstandin::QueueDialogScriptText("200=click:21,click:99,text:20:x,enter", &error)) << error;
  // With the three refused actions skipped, enter presses OK on the initial state and the dialog
  // answers 110. No owner is given here.
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(TEST_DIALOG), nullptr, TestDialogProc, 77), 100 + TEST_RADIO_A);
  EXPECT_EQ(trace.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
  EXPECT_EQ(winstandin::Journal().violations.size(), 3u) << Violations();
  EXPECT_FALSE(winstandin::Journal().dialogs[0].has_owner);

  // An unknown template id and a null module each answer -1 and are journaled with
  // missing_template.
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(999), nullptr, TestDialogProc, 0), -1);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(TEST_DIALOG), nullptr, TestDialogProc, 0), -1);
  // Three dialogs: the one played above and the two that failed.
  ASSERT_EQ(winstandin::Journal().dialogs.size(), 3u);
  EXPECT_TRUE(winstandin::Journal().dialogs[1].missing_template);
  EXPECT_TRUE(winstandin::Journal().dialogs[2].missing_template);
  FreeLibrary(module);
}

TEST(dialog_engine, calls_on_windows_that_do_not_exist_are_recorded_not_followed) {
  HWND host = winstandin::CreateHostWindow(u"host");
  char16_t text[8] = u"x";
  EXPECT_EQ(GetDlgItem(host, 1), nullptr);  // a host window is not a dialog
  EXPECT_FALSE(EndDialog(nullptr, 1));
  // The handle is no window at all, yet the text buffer is still cleared to empty.
  EXPECT_EQ(GetDlgItemTextW(reinterpret_cast<HWND>(&text), 1, text, 8), 0u);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(SendDlgItemMessageW(nullptr, 1, LB_ADDSTRING, 0, 0), 0);
  // One violation for each of the four calls above.
  EXPECT_EQ(winstandin::Journal().violations.size(), 4u) << Violations();
}

TEST(dialog_scripts, parse_and_reject) {
  winstandin::dialog_script script;
  std::string error;
  // Actions are separated by commas. text takes an id and then everything after the second colon,
  // spaces included: "5 0".
  ASSERT_TRUE(winstandin::ParseDialogScript("click:1032,text:1311:5 0,close,escape,enter", &script, &error));
  ASSERT_EQ(script.size(), 5u);
  EXPECT_EQ(script[0].kind, winstandin::dialog_action_kind::click);
  EXPECT_EQ(script[0].id, 1032);
  EXPECT_EQ(script[1].kind, winstandin::dialog_action_kind::set_text);
  EXPECT_EQ(script[1].id, 1311);
  EXPECT_EQ(script[1].text, u"5 0");
  EXPECT_EQ(script[4].kind, winstandin::dialog_action_kind::enter);
  // The text of a text action may be empty.
  ASSERT_TRUE(winstandin::ParseDialogScript("text:1311:", &script, &error));
  EXPECT_EQ(script[0].text, u"");
  // An empty script parses to no actions.
  ASSERT_TRUE(winstandin::ParseDialogScript("", &script, &error));
  EXPECT_TRUE(script.empty());

  // Each of these fails and leaves an error message: a missing or non-numeric id, a text action
  // without text, an unknown action, an empty action between commas, and a ten-digit id.
  for (const char* bad : {"click", "click:", "click:x", "text:1311", "jump", "close,,enter", "click:1234567890"}) {
    EXPECT_FALSE(winstandin::ParseDialogScript(bad, &script, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  // Queued text needs a numeric template id before the equals sign and a script that parses.
  for (const char* bad : {"click:1", "=click:1", "x=click:1", "103=bad"}) {
    EXPECT_FALSE(winstandin::QueueDialogScriptText(bad, &error)) << bad;
  }
}

TEST(message_boxes_and_progress, are_journaled_in_order_as_json_lines) {
  HWND owner = winstandin::CreateHostWindow(u"3ds Max");
  // The queued answer is used by the next box only. Later boxes answer their default: IDOK for
  // MB_OK and IDYES for MB_YESNO.
  winstandin::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"say \"hi\"\n", u"Caption", MB_OK | MB_ICONERROR), IDCANCEL);
  // The narrow text comes back as wide é, with the owner's title.
  EXPECT_EQ(MessageBoxA(owner, "caf\xe9", "A", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(owner, u"?", u"Q", MB_YESNO), IDYES);
  // A bar started without a title journals its title as null.
  win_ProgressStart(nullptr);
  win_ProgressUpdate(50);
  win_ProgressUpdate(100);
  win_ProgressEnd();
  win_ProgressStart(u"Exporting file...");
  win_ProgressEnd();
  win_ProgressUpdate(1);  // no bar: recorded

  const auto& boxes = winstandin::Journal().message_boxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, u"caf\u00e9");
  EXPECT_EQ(boxes[1].owner, u"3ds Max");
  // One JSON object per line: the message boxes, then the progress bars, then the violation. Text
  // is UTF-8 with quotes and newlines escaped, and a missing owner or title is null. The type and
  // result are plain numbers, such as 16 for MB_ICONERROR and 2 for IDCANCEL.
  EXPECT_EQ(winstandin::JournalAsJsonLines(),
            "{\"event\":\"message_box\",\"owner\":null,\"caption\":\"Caption\",\"text\":\"say \\\"hi\\\"\\n\","
            "\"type\":16,\"result\":2}\n"
            "{\"event\":\"message_box\",\"owner\":\"3ds Max\",\"caption\":\"A\",\"text\":\"caf\xc3\xa9\",\"type\":0,"
            "\"result\":1}\n"
            "{\"event\":\"message_box\",\"owner\":\"3ds Max\",\"caption\":\"Q\",\"text\":\"?\",\"type\":4,"
            "\"result\":6}\n"
            "{\"event\":\"progress\",\"title\":null,\"updates\":[50,100],\"ended\":true}\n"
            "{\"event\":\"progress\",\"title\":\"Exporting file...\",\"updates\":[],\"ended\":true}\n"
            "{\"event\":\"violation\",\"what\":\"progress update without a progress bar\"}\n");
}

TEST(text_conversion, replaces_what_does_not_convert) {
  // The round trip passes a surrogate pair: U+1F600 is two UTF-16 units and four UTF-8 bytes.
  EXPECT_EQ(winstandin::Utf8ToUtf16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
  EXPECT_EQ(winstandin::Utf16ToUtf8(u"a\u00e9\U0001F600"), "a\xc3\xa9\xf0\x9f\x98\x80");
  // Truncated, overlong and stray bytes; an unpaired surrogate.
  EXPECT_EQ(winstandin::Utf8ToUtf16("\xc3"), u"\uFFFD");
  // Each byte of the overlong sequence becomes its own U+FFFD, and the next byte is kept.
  EXPECT_EQ(winstandin::Utf8ToUtf16("\xc0\xaf!"), u"\uFFFD\uFFFD!");
  // An encoded surrogate gives one U+FFFD per byte.
  EXPECT_EQ(winstandin::Utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
  // A lone high surrogate becomes the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(winstandin::Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xef\xbf\xbdx");
  // U+00FF fits in one Latin-1 byte; U+0100 does not and becomes ?.
  EXPECT_EQ(winstandin::Utf16ToLatin1(u"\u00ff\u0100"), "\xff?");
}

}  // namespace
