#include "models/tmxgl_twin_save.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"

namespace {

void LogWriteFailure(const tmliteral& format, const tmstring& path) {
  tmlog_argument_list arguments;
  arguments.AddString(&path);
  tmlog::Write(true, "tmxgl", format, arguments);
}

// Removes a twin left from an earlier save: it no longer describes the file
// beside it. Only a regular file is a twin; anything else in its place stays.
void RemoveStaleTwin(const tmstring& text_path) {
  std::string native;
  if (text_path.IsEmpty() || !tmsysfile::ToNativePath(text_path, native)) return;
  std::error_code ignored;
  if (std::filesystem::is_regular_file(native, ignored)) std::filesystem::remove(native, ignored);
}

}  // namespace

tmxgl_twin_save::outcome tmxgl_twin_save::Save(const tm2typeinfobase& type, void* object, const tmstring& path,
                                               const twin& text, const failure_lines& lines) {
  tm2file file;
  if (!file.SaveBinary(path, type, object, true, tmstring())) {
    LogWriteFailure(lines.file, path);
    return outcome::file_failed;
  }
  if (!text.write) {
    RemoveStaleTwin(text.path);
    return outcome::written;
  }
  if (!tm2file::SaveText(text.path, type, object)) {
    LogWriteFailure(lines.text, text.path);
    RemoveStaleTwin(text.path);
    return outcome::text_failed;
  }
  return outcome::written;
}
