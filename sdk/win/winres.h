#pragma once
// Resources of a deliverable: its string table, dialog templates and bitmaps.
// Each deliverable exports one table under the name orvex_standin_resources (the
// counterpart of a resource section); the module loader finds it at load, and
// LoadStringW and the dialog functions look texts and templates up by module
// handle, so two loaded modules never see each other's resources.

#include "sdk/win/wintypes.h"

enum class win_control_kind : uint8_t {
  push_button,
  default_push_button,
  group_box,
  static_text,
  bitmap,
  auto_radio_button,
  auto_check_box,
  edit,
  list_box,
};

// Control flags.
constexpr uint32_t WIN_CONTROL_DISABLED = 1u << 0;
constexpr uint32_t WIN_CONTROL_HIDDEN = 1u << 1;
constexpr uint32_t WIN_CONTROL_NUMBER_ONLY = 1u << 2;     // edit accepts digits only
constexpr uint32_t WIN_CONTROL_AUTO_HSCROLL = 1u << 3;    // edit scrolls horizontally
constexpr uint32_t WIN_CONTROL_TAB_STOPS = 1u << 4;       // list box expands tabs
constexpr uint32_t WIN_CONTROL_RIGHT_ALIGNED = 1u << 5;   // static text
constexpr uint32_t WIN_CONTROL_GROUP_START = 1u << 6;     // first radio button of a group

// A control without an id of its own (a label, a frame).
constexpr int WIN_NO_ID = -1;

struct win_rect {
  int16_t x, y, width, height;  // dialog units
};

struct win_control_template {
  int id;
  win_control_kind kind;
  const char16_t* text;  // may hold "\n" between lines; null for none
  win_rect rect;
  uint32_t flags;
  int bitmap_id;  // for bitmap controls
};

struct win_dialog_template {
  int id;
  const char16_t* caption;
  const char16_t* font;
  int font_size;
  int16_t width, height;  // dialog units
  const win_control_template* controls;
  uint32_t control_count;
};

struct win_string_resource {
  UINT id;
  const char16_t* text;
};

// A picture is kept only as its size: nothing here draws.
struct win_bitmap_resource {
  int id;
  int16_t width, height;
};

constexpr uint32_t WIN_RESOURCE_TABLE_VERSION = 1;

struct win_resource_table {
  uint32_t version;  // WIN_RESOURCE_TABLE_VERSION
  const win_string_resource* strings;
  uint32_t string_count;
  const win_dialog_template* dialogs;
  uint32_t dialog_count;
  const win_bitmap_resource* bitmaps;
  uint32_t bitmap_count;
};

// The name a deliverable exports its table under.
#define WIN_RESOURCE_SYMBOL "orvex_standin_resources"

// Declares a deliverable's table (the definition goes in its resource unit).
#define WIN_DECLARE_RESOURCES() \
  extern "C" __attribute__((visibility("default"))) const win_resource_table orvex_standin_resources

// String resource `id` of the module into `buffer`: at most `capacity` - 1 units
// and a terminator. Answers the number of units copied, 0 when the module is
// unknown, the string is missing, or capacity is 0 (as the system does, a zero
// length string counts as missing).
extern "C" WIN_STANDIN_API int LoadStringW(HINSTANCE module, UINT id, char16_t* buffer, int capacity);
// The same as 8-bit text: each unit above 255 becomes "?" (ISO 8859-1).
extern "C" WIN_STANDIN_API int LoadStringA(HINSTANCE module, UINT id, char* buffer, int capacity);

// The resource table of a loaded module, null for an unknown handle or a module
// without one.
extern "C" WIN_STANDIN_API const win_resource_table* win_ModuleResources(HINSTANCE module);
