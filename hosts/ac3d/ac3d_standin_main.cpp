// ac3d-standin: the stand-in modeller as a program. It loads a plug-in, reads
// ".ac" models and drives exports and imports through the plug-in's registered
// callbacks. Standard output belongs to the plug-in's log echo; the host's
// report goes to --report or to standard error.
//
//   ac3d-standin --plugin <file> [--cwd <dir>] [--report <file>] <command>
//     info
//     export <model.ac> <out> [--select NAME...]
//     import <file.qgd> [--save <out.ac>]
//     run <script>
//
// --plugin and --report are taken relative to the folder the program starts
// in; every path of a command relative to --cwd, where the plug-in runs.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"

namespace {

using namespace ac3d_standin;

const char kUsage[] =
    "usage: ac3d-standin --plugin <file> [--cwd <dir>] [--report <file>] <command>\n"
    "  info\n"
    "  export <model.ac> <out> [--select NAME...]\n"
    "  import <file.qgd> [--save <out.ac>]\n"
    "  run <script>   one step a line: load <model.ac> | select <name>... | select-all |\n"
    "                 select-none | material-data <palette index> <text> | export <out> |\n"
    "                 import <file.qgd> | save <out.ac> | report <file> | fault <kind> [value]\n";

class session {
 public:
  plugin loaded;
  std::vector<std::string> events;  // what happened, in order, for the report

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

  bool WriteReport(const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << Report();
    if (!file) {
      std::cerr << "ac3d-standin: cannot write the report '" << path << "'\n";
      return false;
    }
    return true;
  }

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

// Words separated by blanks; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) close = line.size();
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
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
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

std::string Absolute(const std::string& path) {
  std::error_code ignored;
  return path.empty() ? path : std::filesystem::absolute(path, ignored).string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin_path;
  std::string cwd;
  std::string report_path;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (command.empty() && (arg == "--plugin" || arg == "--cwd" || arg == "--report") && i + 1 < argc) {
      (arg == "--plugin" ? plugin_path : arg == "--cwd" ? cwd : report_path) = argv[++i];
    } else {
      command.push_back(arg);
    }
  }
  if (plugin_path.empty() || command.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  plugin_path = Absolute(plugin_path);
  report_path = Absolute(report_path);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    std::cerr << "ac3d-standin: cannot change to '" << cwd << "'\n";
    return 2;
  }

  session s;
  std::string error;
  if (!s.loaded.Load(plugin_path, error)) {
    std::cerr << "ac3d-standin: cannot load the plug-in: " << error << "\n";
    return 1;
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
          return 2;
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
    return 2;
  }

  if (!report_path.empty()) {
    if (!s.WriteReport(report_path)) ok = false;
  } else {
    std::cerr << s.Report();
  }
  if (!standin().violations.empty()) ok = false;
  s.loaded.Unload();
  std::fflush(stdout);
  return ok ? 0 : 1;
}
