// c4d-standin: loads a Cinema 4D plug-in into the stand-in host and drives it
// through c4d_main. Standard output belongs to the plug-in's log echo; the
// host's report goes to standard error or to --report FILE.
//
//   c4d-standin [--plugin FILE] [--plugin-dir DIR] [--cwd DIR] [--api N]
//               [--refuse ID] [--refuse-description ID] [--no-resource]
//               [--no-save-object] [--close-result N] [--fail-alloc LINE]
//               [--no-plugin-dir] [--report FILE] COMMAND
//   COMMAND:  start
//             message N
//             save SAVER-ID SCENE OUT-NAME [--flags N]
//                             (SCENE: a scene text, *.c4dscene, or any model file
//                             Assimp reads, see hosts/c4d/c4d_assimp_loader.h)
//             run SCRIPT      (one command a line, '#' comments; also "unload")
//
// Every command but "run" starts the plug-in first (actions 1 and 2). In a
// script, every "start" sends actions 1 and 2; "unload" sends action 3 once for
// every action 1 and unloads the library. "save" gives the saver the name with
// the saver's suffix, as the host's save does.
// Exit status: 0 when every command ran, every save answered the closing
// call's result and no contract was violated; 1 otherwise; 2 for a usage error,
// a scene text that cannot be read or a model file that Assimp cannot read
// (named before any plug-in is loaded); 3 when the plug-in cannot be loaded.


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_assimp_loader.h"
#include "hosts/c4d/c4d_scene_text.h"
#include "hosts/c4d/c4d_standin_host.h"
#include "hosts/common/host_options.h"
#include "hosts/common/host_paths.h"
#include "hosts/common/host_report.h"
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
    "  --cwd DIR         the folder the plug-in runs in\n"
    "  --report FILE     the host's report (default: standard error)\n"
    "  SCENE: a scene text (*.c4dscene) or any model file Assimp reads\n"
    "exit status: 0 done, 1 the plug-in answered failure, 2 bad command line or a scene that\n"
    "cannot be read, 3 the plug-in could not be loaded\n";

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
  c4dstandin::host& host;
  std::map<std::string, c4dstandin::document*> models;  // read before the plug-in was loaded
  bool started = false;
  int attached = 0;  // actions 1 not yet answered by an action 3
  bool failed = false;
  bool unreadable = false;  // a scene text that cannot be read

  void Note(const std::string& text) { std::cerr << text << "\n"; }

  void Start() {
    const int32_t first = host.Attach();
    ++attached;
    const int32_t second = host.StartPlugin();
    started = true;
    if (first != 1 || second != 1) {
      Note("start: action 1 -> " + std::to_string(first) + ", action 2 -> " + std::to_string(second));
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
        Note("save: scene '" + words[2] + "': " + error);
        unreadable = true;
        return true;
      }
      const int32_t result = host.Save(id, c4dstandin::FromUtf8(words[3]), doc, flags);
      Note("save " + words[1] + " '" + words[3] + "' -> " + std::to_string(result));
      // The host's own result is 0; anything else is a failed save.
      if (result != host.Options().close_result) failed = true;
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

// The model files (scene texts aside) that the command's saves name, as the
// saves will name them.
std::vector<std::string> ModelFiles(const std::vector<std::string>& command) {
  std::vector<std::string> files;
  auto add = [&](const std::vector<std::string>& words) {
    if (words.size() >= 3 && words[0] == "save" && !c4dstandin::IsSceneTextName(words[2])) {
      files.push_back(AbsolutePath(words[2]));
    }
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
  c4dstandin::host_options options;
  host_common::common_options common;
  std::string plugin_dir;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next_int = [&](int32_t& out) {
      std::string text;
      return host_common::OptionValue(argc, argv, i, text) && ToInt(text, out);
    };
    int32_t n = 0;
    if (!command.empty()) {
      command.push_back(a);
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
    } else if (a.rfind("--", 0) == 0) {
      return Usage("unknown option " + a);
    } else {
      command.push_back(a);
    }
  }
  if (command.empty()) return Usage("no command");
  // Paths of the command are taken before the working folder changes.
  if (command[0] == "save" && command.size() >= 3) command[2] = AbsolutePath(command[2]);
  if (command[0] == "run" && command.size() == 2) command[1] = AbsolutePath(command[1]);
  plugin_dir = AbsolutePath(plugin_dir);
  if (!host_common::SettleCommonOptions("c4d-standin", kPluginFile, common)) return host_common::kExitUsage;
  const std::string& plugin = common.plugin;
  const std::string& report = common.report;
  if (plugin_dir.empty()) plugin_dir = host_common::DeliverableFolder(plugin);
  options.plugin_dir = c4dstandin::FromUtf8(plugin_dir);

  c4dstandin::host host(options);
  runner r{host, {}};
  // Models are read before the plug-in is loaded: one that Assimp cannot read
  // never reaches it.
  for (const std::string& file : ModelFiles(command)) {
    std::string error;
    if (r.models.count(file) != 0) continue;
    c4dstandin::document& doc = host.NewDocument();
    if (!c4dstandin::LoadModelFile(file, doc, error)) {
      std::cerr << "c4d-standin: " << error << "\n";
      return host_common::kExitUsage;
    }
    r.models[file] = &doc;
  }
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
      if (!r.Run(words)) {
        std::cerr << "c4d-standin: " << command[1] << ":" << number << ": unknown command\n";
        usage_ok = false;
        break;
      }
    }
  } else if (!r.Run(command)) {
    return Usage("bad command");
  }

  const bool report_written = host_common::WriteReport("c4d-standin", report, host.Report());
  std::fflush(stdout);
  if (!usage_ok || r.unreadable) return host_common::kExitUsage;
  return r.failed || !report_written || !host.Violations().empty() ? host_common::kExitPluginFailed
                                                                    : host_common::kExitDone;
}
