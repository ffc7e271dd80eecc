// max-standin: the 3ds Max stand-in host program. Loads a model file (any
// format Assimp reads) or a built-in scene, then loads the export stub through
// the platform's module loader and drives one export through its real entry
// points; prints the result and writes the journal.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "hosts/max/max_assimp_loader.h"
#include "hosts/max/max_builtin_scenes.h"
#include "hosts/max/max_host.h"
#include "hosts/common/host_options.h"
#include "hosts/common/host_paths.h"
#include "hosts/common/host_report.h"
#include "sdk/win/winstandin.h"

namespace {

const char usage[] =
    "usage: max-standin [options]\n"
    "  --plugin <module>     the plug-in to load (default: plugins/orvex-3dsmax-2017-to-qgd-x64.dle\n"
    "                        beside this program)\n"
    "  --scene <model>       a model file Assimp reads, or builtin:<name> (" ORVEX_MAX_BUILTIN_NAMES ");\n"
    "                        default: an empty scene\n"
    "  --file <target>       export to this file name (.qgd, .qsd); without it nothing is exported\n"
    "  --suppress            export with prompts suppressed\n"
    "  --selected            export the selected nodes only\n"
    "  --plugcfg <folder>    the plug-in configuration folder (default: the working folder)\n"
    "  --cwd <folder>        the working folder during the session (default: the current one)\n"
    "  --dialog <id>=<script>  what the user does in dialog <id>, e.g. 103=click:1032,text:1311:500,enter\n"
    "                        (actions click:<id>, text:<id>:<text>, close, escape, enter; repeatable)\n"
    "  --about               show the exporter's About box\n"
    "  --describe            print every answer of the plug-in's surface\n"
    "  --report <file>       write the host's report: the journal of dialogs, message boxes, progress\n"
    "                        and modules (JSON lines)\n"
    "exit status: 0 done, 1 the export failed (negative result) or a dialog got stuck,\n"
    "2 bad command line or a model file that cannot be read, 3 the plug-in could not be driven\n";

int Fail(int status, const std::string& message) {
  std::cerr << "max-standin: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  max_host_options options;
  host_common::common_options common;
  std::string scene_name;
  std::string config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) { return host_common::OptionValue(argc, argv, i, into); };
    std::string text;
    bool ok = true;
    switch (host_common::ReadCommonOption(argc, argv, i, common)) {
      case host_common::option_read::help:
        std::cout << usage;
        return host_common::kExitDone;
      case host_common::option_read::missing_value:
        ok = false;
        break;
      case host_common::option_read::taken:
        continue;
      case host_common::option_read::other:
        if (arg == "--scene") {
          ok = value(scene_name);
        } else if (arg == "--file") {
          ok = value(options.file);
        } else if (arg == "--suppress") {
          options.suppress_prompts = true;
        } else if (arg == "--selected") {
          options.selected_only = true;
        } else if (arg == "--plugcfg") {
          ok = value(config);
        } else if (arg == "--dialog") {
          ok = value(text);
          options.dialog_scripts.push_back(text);
        } else if (arg == "--about") {
          options.about = true;
        } else if (arg == "--describe") {
          options.describe = true;
        } else {
          std::cerr << "max-standin: unknown option '" << arg << "'\n" << usage;
          return host_common::kExitUsage;
        }
    }
    if (!ok) {
      std::cerr << "max-standin: option '" << arg << "' needs a value\n" << usage;
      return host_common::kExitUsage;
    }
  }
  // Every path is taken from where the program was started, before the
  // working folder changes.
  options.file = host_common::AbsolutePath(options.file);
  config = host_common::AbsolutePath(config);
  const std::string scene_path = host_common::AbsolutePath(scene_name);
  if (!host_common::SettleCommonOptions("max-standin", "orvex-3dsmax-2017-to-qgd-x64.dle", common)) {
    return host_common::kExitUsage;
  }
  options.plugin = common.plugin;
  const std::string& journal = common.report;

  // The scene is read before any plug-in is loaded: a model that cannot be
  // read never reaches the exporter.
  max_scene scene;
  std::string error;
  if (scene_name.rfind("builtin:", 0) == 0) {
    if (!max_builtin_scenes::Build(scene_name.substr(8), scene)) {
      return Fail(host_common::kExitUsage, "no built-in scene '" + scene_name.substr(8) + "' (" ORVEX_MAX_BUILTIN_NAMES ")");
    }
  } else if (!scene_name.empty()) {
    max_assimp_load_report report;
    if (!max_assimp_loader::Load(scene_path, scene, &error, &report)) return Fail(host_common::kExitUsage, error);
    // Say what of the model the export can hold: points and lines have no surface.
    if (report.lines + report.points > 0) {
      std::cout << "model '" << scene_name << "': " << report.triangles << " triangles; " << report.lines
                << " lines and " << report.points << " points left out (no surface)"
                << (report.triangles == 0 ? ": the export writes a scene without triangles" : "") << "\n";
    }
  }

  if (config.empty()) config = std::filesystem::current_path().string();
  options.config_folder = winstandin::Utf8ToUtf16(config);

  const max_host_outcome outcome = max_host::Run(options, &scene);
  std::cout << outcome.description;
  int status = host_common::kExitDone;
  if (!outcome.error.empty()) {
    std::cerr << "max-standin: " << outcome.error << "\n";
    status = host_common::kExitNotDriven;
  }
  if (outcome.exported) {
    std::cout << "result " << outcome.result << "\n";
    if (outcome.result < 0) status = host_common::kExitPluginFailed;
  }
  for (const auto& dialog : winstandin::Journal().dialogs) {
    if (dialog.stuck || dialog.missing_template) {
      std::cerr << "max-standin: dialog " << dialog.template_id
                << (dialog.stuck ? " was still open after its script\n" : " has no template\n");
      if (status == 0) status = host_common::kExitPluginFailed;
    }
  }
  for (const auto& box : winstandin::Journal().message_boxes) {
    std::cout << "message box '" << winstandin::Utf16ToUtf8(box.caption) << "': "
              << winstandin::Utf16ToUtf8(box.text) << "\n";
  }
  for (const std::string& v : outcome.scene_violations) std::cerr << "max-standin: scene query: " << v << "\n";
  if (outcome.loaded) {
    std::cout << "host heap: " << outcome.heap_live_after << " live blocks after unload ("
              << outcome.heap_live_before << " before load)\n";
    std::cout << "plug-in left the process: " << (outcome.left_process ? "yes" : "no") << "\n";
  }
  if (!journal.empty() && !host_common::WriteReport("max-standin", journal, winstandin::JournalAsJsonLines())) {
    if (status == 0) status = host_common::kExitPluginFailed;
  }
  return status;
}
