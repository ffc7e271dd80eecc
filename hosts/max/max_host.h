// The 3ds Max stand-in host: loads a plug-in module (normally the export stub)
// through the platform's module loader and drives it through its real entry
// points, as 3ds Max does: the library exports, the class descriptor, a scene
// exporter made on the host heap, its questions, the About box and one export
// with the installed scene, then the exporter deleted and the module unloaded.
// The program max-standin and the test fixture both run on this.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/max/max_scene.h"

struct max_host_options {
  std::string plugin;           // path of the module to load
  std::string file;             // target file name handed to the export; empty: no export
  bool suppress_prompts = false;
  bool selected_only = false;   // bit 0 of the export options
  std::u16string config_folder; // the host's plug-in configuration folder (id 9)
  std::vector<std::string> dialog_scripts;  // "<dialog id>=<script>"
  bool about = false;           // show the exporter's About box
  bool describe = false;        // collect every answer of the plug-in's surface
};

struct max_host_outcome {
  // What went wrong before or around the export (bad dialog script, module
  // that does not load, no exporter, an export stub that could not load its
  // exporter library); empty when the host could drive it.
  std::string error;
  bool loaded = false;
  bool exported = false;
  int result = 0;               // the export's answer
  std::string description;      // the surface answers, one "name: value" a line
  size_t heap_live_before = 0;  // host-heap blocks live before the module was loaded
  size_t heap_live_after = 0;   // and after it was unloaded
  bool left_process = false;    // the module (and what it loaded) is no longer mapped
  std::vector<std::string> scene_violations;
};

struct max_host {
  // Runs one session with `scene` installed (may be null: no scene). The
  // current folder is the caller's.
  static max_host_outcome Run(const max_host_options& options, max_scene* scene);
  // Whether `text` is a dialog script as --dialog takes it ("<id>=<actions>");
  // false with the reason in `error`.
  static bool CheckDialogScript(const std::string& text, std::string* error);
};
