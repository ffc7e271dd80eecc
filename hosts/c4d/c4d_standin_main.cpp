// c4d-standin: loads a Cinema 4D plug-in into the stand-in host and drives it
// through c4d_main. Standard output belongs to the plug-in's log echo; the
// host's report goes to standard error or to --report FILE. The usage text
// below lists the options and commands.
//
// Every command but "run" starts the plug-in first (actions 1 and 2). In a
// script, every "start" sends actions 1 and 2; "unload" sends action 3 once for
// every action 1, unloads the library and drops every registration it made (a
// later start or save fails). "save" gives the saver the name with the saver's
// suffix, as the host's save does.
// Exit status: 0 when every command ran, every start was taken, every save
// went through a registered saver and answered the closing call's result, the
// plug-in showed no error (no error dialog or message box, no kept error in
// its summary, no ERROR line in tm-c4d.log) and no contract was violated; 1
// otherwise, with those errors on standard error; 2 for a
// usage error, a scene text that cannot be read or a model file that Assimp
// cannot read (named before any plug-in is loaded); 3 when the plug-in cannot
// be loaded.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/c4d/c4d_assimp_loader.h"
#include "hosts/c4d/c4d_scene_text.h"
#include "hosts/c4d/c4d_standin_host.h"
#include "hosts/common/assimp_import.h"
#include "hosts/common/host_options.h"
#include "hosts/common/host_outcome.h"
#include "hosts/common/host_paths.h"
#include "hosts/common/host_report.h"
#include "hosts/common/host_signals.h"
#include "hosts/common/host_words.h"

namespace {

using host_common::AbsolutePath;

const char kPluginFile[] = "orvex-c4d-r19-to-qgd.cdl64";

const char* const kUsage =
    "usage: c4d-standin [--plugin FILE] [--plugin-dir DIR] [--cwd DIR] [--api N] [--refuse ID]\n"
    "         [--refuse-description ID] [--no-resource] [--no-save-object] [--close-result N]\n"
    "         [--fail-alloc LINE] [--no-plugin-dir] [--report FILE]\n"
    "         (start | message N | save SAVER-ID SCENE OUT-NAME [--flags N] | run SCRIPT)\n"
    "  --plugin FILE     the plug-in (default: plugins/orvex-c4d-r19-to-qgd.cdl64 beside this program)\n"
    "  --plugin-dir DIR  the plug-in folder the host passes at start, where the plug-in reads its\n"
    "                    options file (default: the plug-in's own folder)\n"
    "  --cwd DIR         the folder the plug-in works in: its log tm-c4d.log and scenery places\n"
    "                    (.qsd) are written there (default: the current one)\n"
    "  --api N           the host's API version (default 19024)\n"
    "  --refuse ID       the host refuses the registration of plug-in ID (repeatable)\n"
    "  --refuse-description ID  the host refuses the description of ID (repeatable)\n"
    "  --no-resource     the plug-in's resource cannot be loaded (message 1)\n"
    "  --no-save-object  the host cannot make the document a save writes\n"
    "  --close-result N  what the host's closing call answers (default 0, success)\n"
    "  --fail-alloc LINE  the host's allocation from that source line answers null (repeatable)\n"
    "  --no-plugin-dir   the host passes no plug-in folder at start\n"
    "  --report FILE     the host's report: every host call, event and violation (default:\n"
    "                    standard error)\n"
    "commands:\n"
    "  start             actions 1 and 2\n"
    "  message N         message N to the plug-in\n"
    "  save SAVER-ID SCENE OUT-NAME [--flags N]  saves SCENE (a scene text *.c4dscene, or any\n"
    "                    model file Assimp reads) through the saver, to OUT-NAME with its suffix\n"
    "  --flags N         the flags the save passes (default 1)\n"
    "  run SCRIPT        one command a line ('#' comments; also \"unload\"); a script's file names\n"
    "                    are taken in the folder the plug-in works in\n"
    "Options may also follow the command; \"--\" ends them. The command line's file names are\n"
    "taken from the folder the program starts in.\n"
    "exit status: 0 done, 1 the plug-in answered failure, showed an error (printed on standard\n"
    "error) or broke the host's contract, or a start or save found no plug-in or saver, or memory\n"
    "ran out reading a model, 2 bad command line or a scene that cannot be read, 3 the plug-in\n"
    "could not be loaded\n";

int Usage(const std::string& why) {
  std::cerr << "c4d-standin: " << why << "\n" << kUsage;
  return host_common::kExitUsage;
}

bool ToInt(const std::string& text, int32_t& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  out = static_cast<int32_t>(v);
  return true;
}

struct runner {
  explicit runner(c4dstandin::host& h) : host(h) {}
  c4dstandin::host& host;
  std::map<std::string, c4dstandin::document*> models;  // read before the plug-in was loaded
  host_common::log_watch* log = nullptr;
  host_common::session_outcome outcome;
  bool started = false;
  int attached = 0;  // actions 1 not yet answered by an action 3
  bool unreadable = false;  // a scene text that cannot be read
  size_t events_seen = 0;

  // What the plug-in showed its user since the last look: the kept errors of
  // its summary (on the console), its dialogs and error boxes, its log's
  // ERROR lines.
  void LookAtWhatWasShown() {
    const std::vector<c4dstandin::event>& events = host.Events();
    std::string console;
    std::vector<std::pair<uint32_t, std::string>> boxes;  // style flags, text
    for (; events_seen < events.size(); ++events_seen) {
      const c4dstandin::event& e = events[events_seen];
      if (e.kind == c4dstandin::event::type::console) console += e.bytes;
      const bool box = e.kind == c4dstandin::event::type::dialog || e.kind == c4dstandin::event::type::message_box;
      if (box) boxes.emplace_back(static_cast<uint32_t>(e.result), c4dstandin::ToUtf8(e.name));
    }
    bool in_summary = false;
    std::istringstream lines(console);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("==== ERROR SUMMARY BEGIN", 0) == 0) {
        in_summary = true;
      } else if (line.rfind("==== ERROR SUMMARY END", 0) == 0) {
        in_summary = false;
      } else if (in_summary && line.rfind("Errors = ", 0) != 0) {
        outcome.Shown(line);
      }
    }
    for (const auto& [type, text] : boxes) outcome.Box(type, text);
    if (log != nullptr) outcome.Log(*log);
  }

  void Note(const std::string& text) { std::cerr << text << "\n"; }

  void Start() {
    const int32_t first = host.Attach();
    ++attached;
    const int32_t second = host.StartPlugin();
    started = true;
    const std::string answers = "action 1 -> " + std::to_string(first) + ", action 2 -> " + std::to_string(second);
    // Action 1 answers 1 when the plug-in takes the host; the host itself
    // answers kNoSaver when no plug-in is loaded (after an unload). Action 2
    // answers 0 when a registration was refused: the other savers still work.
    if (first != 1) {
      outcome.Failed("start failed: " + answers + (host.Loaded() ? "" : " (no plug-in is loaded)"));
    } else if (second != 1) {
      Note("start: " + answers);
    }
  }

  // One command; false for a usage error.
  bool Run(const std::vector<std::string>& words) {
    if (words.empty()) return true;
    const std::string& c = words[0];
    if (c == "start" && words.size() == 1) {
      Start();
      return true;
    }
    if (c == "message" && words.size() == 2) {
      int32_t id = 0;
      if (!ToInt(words[1], id)) return false;
      if (!started) Start();
      host.Message(id);
      return true;
    }
    if (c == "unload" && words.size() == 1) {
      for (; attached > 1; --attached) host.Main(3, nullptr, nullptr, nullptr);
      host.Unload();
      attached = 0;
      started = false;
      return true;
    }
    if (c == "save" && (words.size() == 4 || words.size() == 6)) {
      int32_t id = 0;
      int32_t flags = 1;
      if (!ToInt(words[1], id)) return false;
      if (words.size() == 6 && (words[4] != "--flags" || !ToInt(words[5], flags))) return false;
      if (!started) Start();
      const auto model = models.find(words[2]);
      c4dstandin::document& doc = model != models.end() ? *model->second : host.NewDocument();
      std::string error;
      if (model == models.end() && !c4dstandin::ReadSceneFile(words[2], doc, &host, error)) {
        std::cerr << "c4d-standin: scene '" << words[2] << "': " << error << "\n";
        unreadable = true;
        return true;
      }
      const int32_t result = host.Save(id, c4dstandin::FromUtf8(words[3]), doc, flags);
      Note("save " + words[1] + " '" + words[3] + "' -> " + std::to_string(result));
      // The host's own result is 0; anything else is a failed save.
      if (result == c4dstandin::host::kNoSaver) {
        outcome.Failed("no saver " + words[1] + " registered");
      } else if (result != host.Options().close_result) {
        outcome.Failed("save " + words[1] + " '" + words[3] + "' answered " + std::to_string(result) +
                       ", not the closing call's " + std::to_string(host.Options().close_result));
      }
      return true;
    }
    return false;
  }
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  host_common::SplitWords(text, host_common::kScriptWords, words);
  return words;
}

// The scene texts and model files that the command's saves name, as the
// saves will name them.
std::vector<std::string> SavedFiles(const std::vector<std::string>& command) {
  std::vector<std::string> files;
  auto add = [&](const std::vector<std::string>& words) {
    if (words.size() >= 3 && words[0] == "save") files.push_back(AbsolutePath(words[2]));
  };
  if (command[0] != "run" || command.size() != 2) {
    add(command);
    return files;
  }
  std::ifstream in(command[1]);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] != '#') add(Words(text));
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  host_common::IgnoreFileSizeSignal();
  c4dstandin::host_options options;
  host_common::common_options common;
  std::string plugin_dir;
  std::vector<std::string> command;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next_int = [&](int32_t& out) {
      std::string text;
      return host_common::OptionValue(argc, argv, i, text) && ToInt(text, out);
    };
    int32_t n = 0;
    // The save's own option stays with its command.
    if (options_ended || (a.rfind("--", 0) != 0 && a != "-h") || (a == "--flags" && !command.empty())) {
      command.push_back(a);
      if (a == "--flags" && i + 1 < argc) command.push_back(argv[++i]);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    switch (host_common::ReadCommonOption(argc, argv, i, common)) {
      case host_common::option_read::help:
        std::cout << kUsage;
        return host_common::kExitDone;
      case host_common::option_read::missing_value:
        return Usage(a + " needs a value");
      case host_common::option_read::taken:
        continue;
      case host_common::option_read::other:
        break;
    }
    if (a == "--plugin-dir") {
      if (!host_common::OptionValue(argc, argv, i, plugin_dir)) return Usage("--plugin-dir DIR");
    } else if (a == "--api") {
      if (!next_int(options.api_version)) return Usage("--api N");
    } else if (a == "--refuse") {
      if (!next_int(n)) return Usage("--refuse ID");
      options.refuse_ids.insert(n);
    } else if (a == "--refuse-description") {
      if (!next_int(n)) return Usage("--refuse-description ID");
      options.refuse_description_ids.insert(n);
    } else if (a == "--fail-alloc") {
      if (!next_int(n)) return Usage("--fail-alloc LINE");
      options.fail_alloc_lines.insert(n);
    } else if (a == "--close-result") {
      if (!next_int(options.close_result)) return Usage("--close-result N");
    } else if (a == "--no-resource") {
      options.resource_fails = true;
    } else if (a == "--no-save-object") {
      options.no_save_object = true;
    } else if (a == "--no-plugin-dir") {
      options.pass_plugin_dir = false;
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (command.empty()) return Usage("no command");
  // The command line's file names are taken from the starting folder, before
  // the working folder changes: the scene and the script as the host reads
  // them, the output name as the plug-in is to write it.
  const std::string working_folder = AbsolutePath(common.cwd);
  if (command[0] == "save" && command.size() >= 3) command[2] = AbsolutePath(command[2]);
  if (command[0] == "save" && command.size() >= 4) {
    command[3] = host_common::CommandLinePath(command[3], working_folder);
  }
  if (command[0] == "run" && command.size() == 2) command[1] = AbsolutePath(command[1]);
  plugin_dir = AbsolutePath(plugin_dir);
  if (!host_common::SettleCommonOptions("c4d-standin", kPluginFile, common)) return host_common::kExitUsage;
  const std::string& plugin = common.plugin;
  const std::string& report = common.report;
  if (plugin_dir.empty()) plugin_dir = host_common::DeliverableFolder(plugin);
  options.plugin_dir = c4dstandin::FromUtf8(plugin_dir);

  c4dstandin::host host(options);
  runner r(host);
  // Scenes and models are read before the plug-in is loaded: one that cannot
  // be read never reaches it, and the plug-in's log stays as it was. A scene
  // text is read again at each save, as the files it holds are registered then.
  std::set<std::string> scenes_read;
  for (const std::string& file : SavedFiles(command)) {
    std::string error;
    if (c4dstandin::IsSceneTextName(file)) {
      c4dstandin::document check;
      if (scenes_read.insert(file).second && !c4dstandin::ReadSceneFile(file, check, nullptr, error)) {
        std::cerr << "c4d-standin: scene '" << file << "': " << error << "\n";
        return host_common::kExitUsage;
      }
      continue;
    }
    if (r.models.count(file) != 0) continue;
    c4dstandin::document& doc = host.NewDocument();
    if (!c4dstandin::LoadModelFile(file, doc, error)) {
      std::cerr << "c4d-standin: " << error << "\n";
      return assimp_import::ExitStatus(error);
    }
    r.models[file] = &doc;
  }
  // The plug-in's log starts afresh at its first write after the load.
  host_common::log_watch log;
  log.Watch(AbsolutePath("tm-c4d.log"), host_common::log_watch::writing::fresh_at_first_write);
  r.log = &log;
  if (!host.Load(plugin)) return host_common::kExitNotDriven;
  bool usage_ok = true;
  if (command[0] == "run") {
    if (command.size() != 2) return Usage("run SCRIPT");
    std::ifstream in(command[1]);
    if (!in) return Usage("cannot read " + command[1]);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      if (!text.empty() && text[0] == '#') continue;
      std::vector<std::string> words = Words(text);
      if (!words.empty() && words[0] == "save" && words.size() >= 3) words[2] = AbsolutePath(words[2]);
      const bool understood = r.Run(words);
      r.LookAtWhatWasShown();
      if (!understood) {
        std::cerr << "c4d-standin: " << command[1] << ":" << number << ": unknown command\n";
        usage_ok = false;
        break;
      }
    }
  } else if (!r.Run(command)) {
    return Usage("bad command");
  } else {
    r.LookAtWhatWasShown();
  }

  const bool report_written = host_common::WriteReport("c4d-standin", report, host.Report());
  std::fflush(stdout);
  if (!usage_ok || r.unreadable) return host_common::kExitUsage;
  if (!report_written) r.outcome.Failed("the report could not be written");
  r.outcome.Violations(host.Violations());
  return r.outcome.Status("c4d-standin");
}
