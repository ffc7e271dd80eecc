// c4d-standin: loads a Cinema 4D plug-in into the stand-in host and drives it
// through c4d_main. Standard output belongs to the plug-in's log echo; the
// host's report goes to standard error or to --report FILE.
//
//   c4d-standin --plugin FILE [--plugin-dir DIR] [--cwd DIR] [--api N]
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
// call's result and no contract was violated; 1 otherwise; 2 for a usage error
// or a model file that Assimp cannot read (named before any plug-in is loaded).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_assimp_loader.h"
#include "hosts/c4d/c4d_scene_text.h"
#include "hosts/c4d/c4d_standin_host.h"

namespace {

const char* const kUsage =
    "usage: c4d-standin --plugin FILE [--plugin-dir DIR] [--cwd DIR] [--api N] [--refuse ID]\n"
    "         [--refuse-description ID] [--no-resource] [--no-save-object] [--close-result N]\n"
    "         [--fail-alloc LINE] [--no-plugin-dir] [--report FILE]\n"
    "         (start | message N | save SAVER-ID SCENE OUT-NAME [--flags N] | run SCRIPT)\n";

int Usage(const std::string& why) {
  std::cerr << "c4d-standin: " << why << "\n" << kUsage;
  return 2;
}

bool ToInt(const std::string& text, int32_t& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::string Absolute(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).string();
}

struct runner {
  c4dstandin::host& host;
  std::map<std::string, c4dstandin::document*> models;  // read before the plug-in was loaded
  bool started = false;
  int attached = 0;  // actions 1 not yet answered by an action 3
  bool failed = false;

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
        failed = true;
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
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// The model files (scene texts aside) that the command's saves name, as the
// saves will name them.
std::vector<std::string> ModelFiles(const std::vector<std::string>& command) {
  std::vector<std::string> files;
  auto add = [&](const std::vector<std::string>& words) {
    if (words.size() >= 3 && words[0] == "save" && !c4dstandin::IsSceneTextName(words[2])) {
      files.push_back(Absolute(words[2]));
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
  std::string plugin;
  std::string plugin_dir;
  std::string cwd;
  std::string report;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    auto next_int = [&](int32_t& out) {
      std::string text;
      return next(text) && ToInt(text, out);
    };
    int32_t n = 0;
    if (!command.empty()) {
      command.push_back(a);
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--plugin") {
      if (!next(plugin)) return Usage("--plugin FILE");
    } else if (a == "--plugin-dir") {
      if (!next(plugin_dir)) return Usage("--plugin-dir DIR");
    } else if (a == "--cwd") {
      if (!next(cwd)) return Usage("--cwd DIR");
    } else if (a == "--report") {
      if (!next(report)) return Usage("--report FILE");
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
  if (plugin.empty()) return Usage("--plugin FILE is required");
  if (command.empty()) return Usage("no command");
  plugin = Absolute(plugin);
  if (plugin_dir.empty()) plugin_dir = std::filesystem::path(plugin).parent_path().string();
  options.plugin_dir = c4dstandin::FromUtf8(plugin_dir);
  // Paths of the command are taken before the working folder changes.
  if (command[0] == "save" && command.size() >= 3) command[2] = Absolute(command[2]);
  if (command[0] == "run" && command.size() == 2) command[1] = Absolute(command[1]);
  if (!report.empty()) report = Absolute(report);
  if (!cwd.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(cwd, ignored);
    if (chdir(cwd.c_str()) != 0) return Usage("cannot enter " + cwd);
  }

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
      return 2;
    }
    r.models[file] = &doc;
  }
  if (!host.Load(plugin)) return 1;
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
      if (!words.empty() && words[0] == "save" && words.size() >= 3) words[2] = Absolute(words[2]);
      if (!r.Run(words)) {
        std::cerr << "c4d-standin: " << command[1] << ":" << number << ": unknown command\n";
        usage_ok = false;
        break;
      }
    }
  } else if (!r.Run(command)) {
    return Usage("bad command");
  }

  const std::string text = host.Report();
  if (report.empty()) {
    std::cerr << text;
  } else {
    std::ofstream out(report, std::ios::binary);
    out << text;
  }
  std::fflush(stdout);
  if (!usage_ok) return 2;
  return r.failed || !host.Violations().empty() ? 1 : 0;
}
