// How every stand-in host program decides its exit status: 0 only when the
// plug-in answered success and showed its user no error (no error message box,
// no error dialog, no error line in a summary or status text, no ERROR line in
// its log); otherwise 1, with the lines the user would have seen printed on
// standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host_common {

// Whether a line of a summary, a dialog or a status text reads as an error: its
// first word is "error" in any case ("ERROR:  ...", "Error writing QGD").
bool IsErrorLine(std::string_view line);

// Whether a message box of these style flags alerts its user to a fault: the
// error icon (0x10) or the warning icon (0x30), as the plug-ins' error boxes and
// "errors were found" dialogs carry.
bool IsAlertBox(uint32_t type);

// The text of a dialog or message box as one line: its lines joined by blanks.
std::string OneLine(std::string_view text);

// A plug-in's log file, looked at after each step that ran the plug-in: the
// ERROR lines it gained since the last look. Only what the plug-in wrote during
// this session counts, not what an earlier run left in the file.
class log_watch {
 public:
  enum class writing {
    // The plug-in's first write after it is loaded starts the file afresh
    // (the first time the file changes, all of it is this session's).
    fresh_at_first_write,
    // The plug-in only ever appends to it, across loads and runs.
    appended,
  };

  // Notes `path` (absolute) as it is now; a path already watched is left as is.
  void Watch(const std::string& path, writing mode);
  // The ERROR lines written to the watched files since the last look, each
  // from "ERROR:" on, in file order; then looks again.
  std::vector<std::string> NewErrorLines();

 private:
  struct file_state {
    std::string path;
    writing mode = writing::appended;
    bool written = false;       // changed since it was first noted
    bool exists = false;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    uint64_t inode = 0;
    std::string tail;           // its last bytes, to see that an append continues them
    size_t hash = 0;            // of the whole file, to see a rewrite of one size
  };
  static file_state Note(const std::string& path, writing mode);
  std::vector<file_state> files_;
};

// What went wrong in a session, as the user saw it, and the status it gives.
class session_outcome {
 public:
  // The plug-in answered failure (or a host step failed): why, in one line.
  void Failed(const std::string& reason);
  // A line the plug-in showed its user as an error; blank lines are ignored
  // and a line shown twice (a summary repeats the log) is kept once.
  void Shown(std::string_view line);
  void Shown(const std::vector<std::string>& lines);

  bool Clean() const { return reasons_.empty() && shown_.empty(); }

  // Prints the reasons, then the lines shown, each as "<program>: <line>" on
  // standard error, and answers kExitDone or kExitPluginFailed.
  int Status(const char* program) const;

 private:
  std::vector<std::string> reasons_;
  std::vector<std::string> shown_;
};

}  // namespace host_common
