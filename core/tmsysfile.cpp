/*
 * Maps 16-bit path text to UTF-8 OS names and back, and builds whole-file reading, sizing,
 * replacing writes and folder listing on that mapping. ToNativePath and FromNativeName are
 * inverses: bytes that are not valid UTF-8 travel as units kNativeByteUnit + byte, and
 * ToNativePath refuses any text that would not read back as itself, so each text names at most one
 * file. ReadAll and GetSize go through OpenRegularFile, which applies the regular-file rule.
 * WriteAll writes a temporary file beside the target and renames it over the target. ListFiles
 * reads a folder and filters names with MatchesPattern; the process-wide g_temp_counter keeps
 * temporary names apart.
 */
#include "core/tmsysfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/tmlog.h"

namespace {

// Both '/' and '\' end a folder name, in listing patterns and in GetDirectory and GetBaseName
// alike.
bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

char16_t FoldCase(char16_t unit) {
  // Only ASCII lowercase moves to uppercase; other units compare as they are, so 'é' and 'É' do
  // not match each other.
  return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

// '*' matches any run of units, '?' exactly one; letters match in either case.
bool MatchesPattern(const char16_t* name, uint64_t name_length, const char16_t* pattern,
                    uint64_t pattern_length) {
  uint64_t n = 0;
  uint64_t p = 0;
  // star holds the pattern index of the last '*' seen, UINT64_MAX while there is none; resume is
  // the name index that '*' is currently taken to end at.
  uint64_t star = UINT64_MAX;
  uint64_t resume = 0;
  while (n < name_length) {
    if (p < pattern_length && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pattern_length && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != UINT64_MAX) {
      // On a mismatch after a '*', that '*' swallows one more name unit and matching restarts just
      // after it. For name "ab.txt" and pattern "*.TXT", '.' fails against 'a' and then 'b', so
      // resume moves to 2, where ".txt" matches ".TXT".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern_length && pattern[p] == u'*') ++p;
  // Trailing '*'s match the empty rest, so "abc" matches "abc*"; any other pattern unit left over
  // is a failure.
  return p == pattern_length;
}

// Opens a regular file for reading; -1 for anything else. O_NONBLOCK keeps a
// pipe from blocking the open before it can be refused.
int OpenRegularFile(const tmstring& path, struct stat& info, int64_t& code) {
  if (path.IsEmpty()) {
    code = tmsysfile::kEmptyPath;
    return -1;
  }
  // Every failure after the empty-path check reports kCannotOpen, including a path that
  // ToNativePath refuses.
  code = tmsysfile::kCannotOpen;
  std::string native;
  if (!tmsysfile::ToNativePath(path, native)) return -1;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  // A negative st_size is refused so that callers can cast the size to unsigned.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void LogWriteFailure(const tmstring& path, const char* reason) {
  tmlog_argument_list arguments;
  arguments.AddString(&path).AddText(reason);
  tmlog::Write(true, "tmsysfile", "cannot write file '%s': %s\n", arguments);
}

bool WriteFully(int fd, const uint8_t* data, uint64_t n) {
  while (n > 0) {
    // write is asked for at most 1 GiB at a time so the count fits size_t and ssize_t; a partial
    // write just moves on to the rest.
    const size_t chunk = n > (1u << 30) ? (1u << 30) : static_cast<size_t>(n);
    const ssize_t written = ::write(fd, data, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes would otherwise repeat forever, so it ends the loop as a failure.
    if (written == 0) return false;
    data += written;
    n -= static_cast<uint64_t>(written);
  }
  return true;
}

// Atomic so that WriteAll calls on different threads of one process never draw the same temporary
// name.
std::atomic<uint64_t> g_temp_counter{0};

}  // namespace

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes: 0xE9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
// Surrogate units would be encoded like any unit below 0x10000, so ToNativePath diverts them
// before calling this.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool tmsysfile::ToNativePath(const tmstring& path, std::string& out) {
  out.clear();
  uint64_t n = 0;
  while (n < path.Length() && path[n] != 0) ++n;
  // The length counts units up to the first 0 unit, so "a\0b" names "a"; an empty result or more
  // than kMaxPathUnits units is refused.
  if (n == 0 || n > kMaxPathUnits) return false;
  tmstring units(path.Data(), n);
  for (uint64_t i = 0; i < n; ++i) {
    const char16_t unit = units[i];
    if (unit == u'\\') {
      // The unit is rewritten too, because the round-trip check below compares against units and
      // FromNativeName gives '/' back.
      units[i] = u'/';
      out += '/';
    } else if (IsHighSurrogate(unit) && i + 1 < n && IsLowSurrogate(units[i + 1])) {
      // A valid surrogate pair becomes one code point: 0xD83D then 0xDE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600, four UTF-8 bytes.
      AppendUtf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= kNativeByteUnit + 0x80 && unit <= kNativeByteUnit + 0xFF) {
      // Units 0xDC80..0xDCFF give back the single raw byte 0x80..0xFF that FromNativeName stored;
      // units 0xDC00..0xDC7F fall through to the lone-surrogate refusal.
      out += static_cast<char>(unit - kNativeByteUnit);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // Any other lone surrogate has no file name of its own: U+FFFD in its place
      // would let two names reach one file.
      out.clear();
      return false;
    } else {
      AppendUtf8(out, unit);
    }
  }
  // Bytes kept from a native name must read back as the same units; kept bytes
  // that happen to spell UTF-8 would name the file of another text.
  if (FromNativeName(out.data(), out.size()) != units) {
    out.clear();
    return false;
  }
  return true;
}

tmstring tmsysfile::FromNativeName(const char* name, uint64_t n) {
  tmstring result;
  // Bytes are read unsigned so that values from 0x80 reach the lead-byte branches below.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(name);
  uint64_t i = 0;
  while (i < n) {
    uint32_t code = b[i];
    uint64_t extra = 0;
    uint32_t minimum = 0;
    bool valid = true;
    if (code < 0x80) {
      extra = 0;
    } else if (code >= 0xC2 && code <= 0xDF) {
      extra = 1;
      code &= 0x1F;
      minimum = 0x80;
    } else if (code >= 0xE0 && code <= 0xEF) {
      extra = 2;
      code &= 0x0F;
      minimum = 0x800;
    } else if (code >= 0xF0 && code <= 0xF4) {
      extra = 3;
      code &= 0x07;
      minimum = 0x10000;
    } else {
      valid = false;
    }
    // The sequence needs bytes i+1..i+extra, so i + extra must be below n.
    if (valid && i + extra >= n) valid = false;  // cut inside a sequence
    for (uint64_t k = 1; valid && k <= extra; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms (a value under the minimum for its length), values past U+10FFFF and encoded
    // surrogates are all treated as stray bytes, so only shortest well-formed UTF-8 decodes.
    if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    if (!valid) {
      // A byte that starts no sequence keeps its value in a unit of its own.
      result.AppendWideChar(static_cast<char16_t>(kNativeByteUnit + b[i]));
      ++i;
      continue;
    }
    // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D and 0xDC00 + 0x200.
    if (code >= 0x10000) {
      code -= 0x10000;
      result.AppendWideChar(static_cast<char16_t>(0xD800 + (code >> 10)));
      result.AppendWideChar(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      result.AppendWideChar(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return result;
}

int64_t tmsysfile::ReadAll(const tmstring& path, tmslist<uint8_t>& out) {
  struct stat info;
  int64_t code;
  const int fd = OpenRegularFile(path, info, code);
  if (fd < 0) return code;
  // The size comes from fstat on the open descriptor, and the read loop aims at exactly that many
  // bytes.
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    // An empty file returns before out is touched.
    return kEmptyFile;
  }
  // The read below overwrites every byte, or the list is emptied.
  out.Clear();
  // Grows the list by size elements without filling them; either the read loop fills them all or
  // out is emptied below.
  out.AppendForOverwrite(size);
  uint64_t done = 0;
  while (done < size) {
    const uint64_t left = size - done;
    const ssize_t got =
        ::read(fd, out.Data() + done, left > (1u << 30) ? (1u << 30) : static_cast<size_t>(left));
    if (got < 0 && errno == EINTR) continue;
    // End of file (0) or a real error stops the loop; a file that shrank since fstat then fails
    // the size check below.
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  ::close(fd);
  if (done != size) {
    out.AssignFill(0, 0);
    return kShortRead;
  }
  return static_cast<int64_t>(size);
}

int64_t tmsysfile::GetSize(const tmstring& path) {
  struct stat info;
  int64_t code;
  const int fd = OpenRegularFile(path, info, code);
  if (fd < 0) return code;
  ::close(fd);
  // Opening rather than a plain stat makes a folder, device or pipe give kCannotOpen, just as
  // ReadAll would.
  return static_cast<int64_t>(info.st_size);
}

bool tmsysfile::WriteAll(const tmstring& path, const tmslist<uint8_t>& data) {
  std::string target;
  if (!ToNativePath(path, target)) {
    LogWriteFailure(path, path.IsEmpty() ? "empty path" : "path too long");
    return false;
  }

  // Write through a link to the file it names, as opening the link would.
  struct stat info;
  bool exists = false;
  // lstat, unlike stat, reports the link itself, so only a path that is a symbolic link is
  // resolved; if realpath fails the link path is kept and stat below still follows it.
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = ::realpath(target.c_str(), nullptr);
    if (resolved != nullptr) {
      target = resolved;
      std::free(resolved);
    }
  }
  // stat fails when the target does not exist yet, which leaves exists false and the file to be
  // created.
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      LogWriteFailure(path, "not a regular file");
      return false;
    }
    // The rename needs only the folder's permission; the target's own must be
    // asked the way a direct write would ask it.
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (probe < 0) {
      LogWriteFailure(path, std::strerror(errno));
      return false;
    }
    ::close(probe);
    // exists makes the temporary file take the mode in info below; info still holds the target's
    // stat at that point.
    exists = true;
  }

  const size_t slash = target.rfind('/');
  // folder keeps its trailing '/', so the temporary file lands in the target's own folder and the
  // rename stays on one file system; with no '/' it goes in the working folder.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string temp;
  int fd = -1;
  // Up to 100 names are tried: only EEXIST moves on to the next counter value, any other error
  // stops at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[64];
    // Process id plus counter keeps names apart across processes and across calls in this one.
    std::snprintf(suffix, sizeof suffix, ".tmsysfile-%ld-%llu.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(g_temp_counter.fetch_add(1)));
    temp = folder + suffix;
    // New files get the usual mode (0666 less the umask), as a direct create would.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    LogWriteFailure(path, std::strerror(errno));
    return false;
  }

  bool ok = true;
  const char* reason = nullptr;
  // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits of st_mode.
  if (exists && ::fchmod(fd, info.st_mode & 07777) != 0) {
    ok = false;
    reason = "cannot keep the file's permissions";
  }
  if (ok && !WriteFully(fd, data.Data(), data.Count())) {
    ok = false;
    reason = std::strerror(errno);
  }
  // fsync comes before the rename so the new bytes are on disk before they replace the old file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  // close runs even after a failure so the descriptor is released; its own error counts only when
  // nothing failed before.
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  // rename replaces the target in one step, so readers see either the old file or the complete new
  // one.
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  // The temporary file is removed on any failure, including a failed rename, so the old target
  // stays as it was.
  if (!ok) {
    ::unlink(temp.c_str());
    LogWriteFailure(path, reason);
  }
  return ok;
}

tmslist<tmstring> tmsysfile::ListFiles(const tmstring& folder, const tmstring& pattern) {
  tmslist<tmstring> names;
  // An empty folder gives an empty list rather than listing the working folder.
  if (folder.IsEmpty()) return names;

  tmstring search(folder);
  // A separator is added only when folder lacks one, so "dir" and "dir/" build the same search
  // text.
  if (!IsSeparator(folder[folder.Length() - 1])) search.AppendWideChar(u'/');
  search.Append(pattern);
  // The whole search text, folder plus pattern, is held to kMaxPathUnits.
  if (search.Length() > kMaxPathUnits) return names;

  // The last component is the name pattern, the rest the folder to list.
  uint64_t split = search.Length();
  while (split > 0 && !IsSeparator(search[split - 1])) --split;
  const tmstring name_pattern = search.Tail(split);
  std::string native_folder;
  if (split == 0) {
    native_folder = ".";
  } else if (!ToNativePath(search.Left(split), native_folder)) {
    return names;
  }

  DIR* dir = ::opendir(native_folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const uint64_t length = std::strlen(entry->d_name);
    const tmstring name = FromNativeName(entry->d_name, length);
    if (!MatchesPattern(name.Data(), name.Length(), name_pattern.Data(), name_pattern.Length())) continue;
    // Links count as what they point to; folders and special files are left out.
    struct stat info;
    // Flags 0 make fstatat follow links; the regular-file test also drops "." and "..", which are
    // folders.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    tmstring* added = names.PushBack(name);
    // The extension is cut at the last '.', but not at index 0: "a.b.c" keeps "a.b", ".hidden"
    // stays whole, and a name with no '.' is unchanged.
    int64_t dot = static_cast<int64_t>(added->Length()) - 1;
    while (dot > 0 && (*added)[static_cast<uint64_t>(dot)] != u'.') --dot;
    if (dot > 0) added->Resize(static_cast<uint64_t>(dot));
  }
  ::closedir(dir);

  // Order follows tmstring::Compare on the names already stripped of their extension.
  if (names.Count() >= 2) names.Sort([](const tmstring& a, const tmstring& b) { return a.Compare(b); });
  return names;
}

tmstring tmsysfile::GetDirectory(const tmstring& path) {
  // The first unit is never examined: a lone leading separator is no folder.
  for (uint64_t i = path.Length(); i > 1; --i) {
    // For "a/b" the loop checks index 2 then 1 and returns "a/"; "/a" gives an empty text.
    if (IsSeparator(path[i - 1])) return path.Left(i);
  }
  return tmstring();
}

tmstring tmsysfile::GetBaseName(const tmstring& path) {
  uint64_t start = 0;
  // start is one past the last separator after index 0, or 0 when there is none: "dir/file.tar.gz"
  // starts at 4.
  for (uint64_t i = path.Length(); i > 1; --i) {
    if (IsSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  tmstring name = path.Tail(start);
  // Only the last '.' after index 0 is cut: "file.tar.gz" gives "file.tar" and ".rc" stays whole.
  for (uint64_t i = name.Length(); i > 1; --i) {
    if (name[i - 1] == u'.') {
      name.Resize(i - 1);
      break;
    }
  }
  return name;
}
