/*
 * Keeps the process-wide journal and turns it into JSON Lines. Every record takes a number from
 * NextSequence when it is made, and violations, stored as bare strings, get their numbers in a
 * parallel list. JournalAsJsonLines builds one line per record of every kind, sorts all lines by
 * number and joins them, so the output follows the order events happened in. ClearJournal empties
 * both the journal and the violation numbers but leaves the counter running, so numbers never
 * repeat.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

#include "sdk/win/wininternal.h"
#include "sdk/win/wintext.h"

namespace winstandin {

namespace detail {

// Function-local statics are built on first use, so records can be made from any file without an
// initialisation order.
journal& MutableJournal() {
  static journal the_journal;
  return the_journal;
}

// The first number handed out is 1.
uint64_t NextSequence() {
  static uint64_t next = 0;
  return ++next;
}

}  // namespace detail

namespace {

// Violations are ordered among the other records too.
std::vector<uint64_t>& ViolationSequences() {
  // Index i holds the number of violations[i]; RecordViolation pushes both together.
  static std::vector<uint64_t> sequences;
  return sequences;
}

// Unlisted enum values print as "unknown".
const char* KindName(win_control_kind kind) {
  switch (kind) {
    case win_control_kind::push_button: return "push_button";
    case win_control_kind::default_push_button: return "default_push_button";
    case win_control_kind::group_box: return "group_box";
    case win_control_kind::static_text: return "static_text";
    case win_control_kind::bitmap: return "bitmap";
    case win_control_kind::auto_radio_button: return "auto_radio_button";
    case win_control_kind::auto_check_box: return "auto_check_box";
    case win_control_kind::edit: return "edit";
    case win_control_kind::list_box: return "list_box";
  }
  return "unknown";
}

const char* ModuleEventName(module_event_kind kind) {
  switch (kind) {
    case module_event_kind::loaded: return "loaded";
    case module_event_kind::load_failed: return "load_failed";
    case module_event_kind::unloaded: return "unloaded";
    case module_event_kind::thread_notices_off: return "thread_notices_off";
  }
  return "unknown";
}

void AppendJsonString(std::string& out, const std::string& utf8) {
  out += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void AppendJsonText(std::string& out, const std::u16string& text) { AppendJsonString(out, Utf16ToUtf8(text)); }

// Adds a comma unless the object was just opened; every caller starts its object with '{', which
// also keeps back() off an empty string.
void AppendField(std::string& out, const char* name) {
  if (out.back() != '{') out += ',';
  AppendJsonString(out, name);
  out += ':';
}

// Fields come in a fixed order; centred_on appears only when centred, and items and tab_stops only
// for list boxes.
std::string DialogLine(const dialog_record& d) {
  std::string out = "{";
  AppendField(out, "event");
  out += "\"dialog\"";
  AppendField(out, "module");
  AppendJsonString(out, d.module);
  AppendField(out, "id");
  out += std::to_string(d.template_id);
  AppendField(out, "owner");
  if (d.has_owner) {
    AppendJsonText(out, d.owner);
  } else {
    out += "null";
  }
  AppendField(out, "caption");
  AppendJsonText(out, d.caption);
  AppendField(out, "centred");
  out += d.centred ? "true" : "false";
  if (d.centred) {
    AppendField(out, "centred_on");
    AppendJsonText(out, d.centred_on);
  }
  AppendField(out, "controls");
  out += '[';
  for (size_t i = 0; i < d.controls.size(); ++i) {
    const control_state& c = d.controls[i];
    if (i != 0) out += ',';
    out += '{';
    AppendField(out, "id");
    out += std::to_string(c.id);
    AppendField(out, "kind");
    AppendJsonString(out, KindName(c.kind));
    AppendField(out, "text");
    AppendJsonText(out, c.text);
    AppendField(out, "checked");
    out += c.checked ? "true" : "false";
    AppendField(out, "visible");
    out += c.visible ? "true" : "false";
    AppendField(out, "enabled");
    out += c.enabled ? "true" : "false";
    if (c.kind == win_control_kind::list_box) {
      AppendField(out, "items");
      out += '[';
      for (size_t k = 0; k < c.items.size(); ++k) {
        if (k != 0) out += ',';
        AppendJsonText(out, c.items[k]);
      }
      out += ']';
      AppendField(out, "tab_stops");
      out += '[';
      for (size_t k = 0; k < c.tab_stops.size(); ++k) {
        if (k != 0) out += ',';
        out += std::to_string(c.tab_stops[k]);
      }
      out += ']';
    }
    out += '}';
  }
  out += ']';
  AppendField(out, "scripted");
  out += d.scripted ? "true" : "false";
  AppendField(out, "stuck");
  out += d.stuck ? "true" : "false";
  AppendField(out, "missing_template");
  out += d.missing_template ? "true" : "false";
  AppendField(out, "result");
  out += std::to_string(d.result);
  out += '}';
  return out;
}

std::string MessageBoxLine(const message_box_record& m) {
  std::string out = "{";
  AppendField(out, "event");
  out += "\"message_box\"";
  AppendField(out, "owner");
  if (m.has_owner) {
    AppendJsonText(out, m.owner);
  } else {
    out += "null";
  }
  AppendField(out, "caption");
  AppendJsonText(out, m.caption);
  AppendField(out, "text");
  AppendJsonText(out, m.text);
  AppendField(out, "type");
  out += std::to_string(m.type);
  AppendField(out, "result");
  out += std::to_string(m.result);
  out += '}';
  return out;
}

std::string ProgressLine(const progress_record& p) {
  std::string out = "{";
  AppendField(out, "event");
  out += "\"progress\"";
  AppendField(out, "title");
  if (p.has_title) {
    AppendJsonText(out, p.title);
  } else {
    out += "null";
  }
  AppendField(out, "updates");
  out += '[';
  for (size_t k = 0; k < p.updates.size(); ++k) {
    if (k != 0) out += ',';
    out += std::to_string(p.updates[k]);
  }
  out += ']';
  AppendField(out, "ended");
  out += p.ended ? "true" : "false";
  out += '}';
  return out;
}

std::string ModuleLine(const module_record& m) {
  std::string out = "{";
  AppendField(out, "event");
  out += "\"module\"";
  AppendField(out, "kind");
  AppendJsonString(out, ModuleEventName(m.kind));
  AppendField(out, "path");
  AppendJsonString(out, m.path);
  // reason appears only for failed loads, left_process only for unloads.
  if (m.kind == module_event_kind::load_failed) {
    AppendField(out, "reason");
    AppendJsonString(out, m.reason);
  }
  if (m.kind == module_event_kind::unloaded) {
    AppendField(out, "left_process");
    out += m.left_process ? "true" : "false";
  }
  out += '}';
  return out;
}

std::string ViolationLine(const std::string& what) {
  std::string out = "{";
  AppendField(out, "event");
  out += "\"violation\"";
  AppendField(out, "what");
  AppendJsonString(out, what);
  out += '}';
  return out;
}

}  // namespace

// First control with the id in template order, or null.
const control_state* dialog_record::Control(int id) const {
  for (const control_state& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const journal& Journal() { return detail::MutableJournal(); }

void ClearJournal() {
  // Assigning a fresh journal drops every record; the violation numbers go too so the two lists
  // stay paired.
  detail::MutableJournal() = journal();
  ViolationSequences().clear();
}

void RecordViolation(const std::string& what) {
  detail::MutableJournal().violations.push_back(what);
  ViolationSequences().push_back(detail::NextSequence());
}

std::string JournalAsJsonLines() {
  const journal& j = Journal();
  std::vector<std::pair<uint64_t, std::string>> lines;
  for (const dialog_record& d : j.dialogs) lines.emplace_back(d.sequence, DialogLine(d));
  for (const message_box_record& m : j.message_boxes) lines.emplace_back(m.sequence, MessageBoxLine(m));
  for (const progress_record& p : j.progress) lines.emplace_back(p.sequence, ProgressLine(p));
  for (const module_record& m : j.modules) lines.emplace_back(m.sequence, ModuleLine(m));
  const std::vector<uint64_t>& sequences = ViolationSequences();
  // Pairs each violation with its number by index.
  for (size_t i = 0; i < j.violations.size() && i < sequences.size(); ++i) {
    lines.emplace_back(sequences[i], ViolationLine(j.violations[i]));
  }
  // Numbers are distinct, so the unstable sort gives one order; a dialog takes its number on
  // entry, so violations raised while it runs follow its line.
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& line : lines) {
    out += line.second;
    out += '\n';
  }
  return out;
}

bool WriteJournal(const std::string& utf8_path) {
  // Binary mode keeps '\n' line ends on every platform; trunc replaces an older journal.
  std::ofstream out(utf8_path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::string text = JournalAsJsonLines();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // False when the file can't be opened or the write or flush fails.
  return static_cast<bool>(out.flush());
}

}  // namespace winstandin
