// The stub's resources: its string table and About dialog.
#include "max_stub/orvexexp_stub.h"
#include "sdk/win/winres.h"

namespace {

using k = win_control_kind;

// The string table by id. The description reuses the header's text macro, so LibDescription and
// the About box show the same words.
constexpr win_string_resource kStrings[] = {
    {IDS_STUB_CLASS_NAME, u"orvexexp"},
    {IDS_STUB_CATEGORY, u"Standard"},
    {IDS_STUB_DESCRIPTION, STUB_W(STUB_TEXT_DESCRIPTION)},
};

// About box controls in dialog units (x, y, width, height). One static text joins the description,
// author and notice lines with newlines, and the OK button carries IDOK.
constexpr win_control_template kAboutControls[] = {
    {WIN_NO_ID, k::group_box, nullptr, {7, 7, 158, 44}, 0, 0},
    {WIN_NO_ID, k::static_text,
     STUB_W(STUB_TEXT_DESCRIPTION) u"\n" STUB_W(STUB_TEXT_AUTHOR) u"\n" STUB_W(STUB_TEXT_NOTICE), {10, 13, 151, 36},
     WIN_CONTROL_RIGHT_ALIGNED, 0},
    {IDOK, k::default_push_button, u"OK", {60, 55, 50, 14}, 0, 0},
};

constexpr win_dialog_template kDialogs[] = {
    {IDD_STUB_ABOUT, u"About ORVEX QGD/QSD Exporter", u"MS Sans Serif", 8, 172, 76, kAboutControls,
     sizeof(kAboutControls) / sizeof(kAboutControls[0])},
};

}  // namespace

WIN_DECLARE_RESOURCES();

const win_resource_table orvex_standin_resources = {
    WIN_RESOURCE_TABLE_VERSION, kStrings, sizeof(kStrings) / sizeof(kStrings[0]), kDialogs,
    sizeof(kDialogs) / sizeof(kDialogs[0]), nullptr, 0,
};
