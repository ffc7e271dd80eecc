// How every stand-in host program decides its exit status: 0 only when the
// plug-in answered success and showed its user no error (no error message box,
// no error dialog, no error line in a summary or status text, no ERROR line in
// its log) and broke no contract of the host; otherwise 1, with the lines the
// user would have seen printed on standard error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// The message of one line of a plug-in's log: what follows its time and tag
// columns (the seconds as "%12.2f", left out when too wide; "-" and the tag
// when tags are on; ":"; blanks up to column 32). Empty for a line that does
// not have that form.
std::string_view LogMessage(std::string_view line);

// Whether a log line is an ERROR line: its message begins with "ERROR:". A
// name that holds "ERROR:" further on in a message does not make one.
bool IsLogErrorLine(std::string_view line);

// A plug-in's log file, looked at after each step that ran the plug-in: the
// ERROR lines it gained since the last look. Only what the plug-in wrote during
// this session counts, not what an earlier run left in the file. A look reads
// only what the file gained since the one before, so a long session costs the
// same per step at its end as at its start.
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
  // its message from "ERROR:" on, in file order; then looks again.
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
    std::string head;           // its first bytes and
    std::string tail;           // its last ones: a rewrite of one size and time shows in them,
                                // and an append continues the tail
    uint64_t open_line = 0;     // where its last line starts when that has no line end yet
    bool open_line_counted = false;  // that line was an ERROR line, already given
  };
  static void Look(file_state& file, std::vector<std::string>& lines);
  std::vector<file_state> files_;
};

// What the user saw in a session, gathered in one place for every host: the
// failures the plug-in answered (or host steps that failed), the contract
// violations, the boxes, dialogs, summary and status lines and log lines it
// showed; and the status they give.
class session_outcome {
 public:
  session_outcome() = default;
  // The lines shown are looked up through views of the kept texts.
  session_outcome(const session_outcome&) = delete;
  session_outcome& operator=(const session_outcome&) = delete;

  // The plug-in answered failure (or a host step failed): why, in one line.
  void Failed(const std::string& reason);
  // A call the host's contract forbids, as the host recorded it.
  void Violation(const std::string& what);
  void Violations(const std::vector<std::string>& what);
  // A message box or dialog with these style flags: an alert box counts as
  // one line of its text.
  void Box(uint32_t type, std::string_view text);
  // A line of a summary, a dialog or a status text: it counts when it reads
  // as an error (IsErrorLine).
  void TextLine(std::string_view line);
  // The ERROR lines the log gained since the last look, but those that
  // `excused` answers true for.
  void Log(log_watch& log, const std::function<bool(std::string_view)>& excused = {});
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
  std::deque<std::string> shown_;                 // in the order shown; a deque keeps them in place
  std::unordered_set<std::string_view> seen_;     // views of shown_
};

}  // namespace host_common
