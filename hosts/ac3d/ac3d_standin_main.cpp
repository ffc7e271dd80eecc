// ac3d-standin: the stand-in modeller as a program. It loads a plug-in, reads
// ".ac" models and drives exports and imports through the plug-in's registered
// callbacks. Standard output belongs to the plug-in's log echo; the host's
// report goes to --report or to standard error. The usage text below lists the
// commands.
//
// The command line's file names are taken from the folder the program starts
// in; a script's, in --cwd, where the plug-in runs. Exits 0 only when every
// callback answered success, the plug-in showed no error (no failed status
// line, no ERROR line in its log) and broke no contract of the host.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"
#include "hosts/common/host_options.h"
#include "hosts/common/host_outcome.h"
#include "hosts/common/host_paths.h"
#include "hosts/common/host_report.h"
#include "hosts/common/host_signals.h"
#include "hosts/common/host_words.h"

namespace {

using namespace ac3d_standin;

const char kPluginFile[] = "orvex_ac3d_to_qgd.p";

const char kUsage[] =
    "usage: ac3d-standin [--plugin <file>] [--cwd <dir>] [--report <file>] <command>\n"
    "  --plugin <file>   the plug-in (default: plugins/orvex_ac3d_to_qgd.p beside this program)\n"
    "  --cwd <dir>       the folder the plug-in works in (default: the current one); its log goes\n"
    "                    to tm_ac3d.log in the folder of the first exported file\n"
    "  --report <file>   the host's report (default: standard error)\n"
    "commands:\n"
    "  info\n"
    "  export <model.ac> <out> [--select NAME...]\n"
    "  import <file.qgd> [--save <out.ac>]   (saves what the import gave; nothing when it gave\n"
    "                 no object)\n"
    "  run <script>   one step a line: load <model.ac> | select <name>... | select-all |\n"
    "                 select-none | material-data <palette index> <text> | export <out> |\n"
    "                 import <file.qgd> | save <out.ac> | report <file> | fault <kind> [value]\n"
    "Options may also follow the command; \"--\" ends them. The command line's file names are\n"
    "taken from the folder the program starts in, a script's in the --cwd folder.\n"
    "exit status: 0 done, 1 the plug-in answered failure, showed an error (printed on standard\n"
    "error) or broke the host's contract, or a step failed, 2 bad command line or a model that\n"
    "cannot be read, 3 the plug-in could not be loaded\n";

// The whole status text the plug-in shows when a call on a file fails
// inside. Only a line equal to it, with the file name the host gave that call,
// is a failed line: a file name may hold any part of it ("a' failed, b.qgd").
std::string FailedStatusLine(std::string_view what, const std::string& file) {
  return std::string(what) + " of '" + file + "' failed, see tm_ac3d.log";
}

class session {
 public:
  plugin loaded;
  std::vector<std::string> events;  // what happened, in order, for the report
  bool bad_input = false;            // a model refused or a script step not understood
  host_common::log_watch log;
  host_common::session_outcome outcome;
  size_t messages_seen = 0;

  // What the plug-in showed its user since the last look, in the call that
  // shows `failed_line` when it fails: that line, error status lines and its
  // logs' ERROR lines.
  void LookAtWhatWasShown(const std::string& failed_line) {
    const std::vector<std::string>& messages = standin().messages;
    for (; messages_seen < messages.size(); ++messages_seen) {
      const std::string& m = messages[messages_seen];
      if (m == failed_line) {
        outcome.Shown(m);
      } else {
        outcome.TextLine(m);
      }
    }
    outcome.Log(log);
  }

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
    // The plug-in's log goes to the folder of the first file it exports.
    const std::string folder = std::filesystem::path(host_common::AbsolutePath(out)).parent_path().string();
    log.Watch(folder + "/tm_ac3d.log", host_common::log_watch::writing::appended);
    int result = 0;
    if (!loaded.Export(out, result)) {
      events.push_back("export '" + out + "': no exporter registered");
      outcome.Failed("no exporter registered");
      return false;
    }
    events.push_back("export '" + out + "' -> " + std::to_string(result));
    if (result == 0) outcome.Failed("export of '" + out + "' answered 0 (failure)");
    LookAtWhatWasShown(FailedStatusLine("export", out));
    return true;
  }

  // Whether the import gave an object (it may have shown errors all the same).
  bool Import(const std::string& file) {
    ac_object* group = nullptr;
    if (!loaded.Import(file, group)) {
      events.push_back("import '" + file + "': no importer registered");
      outcome.Failed("no importer registered");
      return false;
    }
    std::string what = "null";
    if (group != nullptr) what = "group " + (group->name ? "\"" + *group->name + "\"" : std::string("(unnamed)"));
    events.push_back("import '" + file + "' -> " + what);
    if (group == nullptr) outcome.Failed("import of '" + file + "' gave no object (failure)");
    LookAtWhatWasShown(FailedStatusLine("import", file));
    return group != nullptr;
  }

  bool Save(const std::string& path) {
    if (!WriteAcFile(*standin().document, path)) {
      events.push_back("save '" + path + "' failed");
      outcome.Failed("cannot write '" + path + "'");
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
        outcome.Failed("select '" + name + "': no such object");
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
      // A failed import is the plug-in's failure; the script goes on.
      s.Import(words[1]);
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
  host_common::IgnoreFileSizeSignal();
  host_common::common_options options;
  std::vector<std::string> command;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // A command's own options (--select, --save) and what follows them stay
    // with the command.
    const bool command_option = !command.empty() && (word == "--select" || word == "--save");
    if (options_ended || (word.rfind("--", 0) != 0 && word != "-h") || command_option) {
      command.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    const host_common::option_read read = host_common::ReadCommonOption(argc, argv, i, options);
    if (read == host_common::option_read::help) {
      std::cout << kUsage;
      return host_common::kExitDone;
    }
    if (read == host_common::option_read::missing_value) {
      std::cerr << "ac3d-standin: option '" << word << "' needs a value\n" << kUsage;
      return host_common::kExitUsage;
    }
    if (read == host_common::option_read::other) {
      std::cerr << "ac3d-standin: unknown option '" << word << "'\n" << kUsage;
      return host_common::kExitUsage;
    }
  }
  if (command.empty()) {
    std::cerr << "ac3d-standin: no command\n" << kUsage;
    return host_common::kExitUsage;
  }
  // The command line's file names, from the starting folder, before the
  // working folder changes (the words after --select are names of objects).
  const std::string working_folder = host_common::AbsolutePath(options.cwd);
  for (size_t k = 1; k < command.size() && command[k] != "--select"; ++k) {
    if (command[k] != "--save") command[k] = host_common::CommandLinePath(command[k], working_folder);
  }
  if (!host_common::SettleCommonOptions("ac3d-standin", kPluginFile, options)) return host_common::kExitUsage;
  const std::string& plugin_path = options.plugin;
  const std::string& report_path = options.report;

  session s;
  // Before any export the plug-in logs to tm.log in its working folder, which
  // its first write starts afresh.
  s.log.Watch(host_common::AbsolutePath("tm.log"), host_common::log_watch::writing::fresh_at_first_write);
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
    if (command.size() > 3 && command[3] != "--select") {
      std::cerr << "ac3d-standin: bad command\n" << kUsage;
      return host_common::kExitUsage;
    }
    ok = s.Load(command[1]);
    if (ok) {
      if (command.size() > 3) {
        ok = s.Select(std::vector<std::string>(command.begin() + 4, command.end()));
      } else {
        SelectAll();
      }
    }
    if (ok) ok = s.Export(command[2]);
  } else if (name == "import" && (command.size() == 2 || (command.size() == 4 && command[2] == "--save"))) {
    // What the import gave is saved as the host holds it, even when the
    // import showed errors (they set the status); without an object there is
    // nothing of the file to save.
    ok = s.Import(command[1]);
    if (ok && command.size() == 4) {
      ok = s.Save(command[3]);
    } else if (command.size() == 4) {
      s.outcome.Failed("'" + command[3] + "' not saved: the import gave no object");
    }
  } else if (name == "run" && command.size() == 2) {
    ok = RunScript(s, command[1]);
  } else {
    std::cerr << "ac3d-standin: bad command\n" << kUsage;
    return host_common::kExitUsage;
  }
  // Whatever was shown since the last call on a file: no line of it names a
  // failed call.
  s.LookAtWhatWasShown(std::string());

  if (!s.WriteReport(report_path)) s.outcome.Failed("the report could not be written");
  s.outcome.Violations(standin().violations);
  s.loaded.Unload();
  std::fflush(stdout);
  if (s.bad_input) return host_common::kExitUsage;
  if (!ok && s.outcome.Clean()) s.outcome.Failed("the command did not complete (see the report)");
  return s.outcome.Status("ac3d-standin");
}
