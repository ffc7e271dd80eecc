// ac3d-standin: the stand-in modeller as a program. It loads a plug-in, reads
// ".ac" models and drives exports and imports through the plug-in's registered
// callbacks. Standard output belongs to the plug-in's log echo; the host's
// report goes to --report or to standard error.
//
//   ac3d-standin [--plugin <file>] [--cwd <dir>] [--report <file>] <command>
//     info
//     export <model.ac> <out> [--select NAME...]
//     import <file.qgd> [--save <out.ac>]
//     run <script>
//
// --plugin and --report are taken relative to the folder the program starts
// in; every path of a command relative to --cwd, where the plug-in runs.


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"
#include "hosts/common/host_options.h"
#include "hosts/common/host_report.h"
#include "hosts/common/host_words.h"

namespace {

using namespace ac3d_standin;

const char kPluginFile[] = "orvex_ac3d_to_qgd.p";

const char kUsage[] =
    "usage: ac3d-standin [--plugin <file>] [--cwd <dir>] [--report <file>] <command>\n"
    "  --plugin <file>   the plug-in (default: plugins/orvex_ac3d_to_qgd.p beside this program)\n"
    "  --cwd <dir>       the folder the plug-in runs in; a command's paths are taken from there\n"
    "  --report <file>   the host's report (default: standard error)\n"
    "commands:\n"
    "  info\n"
    "  export <model.ac> <out> [--select NAME...]\n"
    "  import <file.qgd> [--save <out.ac>]\n"
    "  run <script>   one step a line: load <model.ac> | select <name>... | select-all |\n"
    "                 select-none | material-data <palette index> <text> | export <out> |\n"
    "                 import <file.qgd> | save <out.ac> | report <file> | fault <kind> [value]\n"
    "exit status: 0 done, 1 the plug-in answered failure or a step failed, 2 bad command line\n"
    "or a model that cannot be read, 3 the plug-in could not be loaded\n";

class session {
 public:
  plugin loaded;
  std::vector<std::string> events;  // what happened, in order, for the report
  bool bad_input = false;            // a model refused or a script step not understood

  std::string Report() const {
    std::string out = Dump();
    out += "events " + std::to_string(events.size()) + "\n";
    for (const std::string& e : events) out += "  " + e + "\n";
    return out;
  }

  bool Load(const std::string& path) {
    ac_read_result read = ReadAcFile(path);
    for (const std::string& notice : read.notices) events.push_back("notice '" + path + "' " + notice);
    if (!read.document) {
      events.push_back("load '" + path + "' refused: " + read.error);
      std::cerr << "ac3d-standin: '" << path << "' refused: " << read.error << "\n";
      bad_input = true;
      return false;
    }
    standin().SetDocument(std::move(read.document));
    events.push_back("load '" + path + "'");
    return true;
  }

  bool Export(const std::string& out) {
    int result = 0;
    if (!loaded.Export(out, result)) {
      events.push_back("export '" + out + "': no exporter registered");
      return false;
    }
    events.push_back("export '" + out + "' -> " + std::to_string(result));
    return true;
  }

  bool Import(const std::string& file) {
    ac_object* group = nullptr;
    if (!loaded.Import(file, group)) {
      events.push_back("import '" + file + "': no importer registered");
      return false;
    }
    std::string what = "null";
    if (group != nullptr) what = "group " + (group->name ? "\"" + *group->name + "\"" : std::string("(unnamed)"));
    events.push_back("import '" + file + "' -> " + what);
    return true;
  }

  bool Save(const std::string& path) {
    if (!WriteAcFile(*standin().document, path)) {
      events.push_back("save '" + path + "' failed");
      std::cerr << "ac3d-standin: cannot write '" << path << "'\n";
      return false;
    }
    events.push_back("save '" + path + "'");
    return true;
  }

  bool WriteReport(const std::string& path) { return host_common::WriteReport("ac3d-standin", path, Report()); }

  bool Select(const std::vector<std::string>& names) {
    bool all_found = true;
    for (const std::string& name : names) {
      if (!SelectByName(name)) {
        events.push_back("select '" + name + "': no such object");
        all_found = false;
      }
    }
    return all_found;
  }

  bool Info() {
    const char* about = loaded.About();
    const char* info = loaded.Info();
    events.push_back(std::string("about \"") + (about != nullptr ? about : "(null)") + "\"");
    std::string info_text = info != nullptr ? info : "(null)";
    if (!info_text.empty() && info_text.back() == '\n') info_text = info_text.substr(0, info_text.size() - 1) + "\\n";
    events.push_back("info \"" + info_text + "\"");
    events.push_back("init -> " + std::to_string(loaded.InitResult()));
    for (const auto* r : {&standin().exporter, &standin().importer}) {
      if (!*r) continue;
      const registration& reg = **r;
      events.push_back(std::string(reg.exporter != nullptr ? "exporter" : "importer") + " \"" + reg.format_name +
                       "\" \"" + reg.suffix + "\" \"" + reg.description + "\" \"" + reg.info + "\"");
    }
    return true;
  }

  bool Fault(const std::vector<std::string>& words) {
    fault_set& f = standin().faults;
    const std::string& kind = words.size() > 1 ? words[1] : "";
    const int value = words.size() > 2 ? std::atoi(words[2].c_str()) : 0;
    if (kind == "null-texts") f.null_texts = true;
    else if (kind == "null-materials") f.null_materials = true;
    else if (kind == "short-triangles") f.short_triangles = true;
    else if (kind == "missing-vertices") f.missing_vertices = true;
    else if (kind == "null-vertex-index") f.null_vertex_index = value;
    else if (kind == "palette-capacity") f.palette_capacity = value;
    else return false;
    events.push_back("fault " + kind);
    return true;
  }
};

// Words separated by blanks; a word in double quotes may hold blanks, and a
// quote left open runs to the line's end.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  host_common::SplitWords(line, host_common::kScriptWords, words);
  return words;
}

// "\n" in a material data text stands for a line feed, "\r" for a carriage
// return and "\\" for a backslash.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == 'n' || next == 'r' || next == '\\') {
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool RunScript(session& s, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "ac3d-standin: cannot open the script '" << path << "'\n";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string& step = words[0];
    bool ok = true;
    if (step == "load" && words.size() == 2) {
      ok = s.Load(words[1]);
    } else if (step == "select" && words.size() >= 2) {
      ok = s.Select(std::vector<std::string>(words.begin() + 1, words.end()));
    } else if (step == "select-all" && words.size() == 1) {
      SelectAll();
    } else if (step == "select-none" && words.size() == 1) {
      standin().selection.clear();
    } else if (step == "material-data" && words.size() >= 2) {
      // The text is the rest of the line after the index.
      const size_t at = line.find(words[1], line.find("material-data") + 13) + words[1].size();
      std::string text = at < line.size() ? line.substr(at) : "";
      const size_t first = text.find_first_not_of(" \t");
      text = first == std::string::npos ? "" : text.substr(first);
      const int index = std::atoi(words[1].c_str());
      std::vector<ac_material*>& palette = standin().document->palette;
      if (index < 0 || static_cast<size_t>(index) >= palette.size()) {
        std::cerr << "ac3d-standin: " << path << ":" << number << ": no material " << words[1] << "\n";
        ok = false;
      } else {
        palette[index]->data = Unescape(text);
      }
    } else if (step == "export" && words.size() == 2) {
      ok = s.Export(words[1]);
    } else if (step == "import" && words.size() == 2) {
      ok = s.Import(words[1]);
    } else if (step == "save" && words.size() == 2) {
      ok = s.Save(words[1]);
    } else if (step == "report" && words.size() == 2) {
      ok = s.WriteReport(words[1]);
    } else if (step == "fault" && words.size() >= 2) {
      ok = s.Fault(words);
    } else {
      std::cerr << "ac3d-standin: " << path << ":" << number << ": unknown step '" << line << "'\n";
      s.bad_input = true;
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  host_common::common_options options;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const host_common::option_read read =
        command.empty() ? host_common::ReadCommonOption(argc, argv, i, options) : host_common::option_read::other;
    if (read == host_common::option_read::help) {
      std::cout << kUsage;
      return host_common::kExitDone;
    }
    if (read == host_common::option_read::missing_value) {
      std::cerr << kUsage;
      return host_common::kExitUsage;
    }
    if (read == host_common::option_read::other) command.push_back(argv[i]);
  }
  if (command.empty()) {
    std::cerr << kUsage;
    return host_common::kExitUsage;
  }
  if (!host_common::SettleCommonOptions("ac3d-standin", kPluginFile, options)) return host_common::kExitUsage;
  const std::string& plugin_path = options.plugin;
  const std::string& report_path = options.report;

  session s;
  std::string error;
  if (!s.loaded.Load(plugin_path, error)) {
    std::cerr << "ac3d-standin: cannot load the plug-in: " << error << "\n";
    return host_common::kExitNotDriven;
  }

  bool ok = false;
  const std::string& name = command[0];
  if (name == "info" && command.size() == 1) {
    ok = s.Info();
  } else if (name == "export" && command.size() >= 3) {
    ok = s.Load(command[1]);
    if (ok) {
      if (command.size() > 3) {
        if (command[3] != "--select") {
          std::cerr << kUsage;
          return host_common::kExitUsage;
        }
        ok = s.Select(std::vector<std::string>(command.begin() + 4, command.end()));
      } else {
        SelectAll();
      }
    }
    if (ok) ok = s.Export(command[2]);
  } else if (name == "import" && (command.size() == 2 || (command.size() == 4 && command[2] == "--save"))) {
    ok = s.Import(command[1]);
    if (ok && command.size() == 4) ok = s.Save(command[3]);
  } else if (name == "run" && command.size() == 2) {
    ok = RunScript(s, command[1]);
  } else {
    std::cerr << kUsage;
    return host_common::kExitUsage;
  }

  if (!s.WriteReport(report_path)) ok = false;
  if (!standin().violations.empty()) ok = false;
  s.loaded.Unload();
  std::fflush(stdout);
  if (s.bad_input) return host_common::kExitUsage;
  return ok ? host_common::kExitDone : host_common::kExitPluginFailed;
}
