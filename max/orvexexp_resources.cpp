// The library's resources: string table, the About (102), options (103) and
// summary (104) dialogs and the options dialog's picture.
#include "max/orvexexp_texts.h"
#include "sdk/win/winres.h"

// Two levels so that a macro argument such as ORVEX_TEXT_NOTICE expands to its string literal
// before u is pasted on, giving a char16_t literal that joins the u"..." pieces around it.
#define ORVEX_W(text) ORVEX_W_(text)
#define ORVEX_W_(text) u##text

namespace {

using k = win_control_kind;

// Ids paired with their texts; the description shares ORVEX_TEXT_DESCRIPTION with GetDescription.
constexpr win_string_resource kStrings[] = {
    {IDS_CLASS_NAME, u"orvexexp"},
    {IDS_CATEGORY, u"Standard"},
    {IDS_EXPORTING_FILE, u"Exporting file..."},
    {IDS_LIB_DESCRIPTION, ORVEX_W(ORVEX_TEXT_DESCRIPTION)},
};

constexpr win_control_template kAboutControls[] = {
    {WIN_NO_ID, k::group_box, nullptr, {7, 7, 158, 44}, 0, 0},
    {WIN_NO_ID, k::static_text,
     u"ORVEX QGD/QSD Geometry Exporter\n" ORVEX_W(ORVEX_TEXT_AUTHOR) u"\n" ORVEX_W(ORVEX_TEXT_NOTICE),
     {10, 13, 151, 36}, WIN_CONTROL_RIGHT_ALIGNED, 0},
    {IDOK, k::default_push_button, u"OK", {60, 55, 50, 14}, 0, 0},
};

// The radios form one group starting at IDC_AIRCRAFT_MODEL, and the scale edit takes digits only.
// The two check boxes start disabled and are hidden again when the dialog opens.
constexpr win_control_template kOptionsControls[] = {
    {IDOK, k::default_push_button, u"&Export", {192, 159, 50, 14}, 0, 0},
    {IDCANCEL, k::push_button, u"&Cancel", {254, 159, 50, 14}, 0, 0},
    {WIN_NO_ID, k::group_box, u"Output Options", {4, 8, 138, 165}, 0, 0},
    {WIN_NO_ID, k::static_text, u"ORVEX QGD/QSD Export Plugin\n\n" ORVEX_W(ORVEX_TEXT_NOTICE), {184, 55, 112, 26}, 0,
     0},
    {WIN_NO_ID, k::bitmap, nullptr, {184, 12, 120, 31}, 0, IDB_LOGO},
    {IDC_OPTIONS_VERSION, k::static_text, u"Version: xx.xx.xx.xx", {184, 91, 111, 8}, 0, 0},
    {IDC_OPTIONS_DATE, k::static_text, u"Date: xxxx/xx/xx", {184, 103, 111, 8}, 0, 0},
    {IDC_AIRCRAFT_MODEL, k::auto_radio_button, u"&Aircraft model", {15, 26, 59, 10}, WIN_CONTROL_GROUP_START, 0},
    {IDC_OBJECT, k::auto_radio_button, u"&Object", {15, 40, 37, 10}, 0, 0},
    {IDC_SCENERY_PLACE, k::auto_radio_button, u"&Scenery place", {15, 54, 61, 10}, 0, 0},
    {WIN_NO_ID, k::static_text, u"Scale", {11, 105, 19, 8}, 0, 0},
    {IDC_SCALE, k::edit, nullptr, {38, 102, 45, 12}, WIN_CONTROL_NUMBER_ONLY | WIN_CONTROL_AUTO_HSCROLL, 0},
    {IDC_CHECK_OPEN_EDGES, k::auto_check_box, u"Check for open edges", {12, 136, 86, 10}, WIN_CONTROL_DISABLED, 0},
    {IDC_CHECK_DEGENERATE_FACES, k::auto_check_box, u"Check for degenerate faces", {12, 154, 104, 10},
     WIN_CONTROL_DISABLED, 0},
};

// The list box sets tab stops, and the summary dialog uses the fixed-pitch Courier New font.
constexpr win_control_template kSummaryControls[] = {
    {IDC_SUMMARY_LIST, k::list_box, nullptr, {0, 0, 434, 223}, WIN_CONTROL_TAB_STOPS, 0},
    {IDOK, k::default_push_button, u"Close", {199, 226, 35, 14}, 0, 0},
};

// Each dialog's control count comes from sizeof, so adding a control to its array needs no count
// edit.
constexpr win_dialog_template kDialogs[] = {
    {IDD_ABOUT, u"About ORVEX OBJ Export", u"MS Sans Serif", 8, 172, 76, kAboutControls,
     sizeof(kAboutControls) / sizeof(kAboutControls[0])},
    // The caption is set when the dialog opens.
    {IDD_OPTIONS, u"Export Options", u"MS Sans Serif", 8, 310, 178, kOptionsControls,
     sizeof(kOptionsControls) / sizeof(kOptionsControls[0])},
    {IDD_SUMMARY, u"ORVEX QGD Export Summary", u"Courier New", 8, 435, 243, kSummaryControls,
     sizeof(kSummaryControls) / sizeof(kSummaryControls[0])},
};

// IDB_LOGO is 120 by 31, the same extent as the options dialog's bitmap control.
constexpr win_bitmap_resource kBitmaps[] = {
    {IDB_LOGO, 120, 31},
};

}  // namespace

WIN_DECLARE_RESOURCES();

// The table lists strings, dialogs and bitmaps, each with its entry count, behind a format
// version.
const win_resource_table orvex_standin_resources = {
    WIN_RESOURCE_TABLE_VERSION,
    kStrings,
    sizeof(kStrings) / sizeof(kStrings[0]),
    kDialogs,
    sizeof(kDialogs) / sizeof(kDialogs[0]),
    kBitmaps,
    sizeof(kBitmaps) / sizeof(kBitmaps[0]),
};
