#pragma once
// The scene exporter the host (through the export stub) creates for one export:
// its counters, the scene's animation range, the bones and tracks the walk
// collects, the options, and the operations that answer the host's questions.

#include <cstdint>

#include "core/tmslist.h"
#include "max/orvexexp_config.h"
#include "models/tmxgl_animation.h"
#include "sdk/max/maxstandin.h"

// One bone met in the scene walk: the animation file's bone record plus the
// bone's host node id, by which children find their parent.
struct orvexexp_bone {
  uint32_t id = 0;  // index in the exporter's bone list
  uint32_t host_node_id = 0;
  tmxgl_animation_frame base_position{};
  tmslist<tmxgl_animation_frame> frame_data_list;
};

class orvexexp : public SceneExport {
 public:
  // The defaults of a new exporter.
  orvexexp();
  // Shuts the core modules down (also when they were never started) and frees
  // the bone and track lists.
  ~orvexexp() override;

  int GetExtensionCount() override;
  const MCHAR* GetExtension(int index) override;
  const MCHAR* GetDescription() override;
  const MCHAR* GetDescription(short_form_t) override;
  const MCHAR* GetAuthorText() override;
  const MCHAR* GetNoticeText() override;
  const MCHAR* GetExtraText() override;
  const MCHAR* GetExtraText(second_slot_t) override;
  unsigned int GetVersionNumber() override;
  void ShowAboutBox(HWND owner) override;
  int ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host, BOOL suppress_prompts,
                 DWORD options) override;
  BOOL SupportsExportOption(int extension, DWORD option) override;

  static INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

  // Counts of the current export; never reset, since every export uses a new object.
  uint64_t objects = 0;
  uint64_t patches = 0;
  uint64_t vertices = 0;
  uint64_t polygons = 0;
  uint64_t warnings = 0;
  int32_t start_tick = 0;
  int32_t end_tick = 0;
  double duration = 0;  // seconds
  tmslist<orvexexp_bone> bone_list;
  tmslist<tmxgl_animation_sequence> track_list;
  int32_t working_export_type = 0;  // the export type the current export uses
  orvexexp_config_stuff options;
  Interface* host_interface = nullptr;  // borrowed for the length of one export
};

// The summary lines of the current export: host strings on the host heap,
// appended in order and shown at the end of the export.
class orvexexp_summary_table : public Tab<MSTR*> {
 public:
  // Lines still held at library unload are freed with the table.
  ~orvexexp_summary_table();
  // Deletes every line and empties the table.
  void DeleteAll();
};

extern orvexexp_summary_table orvexexp_summary_list;
