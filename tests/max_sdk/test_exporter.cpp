// A stand-in exporter library for the stub and platform-layer tests, built in
// several variants (TEST_EXPORTER_VARIANT): a working one whose export answers
// the digit its file name starts with and reports the five arguments it got in
// a message box, and broken ones (no LibClassDesc, a null descriptor, no
// exporter). It also carries a test dialog and string table.
#include <cstdio>
#include <new>
#include <string>
#include <type_traits>

#include "sdk/max/maxstandin.h"
#include "sdk/win/winstandin.h"
#include "tests/max_sdk/test_exporter_ids.h"

// Unmangled, default-visibility exports, so the loader and the tests find these entries by their
// plain names.
#define TEST_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// Set only by the module entry on process attach, and read back through the two
// test_exporter_attach entries.
HINSTANCE attach_handle = nullptr;
int attach_calls = 0;

// Widens byte by byte through unsigned char, so bytes above 127 become code points of the same
// value rather than sign-extended ones.
std::u16string Wide(const char* ascii) {
  std::u16string out;
  for (; *ascii != 0; ++ascii) out += static_cast<char16_t>(static_cast<unsigned char>(*ascii));
  return out;
}

// Every text answer is null and the About box does nothing; only ExportFile does any work.
class test_exporter : public SceneExport {
 public:
  int GetExtensionCount() override { return 1; }
  const MCHAR* GetExtension(int) override { return nullptr; }
  const MCHAR* GetDescription() override { return nullptr; }
  const MCHAR* GetDescription(short_form_t) override { return nullptr; }
  const MCHAR* GetAuthorText() override { return nullptr; }
  const MCHAR* GetNoticeText() override { return nullptr; }
  const MCHAR* GetExtraText() override { return nullptr; }
  const MCHAR* GetExtraText(second_slot_t) override { return nullptr; }
  unsigned int GetVersionNumber() override { return 1; }
  void ShowAboutBox(HWND) override {}
  int ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host, BOOL suppress_prompts,
                 DWORD options) override {
    // 128 bytes hold the formatted pointer text; snprintf cuts anything longer.
    char pointers[128];
    std::snprintf(pointers, sizeof pointers, " export=%p host=%p suppress=%d options=%u",
                  static_cast<void*>(export_interface), static_cast<void*>(host), suppress_prompts,
                  static_cast<unsigned>(options));
    std::u16string text = u"name=";
    // A null name leaves just name=. Each MCHAR is widened through its unsigned type, so 8-bit
    // builds do not sign-extend high bytes.
    for (const MCHAR* p = name; p != nullptr && *p != 0; ++p) {
      text += static_cast<char16_t>(static_cast<std::make_unsigned_t<MCHAR>>(*p));
    }
    text += Wide(pointers);
    // The message box has no owner; the caller reads the reported arguments from the journal.
    MessageBoxW(nullptr, text.c_str(), u"test exporter", MB_OK);
    // A name starting with "3" returns 3. A null or empty name, or one not starting with a digit,
    // returns -5.
    return name != nullptr && name[0] >= '0' && name[0] <= '9' ? name[0] - '0' : -5;
  }
  BOOL SupportsExportOption(int, DWORD) override { return FALSE; }
};

class test_class_desc : public ClassDesc2 {
 public:
  int IsVisible() override { return 1; }
  // The no-exporter variant answers null. The others answer nothrow new, which also gives null if
  // allocation fails.
  void* CreateExporter(BOOL) override {
#if TEST_EXPORTER_VARIANT == TEST_EXPORTER_NO_EXPORTER
    return nullptr;
#else
    return new (std::nothrow) test_exporter();
#endif
  }
  const MCHAR* GetClassTitle() override { return nullptr; }
  SClass_ID GetKindCode() override { return SCENE_EXPORT_CLASS_ID; }
  Class_ID GetClassId() override { return Class_ID(1, 2); }
  const MCHAR* GetCategoryTitle() override { return nullptr; }
};

// The single descriptor LibClassDesc hands out at index 0.
test_class_desc class_desc;

using k = win_control_kind;

// Found by id through LoadString. The wide entry holds a character outside Latin-1, which 8-bit
// loads must replace.
constexpr win_string_resource kStrings[] = {
    {TEST_STRING_PLAIN, u"Exporting file..."},
    {TEST_STRING_WIDE, u"caf\u00e9 \u4e16"},
};

// WIN_CONTROL_GROUP_START opens two radio groups, A to C and D alone, so a click on B or C clears
// only A to C. There are eleven controls, the count the journal test expects.
constexpr win_control_template kControls[] = {
    {IDOK, k::default_push_button, u"OK", {0, 0, 10, 10}, 0, 0},
    {IDCANCEL, k::push_button, u"Cancel", {0, 0, 10, 10}, 0, 0},
    {TEST_RADIO_A, k::auto_radio_button, u"A", {0, 0, 10, 10}, WIN_CONTROL_GROUP_START, 0},
    {TEST_RADIO_B, k::auto_radio_button, u"B", {0, 0, 10, 10}, 0, 0},
    {TEST_RADIO_C, k::auto_radio_button, u"C", {0, 0, 10, 10}, 0, 0},
    {TEST_RADIO_OTHER_GROUP, k::auto_radio_button, u"D", {0, 0, 10, 10}, WIN_CONTROL_GROUP_START, 0},
    {TEST_CHECK, k::auto_check_box, u"check", {0, 0, 10, 10}, 0, 0},
    {TEST_CHECK_DISABLED, k::auto_check_box, u"off", {0, 0, 10, 10}, WIN_CONTROL_DISABLED, 0},
    {TEST_EDIT, k::edit, nullptr, {0, 0, 10, 10}, WIN_CONTROL_NUMBER_ONLY, 0},
    {TEST_LIST, k::list_box, nullptr, {0, 0, 10, 10}, WIN_CONTROL_TAB_STOPS, 0},
    {WIN_NO_ID, k::static_text, u"label", {0, 0, 10, 10}, 0, 0},
};

// The one dialog, TEST_DIALOG; its control count comes from the array size.
constexpr win_dialog_template kDialogs[] = {
    {TEST_DIALOG, u"Test dialog", u"MS Sans Serif", 8, 100, 100, kControls, sizeof(kControls) / sizeof(kControls[0])},
};

}  // namespace

WIN_DECLARE_RESOURCES();
// The resource table published under this symbol name: the strings and the dialogs, with the last
// section empty.
const win_resource_table orvex_standin_resources = {
    WIN_RESOURCE_TABLE_VERSION, kStrings, sizeof(kStrings) / sizeof(kStrings[0]), kDialogs,
    sizeof(kDialogs) / sizeof(kDialogs[0]), nullptr, 0,
};

#if TEST_EXPORTER_VARIANT != TEST_EXPORTER_NO_CLASS_DESC
// Absent in the no-class-desc variant. The null-desc variant answers null for every index; the
// others answer only index 0.
TEST_ENTRY ClassDesc* LibClassDesc(int index) {
#if TEST_EXPORTER_VARIANT == TEST_EXPORTER_NULL_DESC
  return nullptr;
#else
  return index == 0 ? &class_desc : nullptr;
#endif
}
#endif

// Keeps the handle and counts each process attach; other reasons change nothing, and every call
// returns TRUE.
TEST_ENTRY BOOL orvex_standin_dllmain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    attach_handle = module;
    ++attach_calls;
  }
  return TRUE;
}

// What the module's entry was given.
TEST_ENTRY HINSTANCE test_exporter_attach_handle() { return attach_handle; }
// Two loads of the same module must still leave this at 1.
TEST_ENTRY int test_exporter_attach_calls() { return attach_calls; }
