// orvex-maxhost: the 3ds Max stand-in host program. Loads a model file (any
// format Assimp reads) or a built-in scene, then loads the export stub through
// the platform's module loader and drives one export through its real entry
// points; prints the result and writes the journal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "hosts/max/max_assimp_loader.h"
#include "hosts/max/max_builtin_scenes.h"
#include "hosts/max/max_host.h"
#include "sdk/win/winstandin.h"

namespace {

// The exit statuses listed here are the ones main returns: 0 for a clean run or --help, 1 for a
// negative export result, a stuck dialog or an unwritable journal, 2 for command-line, scene or
// working-folder trouble, 3 when the plug-in could not be driven.
const char usage[] =
    "usage: orvex-maxhost [options]\n"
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
    "  --journal <file>      write the journal of dialogs, message boxes, progress and modules (JSON lines)\n"
    "exit status: 0 done, 1 the export failed (negative result) or a dialog got stuck,\n"
    "2 bad command line or a model file that cannot be read, 3 the plug-in could not be driven\n";

// An empty path stays empty, so an option that was not given still reads as not given; any other
// path is made absolute against the current folder and normalised, and a failure is not reported.
std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// Finds the program's own file through the /proc/self/exe link and names the stub in plugins
// beside it; when the link cannot be read, the relative name is kept and later resolved by
// Absolute against the starting folder.
std::string DefaultPlugin() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "plugins/orvex-3dsmax-2017-to-qgd-x64.dle";
  return (self.parent_path() / "plugins" / "orvex-3dsmax-2017-to-qgd-x64.dle").string();
}

// Prints the message with the program's prefix and hands the status back, so callers can fail in
// one return statement.
int Fail(int status, const std::string& message) {
  std::cerr << "orvex-maxhost: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  max_host_options options;
  options.plugin = DefaultPlugin();
  std::string scene_name;
  std::string cwd;
  std::string config;
  std::string journal;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // False when the option is the last argument, leaving `into` untouched; otherwise it takes the
    // next argument and advances i past it, so the loop does not read the value as an option: for
    // "--file a.qgd" at i 1, i becomes 2 and the next pass starts at 3.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string text;
    bool ok = true;
    if (arg == "--plugin") {
      ok = value(options.plugin);
    } else if (arg == "--scene") {
      ok = value(scene_name);
    } else if (arg == "--file") {
      ok = value(options.file);
    } else if (arg == "--suppress") {
      options.suppress_prompts = true;
    } else if (arg == "--selected") {
      options.selected_only = true;
    } else if (arg == "--plugcfg") {
      ok = value(config);
    } else if (arg == "--cwd") {
      ok = value(cwd);
    } else if (arg == "--dialog") {
      ok = value(text);
      // Each --dialog adds one script, in command-line order.
      options.dialog_scripts.push_back(text);
    } else if (arg == "--about") {
      options.about = true;
    } else if (arg == "--describe") {
      options.describe = true;
    } else if (arg == "--journal") {
      ok = value(journal);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    } else {
      std::cerr << "orvex-maxhost: unknown option '" << arg << "'\n" << usage;
      return 2;
    }
    if (!ok) {
      std::cerr << "orvex-maxhost: option '" << arg << "' needs a value\n" << usage;
      return 2;
    }
  }
  // Every path is taken from where the program was started, before the
  // working folder changes.
  options.plugin = Absolute(options.plugin);
  options.file = Absolute(options.file);
  journal = Absolute(journal);
  config = Absolute(config);
  cwd = Absolute(cwd);

  // The scene is read before any plug-in is loaded: a model that cannot be
  // read never reaches the exporter.
  max_scene scene;
  std::string error;
  // rfind from position 0 only matches the prefix at the very start; substr(8) drops the eight
  // characters of "builtin:", so "builtin:x" looks up "x".
  if (scene_name.rfind("builtin:", 0) == 0) {
    if (!max_builtin_scenes::Build(scene_name.substr(8), scene)) {
      return Fail(2, "no built-in scene '" + scene_name.substr(8) + "' (" ORVEX_MAX_BUILTIN_NAMES ")");
    }
  } else if (!scene_name.empty()) {
    max_assimp_load_report report;
    // Made absolute here, before any chdir, so a relative model name is taken from the starting
    // folder.
    if (!max_assimp_loader::Load(Absolute(scene_name), scene, &error, &report)) return Fail(2, error);
    // Say what of the model the export can hold: points and lines have no surface.
    if (report.lines + report.points > 0) {
      std::cout << "model '" << scene_name << "': " << report.triangles << " triangles; " << report.lines
                << " lines and " << report.points << " points left out (no surface)"
                << (report.triangles == 0 ? ": the export writes a scene without triangles" : "") << "\n";
    }
  }

  // The working folder changes only after the scene is read and every path is absolute; a failed
  // chdir exits 2 with the system's reason from errno.
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
    return Fail(2, "cannot enter the working folder '" + cwd + "': " + std::strerror(errno));
  }
  // Read after the chdir, so without --plugcfg the configuration folder is the --cwd folder when
  // one was given.
  if (config.empty()) config = std::filesystem::current_path().string();
  options.config_folder = winstandin::Utf8ToUtf16(config);

  const max_host_outcome outcome = max_host::Run(options, &scene);
  std::cout << outcome.description;
  int status = 0;
  // A plug-in that could not be driven sets 3 first; the dialog and journal checks below only turn
  // a 0 into 1 and leave it.
  if (!outcome.error.empty()) {
    std::cerr << "orvex-maxhost: " << outcome.error << "\n";
    status = 3;
  }
  if (outcome.exported) {
    std::cout << "result " << outcome.result << "\n";
    // Only a negative answer counts as failure here; 0, 1 or 2 leave the status as it is.
    if (outcome.result < 0) status = 1;
  }
  for (const auto& dialog : winstandin::Journal().dialogs) {
    if (dialog.stuck || dialog.missing_template) {
      std::cerr << "orvex-maxhost: dialog " << dialog.template_id
                << (dialog.stuck ? " was still open after its script\n" : " has no template\n");
      if (status == 0) status = 1;
    }
  }
  // Message boxes are printed only; they do not change the status.
  for (const auto& box : winstandin::Journal().message_boxes) {
    std::cout << "message box '" << winstandin::Utf16ToUtf8(box.caption) << "': "
              << winstandin::Utf16ToUtf8(box.text) << "\n";
  }
  // Scene-query violations go to standard error but do not change the status.
  for (const std::string& v : outcome.scene_violations) std::cerr << "orvex-maxhost: scene query: " << v << "\n";
  if (outcome.loaded) {
    std::cout << "host heap: " << outcome.heap_live_after << " live blocks after unload ("
              << outcome.heap_live_before << " before load)\n";
    std::cout << "plug-in left the process: " << (outcome.left_process ? "yes" : "no") << "\n";
  }
  // Written last, so the journal holds everything the session recorded; a write failure turns only
  // a clean 0 into 1.
  if (!journal.empty() && !winstandin::WriteJournal(journal)) {
    std::cerr << "orvex-maxhost: cannot write the journal '" << journal << "'\n";
    if (status == 0) status = 1;
  }
  return status;
}
