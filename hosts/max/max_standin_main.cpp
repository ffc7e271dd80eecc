// max-standin: the 3ds Max stand-in host program. Loads a model file (any
// format Assimp reads) or a built-in scene, then loads the export stub through
// the platform's module loader and drives one export through its real entry
// points; prints the result and writes the journal. Exits 0 only when the
// export answered success, showed its user no error and broke no contract of
// the host.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "hosts/max/max_assimp_loader.h"
#include "hosts/max/max_builtin_scenes.h"
#include "hosts/max/max_host.h"
#include "hosts/common/assimp_import.h"
#include "hosts/common/host_options.h"
#include "hosts/common/host_outcome.h"
#include "hosts/common/host_paths.h"
#include "hosts/common/host_report.h"
#include "hosts/common/host_signals.h"
#include "sdk/win/winstandin.h"

namespace {

// The stub this program's width loads by default: a 32-bit build has only the
// 32-bit deliverables, of which 2013 is the newest year.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define ORVEX_MAX_DEFAULT_STUB "orvex-3dsmax-2013-to-qgd-x32.dle"
#else
#define ORVEX_MAX_DEFAULT_STUB "orvex-3dsmax-2017-to-qgd-x64.dle"
#endif

const char usage[] =
    "usage: max-standin [options]\n"
    "  --plugin <module>     the plug-in to load (default: plugins/" ORVEX_MAX_DEFAULT_STUB "\n"
    "                        beside this program)\n"
    "  --scene <model>       a model file Assimp reads, or builtin:<name> (" ORVEX_MAX_BUILTIN_NAMES ");\n"
    "                        default: an empty scene\n"
    "  --file <target>       export to this file name (.qgd, .qsd); without it nothing is exported\n"
    "  --suppress            export with prompts suppressed (the exporter then exports nothing\n"
    "                        and answers failure)\n"
    "  --selected            export the selected nodes only\n"
    "  --plugcfg <folder>    the plug-in configuration folder, where the options file\n"
    "                        orvex_qgd_export.cfg is kept (default: the working folder)\n"
    "  --cwd <folder>        the folder the plug-in works in: its log tm.log and a scenery place\n"
    "                        (.qsd) are written there (default: the current one)\n"
    "  --dialog <id>=<script>  what the user does in dialog <id>, e.g. 103=click:1032,text:1311:500,enter\n"
    "                        (actions click:<id>, text:<id>:<text>, close, escape, enter; repeatable)\n"
    "  --about               show the exporter's About box\n"
    "  --describe            print every answer of the plug-in's surface\n"
    "  --report <file>       write the host's report: the journal of dialogs, message boxes, progress\n"
    "                        and modules (JSON lines)\n"
    "File names are taken from the folder the program starts in.\n"
    "exit status: 0 the export answered success and showed no error (no error message box, no\n"
    "error line in its summary or log but for a missing options file), 1 it answered failure (0,\n"
    "also with --suppress; 2, cancelled; -1) or showed an error, which is printed on standard\n"
    "error, or a dialog got stuck or a contract of the host was broken, or memory ran out reading\n"
    "the model; 2 bad command line or a model file that cannot be read; 3 the plug-in, or the\n"
    "exporter library the stub loads, could not be loaded or driven\n";

int Fail(int status, const std::string& message) {
  std::cerr << "max-standin: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  host_common::IgnoreFileSizeSignal();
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
          std::string why;
          if (ok && !max_host::CheckDialogScript(text, &why)) {
            std::cerr << "max-standin: bad dialog script '" << text << "': " << why << "\n" << usage;
            return host_common::kExitUsage;
          }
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
  if (!host_common::SettleCommonOptions("max-standin", ORVEX_MAX_DEFAULT_STUB, common)) {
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
    if (!max_assimp_loader::Load(scene_path, scene, &error, &report))
      return Fail(assimp_import::ExitStatus(error), error);
    // Say what of the model the export can hold: points and lines have no surface.
    if (report.lines + report.points > 0) {
      std::cout << "model '" << scene_name << "': " << report.triangles << " triangles; " << report.lines
                << " lines and " << report.points << " points left out (no surface)"
                << (report.triangles == 0 ? ": the export writes a scene without triangles" : "") << "\n";
    }
  }

  if (config.empty()) config = std::filesystem::current_path().string();
  options.config_folder = winstandin::Utf8ToUtf16(config);

  // The plug-in's log is started afresh by every export (the stub loads the
  // library anew); the options file missing before the first export is the one
  // error line that is no fault (the exporter goes on with its defaults).
  host_common::log_watch log;
  log.Watch((std::filesystem::current_path() / "tm.log").string(), host_common::log_watch::writing::fresh_at_first_write);
  const std::string options_file = config + "/orvex_qgd_export.cfg";
  const bool options_file_missing = !std::filesystem::exists(options_file);

  const max_host_outcome outcome = max_host::Run(options, &scene);
  std::cout << outcome.description;
  host_common::session_outcome session;
  if (outcome.exported) {
    std::cout << "result " << outcome.result << "\n";
    if (outcome.result == 0 && options.suppress_prompts) {
      session.Failed("the export answered 0 (failure): with prompts suppressed the exporter exports nothing");
    } else if (outcome.result == 2) {
      session.Failed("the export answered 2: cancelled, nothing exported");
    } else if (outcome.result != 1) {
      session.Failed("the export answered " + std::to_string(outcome.result) + " (failure)");
    }
  }
  for (const auto& dialog : winstandin::Journal().dialogs) {
    if (dialog.stuck || dialog.missing_template) {
      session.Failed("dialog " + std::to_string(dialog.template_id) +
                     (dialog.stuck ? " was still open after its script" : " has no template"));
    }
    // The summary's error lines.
    for (const auto& control : dialog.controls) {
      for (const std::u16string& item : control.items) session.TextLine(winstandin::Utf16ToUtf8(item));
    }
  }
  for (const auto& box : winstandin::Journal().message_boxes) {
    const std::string text = winstandin::Utf16ToUtf8(box.text);
    std::cout << "message box '" << winstandin::Utf16ToUtf8(box.caption) << "': " << text << "\n";
    session.Box(box.type, text);
  }
  session.Log(log, [&](std::string_view line) {
    return options_file_missing && line.find("error loading file '") != std::string_view::npos &&
           line.find("orvex_qgd_export.cfg'") != std::string_view::npos;
  });
  session.Violations(winstandin::Journal().violations);
  for (const std::string& v : outcome.scene_violations) session.Violation("scene query: " + v);
  if (outcome.loaded) {
    std::cout << "host heap: " << outcome.heap_live_after << " live blocks after unload ("
              << outcome.heap_live_before << " before load)\n";
    std::cout << "plug-in left the process: " << (outcome.left_process ? "yes" : "no") << "\n";
  }
  std::cout.flush();
  if (!journal.empty() && !host_common::WriteReport("max-standin", journal, winstandin::JournalAsJsonLines())) {
    session.Failed("the report could not be written");
  }
  int status = session.Status("max-standin");
  if (!outcome.error.empty()) {
    std::cerr << "max-standin: " << outcome.error << "\n";
    status = host_common::kExitNotDriven;
  }
  return status;
}
