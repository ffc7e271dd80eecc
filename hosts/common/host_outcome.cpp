#include "hosts/common/host_outcome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "hosts/common/host_report.h"

namespace host_common {

namespace {

// How many bytes at each end of a log file a look compares.
constexpr size_t kEdgeBytes = 256;
// The log's line prefix: the seconds as "%12.2f" (left out when wider than
// 22 characters), "-" and the tag when tags are on, ":", then blanks up to
// this column, where the message starts.
constexpr size_t kTimeWidth = 12;
constexpr size_t kMaxTimeWidth = 22;
constexpr size_t kMessageColumn = 32;
constexpr std::string_view kErrorMark = "ERROR:";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the time column at the start of `line`, or 0 when there is none.
size_t TimeEnd(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  const size_t digits = at;
  while (at < line.size() && IsDigit(line[at])) ++at;
  if (at == digits || at + 3 > line.size() || line[at] != '.' || !IsDigit(line[at + 1]) || !IsDigit(line[at + 2])) {
    return 0;
  }
  at += 3;
  return at >= kTimeWidth && at <= kMaxTimeWidth ? at : 0;
}

// Up to `length` bytes of the open file from `offset`.
std::string ReadAt(int fd, uint64_t offset, uint64_t length) {
  std::string bytes(length, '\0');
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// The file as a look sees it: whether it is there, its identity and its ends.
struct file_look {
  bool exists = false;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  uint64_t inode = 0;
  std::string head;
  std::string tail;
};

file_look LookAt(int fd) {
  file_look look;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return look;
  look.exists = true;
  look.size = static_cast<uint64_t>(info.st_size);
  look.inode = static_cast<uint64_t>(info.st_ino);
  look.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  const uint64_t edge = look.size < kEdgeBytes ? look.size : kEdgeBytes;
  look.head = ReadAt(fd, 0, edge);
  look.tail = ReadAt(fd, look.size - edge, edge);
  return look;
}

// An open file descriptor, closed at the end of the scope.
struct open_file {
  explicit open_file(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~open_file() {
    if (fd >= 0) ::close(fd);
  }
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  int fd;
};

}  // namespace

bool IsErrorLine(std::string_view line) {
  line = Trimmed(line);
  constexpr std::string_view kError = "error";
  if (line.size() < kError.size()) return false;
  for (size_t i = 0; i < kError.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kError[i]) return false;
  }
  // The word itself, not a longer one ("Errors = 2" counts them).
  const char next = line.size() > kError.size() ? line[kError.size()] : ' ';
  return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'));
}

bool IsAlertBox(uint32_t type) {
  const uint32_t icon = type & 0xF0u;
  return icon == 0x10u || icon == 0x30u;
}

std::string OneLine(std::string_view text) {
  std::string line;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = Trimmed(text.substr(at, end - at));
    if (!part.empty()) {
      if (!line.empty()) line += ' ';
      line += part;
    }
    at = end + 1;
  }
  return line;
}

std::string_view LogMessage(std::string_view line) {
  size_t at = TimeEnd(line);
  if (at < line.size() && line[at] == '-') {
    at = line.find(':', at + 1);
    if (at == std::string_view::npos) return {};
  }
  if (at >= line.size() || line[at] != ':') return {};
  for (++at; at < kMessageColumn; ++at) {
    if (at >= line.size()) return {};
    if (line[at] != ' ') return {};
  }
  return line.substr(at);
}

bool IsLogErrorLine(std::string_view line) { return LogMessage(line).substr(0, kErrorMark.size()) == kErrorMark; }

// --- log_watch ----------------------------------------------------------------------

void log_watch::Watch(const std::string& path, writing mode) {
  for (const file_state& f : files_) {
    if (f.path == path) return;
  }
  file_state state;
  state.path = path;
  state.mode = mode;
  const open_file file(path);
  file_look look = LookAt(file.fd);
  state.exists = look.exists;
  state.size = look.size;
  state.modified_ns = look.modified_ns;
  state.inode = look.inode;
  state.head = std::move(look.head);
  state.tail = std::move(look.tail);
  // What an earlier run left, a line it did not end included, is not looked at.
  state.open_line = look.size;
  files_.push_back(std::move(state));
}

void log_watch::Look(file_state& before, std::vector<std::string>& lines) {
  const open_file file(before.path);
  file_look now = LookAt(file.fd);
  if (!now.exists) {
    before.exists = false;
    return;
  }
  if (before.exists && now.size == before.size && now.inode == before.inode &&
      now.modified_ns == before.modified_ns && now.head == before.head && now.tail == before.tail) {
    return;
  }
  // Where this session's new part starts: all of a file the plug-in started
  // afresh (or that is new, or shorter, or no longer holds what it held),
  // else the line that was still open at the last look.
  const bool fresh = before.mode == writing::fresh_at_first_write && !before.written;
  bool continues = !fresh && before.exists && now.inode == before.inode && now.size >= before.size &&
                   now.head.compare(0, before.head.size(), before.head) == 0;
  if (continues && !before.tail.empty()) {
    continues = ReadAt(file.fd, before.size - before.tail.size(), before.tail.size()) == before.tail;
  }
  const uint64_t from = continues ? before.open_line : 0;
  const std::string text = ReadAt(file.fd, from, now.size - from);

  bool first = true;
  size_t at = 0;
  before.open_line = from + text.size();
  bool open_line_counted = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    const bool error = IsLogErrorLine(line);
    const bool given_before = first && continues && before.open_line_counted;
    if (error && !given_before) lines.emplace_back(Trimmed(LogMessage(line)));
    if (!ended) {
      before.open_line = from + at;
      open_line_counted = error;
    }
    first = false;
    at = end + 1;
  }
  before.open_line_counted = open_line_counted;
  before.written = true;
  before.exists = true;
  before.size = from + text.size();
  before.inode = now.inode;
  before.modified_ns = now.modified_ns;
  before.head = std::move(now.head);
  before.tail = std::move(now.tail);
}

std::vector<std::string> log_watch::NewErrorLines() {
  std::vector<std::string> lines;
  for (file_state& file : files_) Look(file, lines);
  return lines;
}

// --- session_outcome ------------------------------------------------------------------

void session_outcome::Failed(const std::string& reason) { reasons_.push_back(reason); }

void session_outcome::Violation(const std::string& what) { Failed("contract violation: " + what); }

void session_outcome::Violations(const std::vector<std::string>& what) {
  for (const std::string& violation : what) Violation(violation);
}

void session_outcome::Box(uint32_t type, std::string_view text) {
  if (IsAlertBox(type)) Shown(OneLine(text));
}

void session_outcome::TextLine(std::string_view line) {
  if (IsErrorLine(line)) Shown(line);
}

void session_outcome::Log(log_watch& log, const std::function<bool(std::string_view)>& excused) {
  for (const std::string& line : log.NewErrorLines()) {
    if (!excused || !excused(line)) Shown(line);
  }
}

void session_outcome::Shown(std::string_view line) {
  const std::string_view text = Trimmed(line);
  if (text.empty() || seen_.count(text) != 0) return;
  shown_.emplace_back(text);
  seen_.insert(shown_.back());
}

void session_outcome::Shown(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Shown(line);
}

int session_outcome::Status(const char* program) const {
  for (const std::string& reason : reasons_) std::cerr << program << ": " << reason << "\n";
  for (const std::string& line : shown_) std::cerr << program << ": " << line << "\n";
  std::cerr.flush();
  return Clean() ? kExitDone : kExitPluginFailed;
}

}  // namespace host_common
