/*
 * Holds the lifetime of one save's state and the message helpers that report to the log and the
 * host console. The constructor creates the save result and loads the options file when it has
 * content. The destructor releases what the context owns: the nodes, the save result, and the
 * reference documents registered through AddLoadedDocument. PrintLine, AddError and
 * PrintErrorSummary all send the full text to the log and a shortened 7-bit copy to the console.
 * Kept errors collect in `errors` until the summary repeats and counts them.
 */
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"

#include <cstdint>
#include <string>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmsimulator_place.h"
#include "project_plugin_cinema4d/source/c4d_orvex_plugin.h"
#include "project_plugin_cinema4d/source/c4d_orvex_release.h"

c4d_orvex_export_context::c4d_orvex_export_context() : save_result(c4d_save_result::New()) {
  // Read at every save, so that a changed options file counts from the next save on.
  const tmstring path = OptionsFilePath();
  // A file is loaded only when its size is positive; otherwise `options` keeps its default values
  // and nothing is logged.
  if (tmsysfile::GetSize(path) > 0) LoadConfig(path);
}

c4d_orvex_export_context::~c4d_orvex_export_context() {
  // The context owns every node; object_table records and children lists only point at them.
  for (c4d_orvex_node* node : nodes) delete node;
  nodes.Clear();
  save_result.Reset();
  object_table.Clear();
  // Only documents added through AddLoadedDocument are freed. The host's own document sits in
  // `documents` but not in loaded_documents_, so it stays. Without a host, nothing is freed.
  for (c4dhost_document loaded : loaded_documents_) {
    if (c4d_framework::Host() != nullptr) c4d_framework::Host()->doc_free(loaded);
  }
  loaded_documents_.Clear();
}

tmstring c4d_orvex_export_context::OptionsFilePath() {
  tmstring path(c4d_orvex_plugin::Folder());
  // The release's file name begins with '/', so for release 18 the result is the plug-in folder
  // followed by "/orvex-c4d-r18-to-qgd.cfg".
  path.AppendLiteral(c4d_orvex_release::OptionsFileName());
  return path;
}

void c4d_orvex_export_context::AddLoadedDocument(c4dhost_document loaded) {
  // A null document is dropped. Otherwise the document goes into both lists: loaded_documents_ so
  // the destructor frees it, and documents so the save can reach it.
  if (loaded == nullptr) return;
  loaded_documents_.PushBack(loaded);
  documents.PushBack(loaded);
}

bool c4d_orvex_export_context::LoadConfig(tmstring path) {
  tm2typed_pointer target;
  target.type = &tm2typeinfo<orvexexp_config>::Instance();
  target.object = &options;
  tm2file file;
  const bool loaded = file.LoadFile(path, target, tmstring());

  tmlog_argument_list load_line;
  // The result is logged as 1 or 0. The option is logged even after a failed load, so the log
  // shows the value the save will use.
  load_line.AddString(&path).AddUInt64(loaded ? 1 : 0);
  tmlog::Write(false, "c4d_orvex_export", "loading config file '%s' = %u\n", load_line);
  tmlog_argument_list option_line;
  option_line.AddUInt64(options.write_text_format_qgd ? 1 : 0);
  tmlog::Write(false, "c4d_orvex_export", "  option 'write_text_format_qgd' -> %u\n", option_line);
  return loaded;
}

namespace c4d_orvex_export {

void PrintConsoleText(const tmstring& message, uint64_t limit) {
  // The text is cut at the limit; a 300-unit error shown with kErrorConsoleLimit keeps its first
  // 254 units.
  const uint64_t n = message.Length() < limit ? message.Length() : limit;
  std::string text(n, '\0');
  for (uint64_t i = 0; i < n; ++i) {
    const char16_t unit = message[i];
    // Every unit of 128 or more becomes '?', so the console gets plain 7-bit text while the log
    // keeps the full message.
    text[i] = unit < 128 ? static_cast<char>(unit) : '?';
  }
  c4d_framework::ConsolePrint(text.c_str());
}

// Forwards with an empty indent, which logs the message as it is.
void PrintLine(tmstring message) { PrintLine(static_cast<tmstring&&>(message), tmstring()); }

void PrintLine(tmstring message, const tmstring& log_indent) {
  if (log_indent.IsEmpty()) {
    tmsimulator_place::LogString("%s", message);
  } else {
    // The indent goes into the same log record as the message, while the console gets only the
    // message.
    tmstring logged(log_indent);
    logged.Append(message);
    tmsimulator_place::LogString("%s", logged);
  }
  PrintConsoleText(message, kPrintLineConsoleLimit);
}

void AddError(c4d_orvex_export_context& context, tmstring message, bool keep) {
  tmsimulator_place::LogString("%s", message);
  PrintConsoleText(message, kErrorConsoleLimit);
  // The message is moved only after logging and printing are done with it. With keep false it is
  // reported but left out of the summary.
  if (keep) context.errors.PushBackMove(static_cast<tmstring&&>(message));
}

void PrintErrorSummary(c4d_orvex_export_context& context) {
  if (context.errors.IsEmpty()) {
    PrintLine(tmstring("NO ERRORs. Good job!!!\n"));
    return;
  }
  PrintLine(tmstring("\n\n==== ERROR SUMMARY BEGIN ====================\n"));
  // The kept errors are shown again here under the shorter error console limit.
  for (const tmstring& error : context.errors) {
    tmsimulator_place::LogString("%s", error);
    PrintConsoleText(error, kErrorConsoleLimit);
  }
  // Three kept errors, for example, give the line "Errors = 3".
  tmstring count("Errors = ");
  count.Append(tmstring::FromUInt64(context.errors.Count()));
  count.AppendLiteral("\n");
  PrintLine(count);
  PrintLine(tmstring("==== ERROR SUMMARY END ====================\n\n\n"));
}

}  // namespace c4d_orvex_export
