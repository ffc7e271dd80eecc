#include "hosts/common/host_outcome.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "hosts/common/host_report.h"

namespace host_common {

namespace {

constexpr size_t kTailBytes = 256;

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// --- log_watch ----------------------------------------------------------------------

log_watch::file_state log_watch::Note(const std::string& path, writing mode) {
  file_state state;
  state.path = path;
  state.mode = mode;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return state;
  state.exists = true;
  state.inode = static_cast<uint64_t>(info.st_ino);
  state.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  const std::string content = ReadWhole(path);
  state.size = content.size();
  state.tail = content.substr(content.size() > kTailBytes ? content.size() - kTailBytes : 0);
  state.hash = std::hash<std::string>()(content);
  return state;
}

void log_watch::Watch(const std::string& path, writing mode) {
  for (const file_state& f : files_) {
    if (f.path == path) return;
  }
  files_.push_back(Note(path, mode));
}

std::vector<std::string> log_watch::NewErrorLines() {
  std::vector<std::string> lines;
  for (file_state& before : files_) {
    file_state now = Note(before.path, before.mode);
    now.written = before.written;
    const bool changed = now.exists && (!before.exists || now.size != before.size || now.inode != before.inode ||
                                        now.modified_ns != before.modified_ns || now.hash != before.hash);
    if (!changed) {
      before = std::move(now);
      continue;
    }
    const std::string content = ReadWhole(before.path);
    // Where this session's part starts: all of a file the plug-in started
    // afresh (or that is new, or shorter, or no longer ends as it did), else
    // what was appended.
    size_t from = 0;
    const bool fresh = before.mode == writing::fresh_at_first_write && !before.written;
    if (!fresh && before.exists && content.size() >= before.size &&
        content.compare(before.size - before.tail.size(), before.tail.size(), before.tail) == 0) {
      from = before.size;
    }
    size_t at = from;
    while (at < content.size()) {
      size_t end = content.find('\n', at);
      if (end == std::string::npos) end = content.size();
      const std::string_view line(content.data() + at, end - at);
      const size_t error = line.find("ERROR:");
      if (error != std::string_view::npos) lines.emplace_back(Trimmed(line.substr(error)));
      at = end + 1;
    }
    now.written = true;
    before = std::move(now);
  }
  return lines;
}

// --- session_outcome ------------------------------------------------------------------

void session_outcome::Failed(const std::string& reason) { reasons_.push_back(reason); }

void session_outcome::Shown(std::string_view line) {
  const std::string text(Trimmed(line));
  if (text.empty() || std::find(shown_.begin(), shown_.end(), text) != shown_.end()) return;
  shown_.push_back(text);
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
