#include "hosts/common/model_units.h"

#include "hosts/common/assimp_import.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/scene.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double kCentimetresPerMetre = 100.0;
constexpr double kCentimetresPerMillimetre = 0.1;

// Everything before the end of a root element's start tag (declaration,
// comments, the tag with its namespaces) fits in this; a file that has not
// ended it by then has no unit to be found by a reader that stops in time.
// A package's relationships part must fit in it whole.
constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kChunk = 16384;

// What Assimp's package reader looks for: the relationships part, the type of
// the relationship that names the model part, and the longest entry name it
// maps (longer ones it skips).
constexpr std::string_view kRelationshipsPart = "_rels/.rels";
constexpr std::string_view kModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
constexpr unsigned kMaxEntryName = 256;
// Assimp inflates an entry in pieces of at most this many bytes, each of which
// must come whole.
constexpr unsigned kInflatePiece = 65535;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Lower case without the surrounding blanks.
std::string Normalised(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) != 0 || c == '_' || c == ':' || u >= 0x80;
}

bool IsName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
  });
}

void AppendUtf8(uint32_t code, std::string& out) {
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

// An attribute value as an XML reader hands it over: a literal tab, line feed
// or carriage return becomes a space (a CR LF pair one space), the five named
// entities and numeric character references become their characters. False
// for a value that is no well-formed XML: '<', an entity no document type
// declares here, a reference to no XML character.
bool AttributeValue(std::string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') return false;
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += ' ';
      continue;
    }
    if (c == '\n' || c == '\t') {
      out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const size_t end = raw.find(';', i);
    if (end == std::string_view::npos) return false;
    const std::string_view name = raw.substr(i + 1, end - i - 1);
    i = end;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    const auto named =
        std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& e) { return e.first == name; });
    if (named != std::end(kNamed)) {
      out += named->second;
      continue;
    }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    // Any number of digits, leading zeros included; a value past the last
    // character stays past it, whatever digits follow.
    constexpr uint32_t kPastLast = 0x110000;
    uint32_t code = 0;
    for (const char d : digits) {
      const auto u = static_cast<unsigned char>(d);
      if (hex ? std::isxdigit(u) == 0 : std::isdigit(u) == 0) return false;
      const uint32_t value =
          std::isdigit(u) != 0 ? u - '0' : static_cast<uint32_t>(std::tolower(u) - 'a' + 10);
      code = std::min(code * (hex ? 16 : 10) + value, kPastLast);
    }
    const bool is_char = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!is_char) return false;
    AppendUtf8(code, out);
  }
  return true;
}

// One start tag of an XML text, as far as the text goes.
struct start_tag {
  enum state { complete, cut_short, malformed } status = malformed;
  std::string_view name;
  // Names and values as written, before XML reads them.
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  size_t end = 0;      // just after its '>'
  bool empty = false;  // ends in "/>"
  bool strict = true;  // names well-formed, attributes apart by blanks
};

// Reads the start tag at text[at] == '<'.
start_tag ReadStartTag(std::string_view text, size_t at) {
  start_tag tag;
  size_t i = at + 1;
  const auto name_end = [&](size_t from) {
    while (from < text.size() && !IsXmlSpace(text[from]) && text[from] != '/' && text[from] != '>' &&
           text[from] != '=') {
      ++from;
    }
    return from;
  };
  const auto skip_space = [&] {
    const size_t from = i;
    while (i < text.size() && IsXmlSpace(text[i])) ++i;
    return i > from;
  };
  size_t end = name_end(i);
  if (end == text.size()) return tag.status = start_tag::cut_short, tag;
  tag.name = text.substr(i, end - i);
  if (tag.name.empty()) return tag;
  tag.strict = IsName(tag.name);
  i = end;
  for (;;) {
    const bool spaced = skip_space();
    if (i == text.size()) return tag.status = start_tag::cut_short, tag;
    if (text[i] == '>' || text[i] == '/') {
      if (text[i] == '/' && i + 1 == text.size()) return tag.status = start_tag::cut_short, tag;
      if (text[i] == '/' && text[i + 1] != '>') return tag;
      tag.empty = text[i] == '/';
      tag.end = i + (tag.empty ? 2 : 1);
      tag.status = start_tag::complete;
      return tag;
    }
    if (!spaced) tag.strict = false;
    end = name_end(i);
    if (end == text.size()) return tag.status = start_tag::cut_short, tag;
    const std::string_view name = text.substr(i, end - i);
    if (name.empty()) return tag;
    if (!IsName(name)) tag.strict = false;
    i = end;
    skip_space();
    if (i == text.size()) return tag.status = start_tag::cut_short, tag;
    if (text[i] != '=') return tag;
    ++i;
    skip_space();
    if (i == text.size()) return tag.status = start_tag::cut_short, tag;
    const char quote = text[i];
    if (quote != '"' && quote != '\'') return tag;
    const size_t close = text.find(quote, i + 1);
    if (close == std::string_view::npos) return tag.status = start_tag::cut_short, tag;
    tag.attributes.emplace_back(name, text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
}

// Where the next element's start tag begins in text[from...], past the
// declaration, processing instructions, comments, a document type and end
// tags; npos when the text ends first. `malformed` when something else than
// markup stands before it; `named` when a processing instruction whose target
// is `name` does.
size_t NextStartTag(std::string_view text, size_t from, std::string_view name, bool& malformed, bool& named) {
  malformed = false;
  named = false;
  size_t i = from;
  while (i < text.size()) {
    if (text[i] != '<') {
      if (!IsXmlSpace(text[i])) return malformed = true, std::string_view::npos;
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    size_t skip_to = std::string_view::npos;
    if (rest.size() < 2) return std::string_view::npos;
    if (rest[1] == '?') {
      skip_to = rest.find("?>");
      if (skip_to == std::string_view::npos) return std::string_view::npos;
      // Its target, as a reader that keeps processing instructions as nodes
      // names them: up to a blank or the '?' of its end.
      const std::string_view target = rest.substr(2, skip_to - 2);
      if (target.substr(0, target.find_first_of(" \t\r\n?")) == name) named = true;
      skip_to += 2;
    } else if (rest.starts_with("<!--")) {
      skip_to = rest.find("-->", 4);
      if (skip_to != std::string_view::npos) skip_to += 3;
    } else if (rest.size() < 4 && std::string_view("<!--").starts_with(rest)) {
      return std::string_view::npos;
    } else if (rest[1] == '!') {
      // A document type, with brackets around its internal subset.
      int depth = 0;
      char quote = 0;
      for (size_t k = 2; k < rest.size(); ++k) {
        const char c = rest[k];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          skip_to = k + 1;
          break;
        }
      }
    } else if (rest[1] == '/') {
      skip_to = rest.find('>');
      if (skip_to != std::string_view::npos) skip_to += 1;
    } else {
      return i;
    }
    if (skip_to == std::string_view::npos) return std::string_view::npos;
    i += skip_to;
  }
  return std::string_view::npos;
}

// Reads a text `read` hands out (nothing more at its end or on an error)
// until `done` says that what came so far is enough, or kMaxHead bytes came.
// True when `done` said so. `done` reads the text from its start each time,
// so each read takes as much again as came before: the work stays within
// twice that of the last look, whatever the text holds.
bool ReadUntil(const std::function<long(char*, size_t)>& read, const std::function<bool(std::string_view)>& done,
               std::string& text) {
  size_t want = kChunk;
  std::vector<char> chunk;
  while (text.size() < kMaxHead) {
    chunk.resize(std::min(want, kMaxHead - text.size()));
    const long got = read(chunk.data(), chunk.size());
    if (got <= 0) break;
    text.append(chunk.data(), static_cast<size_t>(got));
    if (done(text)) return true;
    want = text.size();
  }
  return done(text);
}

// The root element of an XML text: whether it was found whole, and its unit.
struct root_unit {
  enum state { found, absent, cut_short, malformed, other_root, bad_value, named_before } status = cut_short;
  std::string unit;
};

// Assimp's readers take the first node named exactly `root_name` (the 3MF
// reader among the top-level ones): its unit counts when that node is the
// root element. A prefixed root, or another root holding such an element, or
// a processing instruction of that name before the root (which those readers
// would take instead), is another root.
root_unit RootUnit(std::string_view text, std::string_view root_name) {
  root_unit result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool malformed = false, named = false;
  const size_t at = NextStartTag(text, 0, root_name, malformed, named);
  if (named) return result.status = root_unit::named_before, result;
  if (malformed) return result.status = root_unit::malformed, result;
  if (at == std::string_view::npos) return result;
  const start_tag tag = ReadStartTag(text, at);
  // The unit counts as soon as it is read, whatever follows it in the tag.
  for (const auto& [name, value] : tag.attributes) {
    if (name != "unit") continue;
    if (tag.name != root_name) return result.status = root_unit::other_root, result;
    if (!AttributeValue(value, result.unit)) {
      result.unit = std::string(value);
      return result.status = root_unit::bad_value, result;
    }
    return result.status = root_unit::found, result;
  }
  if (tag.status == start_tag::cut_short) return result;
  if (tag.status == start_tag::malformed) return result.status = root_unit::malformed, result;
  result.status = tag.name == root_name ? root_unit::absent : root_unit::other_root;
  return result;
}

// The unit names each format defines, as centimetres.
struct unit_name {
  const char* name;
  double centimetres;
};
constexpr unit_name kUnits3mf[] = {{"micron", 0.0001}, {"millimeter", 0.1}, {"centimeter", 1.0},
                                   {"inch", 2.54},     {"foot", 30.48},     {"meter", 100.0}};
constexpr unit_name kUnitsAmf[] = {
    {"millimeter", 0.1}, {"inch", 2.54}, {"feet", 30.48}, {"meter", 100.0}, {"micron", 0.0001}};

[[noreturn]] void Unreadable(const std::string& why) {
  throw model_units::refused("its unit cannot be read: " + why);
}

[[noreturn]] void Damaged(const std::string& why) { throw model_units::refused(why); }

struct zip_closer {
  void operator()(void* zip) const { unzClose(zip); }
};
using zip_file = std::unique_ptr<void, zip_closer>;

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// An entry of a zip as Assimp's zip layer maps it: under its simplified name,
// with the size its central directory states (as the platform's unsigned long
// holds it, as Assimp takes it).
struct zip_part {
  unz64_file_pos position{};
  uLong size = 0;
  bool encrypted = false;
};

// An entry name as Assimp's zip layer simplifies it: backslashes become
// slashes, every '.' and '/' at its start goes, then, while a "/../" is left,
// the first one folds away with the folder before it: from the '/' in front
// of that folder up to, not with, the '/' that ends the "/../" ("a/b/../c"
// becomes "a/c"). False where that layer fails on the name: a "/../" whose
// folder has no '/' in front of it, the name's first folder ("a/../c", and
// "a/b/../../c" after its first fold).
bool SimplifiedName(std::string& name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t start = name.find_first_not_of("./");
  name.erase(0, start == std::string::npos ? name.size() : start);
  for (size_t at = name.find("/../"); at != std::string::npos; at = name.find("/../")) {
    // Never at 0: the name no longer begins with '/'.
    const size_t before = name.rfind('/', at - 1);
    if (before == std::string::npos) return false;
    name.erase(before, at + 3 - before);
  }
  return true;
}

// The entries of a zip as Assimp's zip layer maps them, by simplified name in
// byte order, the first of equal names winning; entries of no size and names
// longer than it reads are left out, as there. The walk stops at the first
// entry whose directory record cannot be read, as there.
using zip_parts = std::map<std::string, zip_part>;

zip_parts MapParts(unzFile zip) {
  zip_parts parts;
  if (unzGoToFirstFile(zip) != UNZ_OK) return parts;
  do {
    char name[kMaxEntryName];
    unz_file_info info{};
    if (unzGetCurrentFileInfo(zip, &info, name, kMaxEntryName, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
    if (info.uncompressed_size == 0 || info.size_filename > kMaxEntryName) continue;
    std::string simplified(name, info.size_filename);
    const std::string written = simplified;
    if (!SimplifiedName(simplified))
      Damaged("its package holds the part name '" + written + "', which cannot be read");
    zip_part part;
    part.size = info.uncompressed_size;
    part.encrypted = (info.flag & 1u) != 0;
    if (unzGetFilePos64(zip, &part.position) != UNZ_OK) continue;
    parts.emplace(std::move(simplified), part);
  } while (unzGoToNextFile(zip) != UNZ_END_OF_LIST_OF_FILE);
  return parts;
}

const zip_part* FindPart(const zip_parts& parts, const std::string& name) {
  const auto it = parts.find(name);
  return it == parts.end() ? nullptr : &it->second;
}

// Why a part does not inflate as Assimp's zip layer reads it: its stated size
// in pieces that must each come whole, then the close, which compares the
// checksum (a mismatch there stops Assimp). Empty when it does; its first
// `keep` bytes are handed to `head`. Memory: one piece, whatever the stated
// size; work: at most the stated size, less when the data ends early.
std::string Uninflatable(unzFile zip, const zip_part& part, size_t keep, std::string* head) {
  if (part.encrypted) return "is encrypted";
  unz64_file_pos position = part.position;
  if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
    return "cannot be opened";
  std::vector<char> piece(kInflatePiece);
  uLong done = 0;
  bool whole = true;
  while (done < part.size) {
    const unsigned want = static_cast<unsigned>(std::min<uLong>(part.size - done, kInflatePiece));
    if (unzReadCurrentFile(zip, piece.data(), want) != static_cast<int>(want)) {
      whole = false;
      break;
    }
    if (head != nullptr && head->size() < keep)
      head->append(piece.data(), std::min<size_t>(want, keep - head->size()));
    done += want;
  }
  const int closed = unzCloseCurrentFile(zip);
  if (!whole) return "does not inflate to its stated size";
  if (closed != UNZ_OK) return "does not match its checksum";
  return "";
}

// Whether Assimp's 3MF reader loads the part of this (simplified) name as a
// picture: a name holding "thumbnail", exactly so, whose text after its last
// '.' is "png" or "jpg" in any case.
bool LoadedAsPicture(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find("thumbnail") == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "png" || extension == "jpg";
}

// A relationship as an XML reader hands it over.
struct relationship {
  std::string id, type, target;
};

// The relationships of a package's relationships part, read strictly as XML
// (so that no text read here reads otherwise, or not at all, in Assimp's XML
// reader): each Relationship element directly inside the Relationships root,
// in order. Assimp hands its reader the part as a C string, which ends at a
// NUL byte. False with the reason for a text that is no well-formed XML or
// holds a document type declaration (which package parts must not hold).
bool ReadRelationships(std::string_view text, std::vector<relationship>& out, std::string& why) {
  text = text.substr(0, text.find('\0'));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> open;
  bool root_seen = false, in_relationships = false;
  size_t i = 0;
  const auto fail = [&](const std::string& reason) { return why = reason, false; };
  while (i < text.size()) {
    if (text[i] != '<') {
      if (open.empty() && !IsXmlSpace(text[i])) return fail("it holds text outside its root element");
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<?")) {
      const size_t end = rest.find("?>");
      if (end == std::string_view::npos) return fail("a processing instruction does not end");
      // Its target ends at the first blank inside it: looked for there only,
      // so that many instructions cost no more than their length.
      const std::string_view inside = rest.substr(2, end - 2);
      const std::string_view target = inside.substr(0, inside.find_first_of(" \t\r\n"));
      if (!IsName(target) || (Normalised(target) == "xml" && i != 0))
        return fail("it holds a misplaced declaration");
      i += end + 2;
    } else if (rest.starts_with("<!--")) {
      const size_t end = rest.find("--", 4);
      if (end == std::string_view::npos || !rest.substr(end).starts_with("-->"))
        return fail("a comment does not end");
      i += end + 3;
    } else if (rest.starts_with("<![CDATA[")) {
      const size_t end = rest.find("]]>");
      if (open.empty() || end == std::string_view::npos)
        return fail("a CDATA section is misplaced or does not end");
      i += end + 3;
    } else if (rest.starts_with("<!")) {
      return fail("it holds a document type declaration");
    } else if (rest.starts_with("</")) {
      size_t k = 2;
      while (k < rest.size() && rest[k] != '>' && !IsXmlSpace(rest[k])) ++k;
      const std::string_view name = rest.substr(2, k - 2);
      while (k < rest.size() && IsXmlSpace(rest[k])) ++k;
      if (open.empty() || name != open.back() || k == rest.size() || rest[k] != '>') {
        return fail("its elements do not nest");
      }
      open.pop_back();
      i += k + 1;
    } else {
      if (open.empty() && root_seen) return fail("it has more than one root element");
      const start_tag tag = ReadStartTag(text, i);
      std::vector<std::string_view> names;
      for (const auto& attribute : tag.attributes) names.push_back(attribute.first);
      std::sort(names.begin(), names.end());
      if (tag.status != start_tag::complete || !tag.strict ||
          std::adjacent_find(names.begin(), names.end()) != names.end()) {
        return fail("an element's start tag is malformed");
      }
      std::string id, type, target, value;
      for (const auto& [name, raw] : tag.attributes) {
        if (!AttributeValue(raw, value)) return fail("an attribute value is malformed");
        if (name == "Id") id = value;
        if (name == "Type") type = value;
        if (name == "Target") target = value;
      }
      if (open.empty()) {
        root_seen = true;
        in_relationships = tag.name == "Relationships";
      } else if (open.size() == 1 && in_relationships && tag.name == "Relationship") {
        out.push_back({std::move(id), std::move(type), std::move(target)});
      }
      if (!tag.empty) open.push_back(tag.name);
      i = tag.end;
    }
  }
  if (!root_seen || !open.empty()) return fail("it has no root element, or one that does not end");
  return true;
}

// The part of a package that Assimp reads as its model, after the checks
// above, with the first kMaxHead bytes of it; "" for none when the package
// holds no relationships part. Throws refused.
std::string CheckedModelPart(unzFile zip, std::string& head) {
  const auto parts = MapParts(zip);
  const zip_part* rels_part = FindPart(parts, std::string(kRelationshipsPart));
  if (rels_part == nullptr) return "";
  const std::string rels_name = "its relationships '" + std::string(kRelationshipsPart) + "' ";
  if (rels_part->size > kMaxHead) {
    Damaged(rels_name + "are longer than " + std::to_string(kMaxHead >> 20) + " MiB");
  }
  std::string rels;
  if (const std::string why = Uninflatable(zip, *rels_part, kMaxHead, &rels); !why.empty()) {
    Damaged(rels_name + "cannot be read: the part " + why);
  }
  std::vector<relationship> relationships;
  std::string why;
  if (!ReadRelationships(rels, relationships, why)) Damaged(rels_name + "cannot be read: " + why);
  // Assimp takes the first whole relationship of the model type, its type
  // compared exactly.
  const auto model = std::find_if(relationships.begin(), relationships.end(), [](const relationship& r) {
    return !r.id.empty() && !r.target.empty() && r.type == kModelRelationship;
  });
  if (model == relationships.end()) Damaged(rels_name + "name no model part");
  // Assimp drops one '/' at the start of the target, and a second one after
  // it, then looks the rest up under its simplified name.
  std::string name = model->target;
  if (name.starts_with('/')) name.erase(0, name.starts_with("//") ? 2 : 1);
  const std::string named = "its model part '" + model->target + "' ";
  if (!SimplifiedName(name)) Damaged(named + "is missing");
  const zip_part* part = FindPart(parts, name);
  if (part == nullptr) Damaged(named + "is missing");
  if (LoadedAsPicture(name)) Damaged(named + "is named as a thumbnail, which Assimp's 3MF reader loads as a picture");
  if (const std::string inflates = Uninflatable(zip, *part, kMaxHead, &head); !inflates.empty()) {
    Damaged(named + inflates);
  }
  return name;
}

// A zip written into memory through minizip's file functions.
struct memory_file {
  std::vector<unsigned char> bytes;
  size_t at = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* into, uLong size) {
  auto& file = *static_cast<memory_file*>(stream);
  const size_t count = std::min<size_t>(size, file.at < file.bytes.size() ? file.bytes.size() - file.at : 0);
  std::memcpy(into, file.bytes.data() + file.at, count);
  file.at += count;
  return static_cast<uLong>(count);
}
uLong ZCALLBACK MemoryWrite(voidpf, voidpf stream, const void* from, uLong size) {
  auto& file = *static_cast<memory_file*>(stream);
  if (file.bytes.size() < file.at + size) file.bytes.resize(file.at + size);
  std::memcpy(file.bytes.data() + file.at, from, size);
  file.at += size;
  return size;
}
ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<memory_file*>(stream)->at; }
long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto& file = *static_cast<memory_file*>(stream);
  const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? file.at
                                                           : file.bytes.size();
  if (offset > file.bytes.size() || base + offset > file.bytes.size()) return -1;
  file.at = static_cast<size_t>(base + offset);
  return 0;
}
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

struct zip_writer_closer {
  void operator()(void* zip) const { zipClose(zip, nullptr); }
};

// The entry at the zip's current entry copied into `out` as it is stored
// (compressed, and encrypted if it is, with its checksum and sizes), under its
// name as written. False when it cannot be read or written so. `name` and
// `piece` are room to work in, kept from entry to entry.
bool CopyEntry(unzFile zip, zipFile out, std::vector<char>& name, std::vector<char>& piece) {
  unz_file_info64 info{};
  name.resize(65536);
  if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // minizip takes the name as a C string.
  if (std::memchr(name.data(), 0, info.size_filename) != nullptr) return false;
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
  zip_fileinfo file_info{};
  file_info.tmz_date.tm_sec = info.tmu_date.tm_sec;
  file_info.tmz_date.tm_min = info.tmu_date.tm_min;
  file_info.tmz_date.tm_hour = info.tmu_date.tm_hour;
  file_info.tmz_date.tm_mday = info.tmu_date.tm_mday;
  file_info.tmz_date.tm_mon = info.tmu_date.tm_mon;
  file_info.tmz_date.tm_year = info.tmu_date.tm_year;
  file_info.dosDate = info.dosDate;
  file_info.internal_fa = info.internal_fa;
  file_info.external_fa = info.external_fa;
  // The flags kept: encrypted, and a name in UTF-8.
  constexpr uLong kKeptFlags = 0x0801;
  const int zip64 = info.uncompressed_size >= 0xFFFFFFFFu || info.compressed_size >= 0xFFFFFFFFu ? 1 : 0;
  bool copied = zipOpenNewFileInZip4_64(out, name.data(), &file_info, nullptr, 0, nullptr, 0, nullptr, method, level,
                                        1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, info.version,
                                        info.flag & kKeptFlags, zip64) == ZIP_OK;
  piece.resize(kInflatePiece);
  ZPOS64_T done = 0;
  while (copied) {
    const int got = unzReadCurrentFile(zip, piece.data(), static_cast<unsigned>(piece.size()));
    if (got <= 0) {
      copied = got == 0 && done == info.compressed_size;
      break;
    }
    done += static_cast<ZPOS64_T>(got);
    copied = zipWriteInFileInZip(out, piece.data(), static_cast<unsigned>(got)) == ZIP_OK;
  }
  unzCloseCurrentFile(zip);
  return zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK && copied;
}

// The package without the parts Assimp's 3MF reader loads as pictures, its
// other entries copied in their order; empty when it holds none. The parts
// that reader reads (`needed`: the relationships, the model part, the part
// it looks for to know a package) must copy; any other that does not is left
// out or cut short, as that reader never opens it.
std::vector<unsigned char> WithoutPictures(unzFile zip, const std::vector<std::string>& needed) {
  const zip_parts parts = MapParts(zip);
  if (std::none_of(parts.begin(), parts.end(), [](const auto& part) { return LoadedAsPicture(part.first); }))
    return {};
  memory_file memory;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = MemoryOpen;
  functions.zread_file = MemoryRead;
  functions.zwrite_file = MemoryWrite;
  functions.ztell64_file = MemoryTell;
  functions.zseek64_file = MemorySeek;
  functions.zclose_file = MemoryClose;
  functions.zerror_file = MemoryError;
  functions.opaque = &memory;
  {
    const std::unique_ptr<void, zip_writer_closer> out(zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions));
    if (!out) Damaged("its package cannot be rebuilt without its pictures");
    std::vector<char> name, piece;
    if (unzGoToFirstFile(zip) == UNZ_OK) {
      do {
        // The entry as Assimp's zip layer maps it, as MapParts reads it.
        char mapped_name[kMaxEntryName];
        unz_file_info info{};
        if (unzGetCurrentFileInfo(zip, &info, mapped_name, kMaxEntryName, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
        const bool mapped = info.uncompressed_size != 0 && info.size_filename <= kMaxEntryName;
        std::string simplified(mapped_name, mapped ? info.size_filename : 0);
        if (mapped && (!SimplifiedName(simplified) || LoadedAsPicture(simplified))) continue;
        if (!CopyEntry(zip, out.get(), name, piece) && mapped &&
            std::find(needed.begin(), needed.end(), simplified) != needed.end()) {
          Damaged("its part '" + simplified + "' cannot be copied into the package served without its pictures");
        }
      } while (unzGoToNextFile(zip) != UNZ_END_OF_LIST_OF_FILE);
    }
  }
  return std::move(memory.bytes);
}

// The parts of a package that Assimp's 3MF reader reads, its model part
// `model` among them (or looks for: "3D/3dmodel.model" tells it a package).
std::vector<std::string> NeededParts(const std::string& model) {
  return {std::string(kRelationshipsPart), model, "3D/3dmodel.model"};
}

// Serves one file, the package, from memory and every other one from disk.
class package_io : public Assimp::DefaultIOSystem {
 public:
  package_io(std::string path, std::vector<unsigned char> bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {}

  bool Exists(const char* file) const override { return path_ == file || DefaultIOSystem::Exists(file); }

  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override {
    if (path_ != file) return DefaultIOSystem::Open(file, mode);
    if (mode == nullptr || std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) return nullptr;
    return new Assimp::MemoryIOStream(bytes_.data(), bytes_.size(), false);
  }

 private:
  std::string path_;
  std::vector<unsigned char> bytes_;
};

// Whether Assimp may hand the file at `path` to its 3MF reader: unless one
// other reader alone claims the end of its name, which Assimp then takes
// without looking at the content.
bool MayReadAs3mf(const Assimp::Importer& importer, const std::string& path) {
  const size_t three_mf = importer.GetImporterIndex("3mf");
  size_t claimants = 0, claimant = 0;
  for (size_t index = 0; index < importer.GetImporterCount(); ++index) {
    std::set<std::string> extensions;
    importer.GetImporter(index)->GetExtensionList(extensions);
    const bool claims = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
      const std::string end = "." + extension;
      return end.size() <= path.size() &&
             std::equal(end.begin(), end.end(), path.end() - static_cast<std::ptrdiff_t>(end.size()),
                        [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
    });
    if (claims) ++claimants, claimant = index;
  }
  return claimants != 1 || claimant == three_mf;
}

// Which of Assimp's readers read the file: the one that reads `extension`.
bool ReadBy(const Assimp::Importer& importer, const char* extension) {
  const int read_by = importer.GetPropertyInteger("importerIndex", -1);
  return read_by >= 0 && static_cast<size_t>(read_by) == importer.GetImporterIndex(extension);
}

// Centimetres per unit that `unit` names, as `three_mf` or AMF names them.
// Throws refused.
double Centimetres(const root_unit& unit, bool three_mf) {
  const std::string_view root_name = three_mf ? "model" : "amf";
  switch (unit.status) {
    case root_unit::absent: return kCentimetresPerMillimetre;
    case root_unit::cut_short:
      Unreadable("no root element ends within the first " + std::to_string(kMaxHead >> 20) + " MiB of its model");
    case root_unit::malformed: Unreadable("its model does not begin with a root element");
    case root_unit::other_root: Unreadable("its root element is not <" + std::string(root_name) + ">");
    case root_unit::named_before:
      Unreadable("a processing instruction named " + std::string(root_name) + " stands before its root element");
    case root_unit::bad_value:
      Unreadable("its unit \"" + unit.unit + "\" is no well-formed XML attribute value");
    case root_unit::found: break;
  }
  const std::string name = Normalised(unit.unit);
  std::string names;
  const auto check = [&](const auto& table) {
    for (const unit_name& known : table) {
      if (name == known.name) return known.centimetres;
      names += (names.empty() ? "" : ", ") + std::string(known.name);
    }
    throw model_units::refused("its unit \"" + unit.unit + "\" is none of " + names);
  };
  return three_mf ? check(kUnits3mf) : check(kUnitsAmf);
}

}  // namespace

std::vector<unsigned char> model_units::PackageWithoutPictures(const std::string& path) {
  const zip_file zip(unzOpen64(path.c_str()));
  if (!zip) return {};
  std::string head;
  const std::string model = CheckedModelPart(zip.get(), head);
  return WithoutPictures(zip.get(), NeededParts(model));
}

double model_units::DeclaredCentimetres(const std::string& path, bool three_mf) {
  const std::string_view root_name = three_mf ? "model" : "amf";
  root_unit unit;
  if (three_mf) {
    const zip_file zip(unzOpen64(path.c_str()));
    if (!zip) Damaged("it is no zip file that can be read");
    std::string head;
    if (CheckedModelPart(zip.get(), head).empty()) {
      Damaged("its package has no relationships '" + std::string(kRelationshipsPart) +
              "' to name its model part");
    }
    unit = RootUnit(head, root_name);
  } else {
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) Unreadable("the file cannot be opened");
    std::string text;
    const auto read = [&](char* into, size_t size) {
      return static_cast<long>(std::fread(into, 1, size, file.get()));
    };
    ReadUntil(
        read,
        [&](std::string_view so_far) {
          unit = RootUnit(so_far, root_name);
          return unit.status != root_unit::cut_short;
        },
        text);
  }
  return Centimetres(unit, three_mf);
}

bool model_units::AxisTurn(int up, int up_sign, int front, int front_sign, int coord, int coord_sign, turn& out) {
  const auto axis = [](int a) { return a >= 0 && a <= 2; };
  const auto sign = [](int s) { return s == 1 || s == -1; };
  if (!axis(up) || !axis(front) || !axis(coord) || up == front || up == coord || front == coord) return false;
  if (!sign(up_sign) || !sign(front_sign) || !sign(coord_sign)) return false;
  turn t{};
  t[0][static_cast<size_t>(coord)] = coord_sign;
  t[1][static_cast<size_t>(up)] = up_sign;
  t[2][static_cast<size_t>(front)] = front_sign;
  // The determinant of a signed permutation: its signs times the parity of
  // the permutation (coord, up, front).
  const bool even = (coord + 1) % 3 == up;
  const int determinant = coord_sign * up_sign * front_sign * (even ? 1 : -1);
  if (determinant < 0) t[0][static_cast<size_t>(coord)] = -coord_sign;
  out = t;
  return true;
}

namespace {

double CentimetresPerModelUnit(const aiScene& scene) {
  if (scene.mMetaData == nullptr) return kCentimetresPerMetre;
  double factor = 0;
  float single = 0;
  if (scene.mMetaData->Get("UnitScaleFactor", single)) {
    factor = single;
  } else if (!scene.mMetaData->Get("UnitScaleFactor", factor)) {
    return kCentimetresPerMetre;
  }
  return std::isfinite(factor) && factor > 0 ? factor : kCentimetresPerMetre;
}

// The FBX axis system in the scene's metadata, when it names a whole one.
bool DeclaredAxes(const aiScene& scene, model_units::turn& out) {
  if (scene.mMetaData == nullptr) return false;
  static const char* const kKeys[] = {"UpAxis", "UpAxisSign", "FrontAxis", "FrontAxisSign", "CoordAxis", "CoordAxisSign"};
  int32_t values[6] = {};
  for (size_t k = 0; k < 6; ++k) {
    if (!scene.mMetaData->Get(kKeys[k], values[k])) return false;
  }
  return model_units::AxisTurn(values[0], values[1], values[2], values[3], values[4], values[5], out);
}

}  // namespace

model_units::model_units(const std::string& path, Assimp::Importer& importer)
    : path_(path), importer_(&importer), centimetres_(kCentimetresPerMetre) {
  // A file whose name another reader alone claims never reaches the 3MF one.
  if (!MayReadAs3mf(importer, path)) return;
  const bool named_3mf = assimp_import::LowerExtension(path) == ".3mf";
  const zip_file zip(unzOpen64(path.c_str()));
  if (!zip) {
    if (named_3mf) Damaged("it is no zip file that can be read");
    return;
  }
  std::string head;
  const std::string model = CheckedModelPart(zip.get(), head);
  if (model.empty()) {
    if (named_3mf) {
      Damaged("its package has no relationships '" + std::string(kRelationshipsPart) + "' to name its model part");
    }
  } else {
    // Used only if the 3MF reader reads the file; a file named as a package
    // can be read by no other, so it is refused before Assimp reads it.
    try {
      package_centimetres_ = Centimetres(RootUnit(head, "model"), true);
    } catch (const refused& e) {
      if (named_3mf) throw;
      package_refusal_ = e.what();
    }
  }
  std::vector<unsigned char> served = WithoutPictures(zip.get(), NeededParts(model));
  if (!served.empty()) importer.SetIOHandler(new package_io(path, std::move(served)));
}

void model_units::Read(const aiScene& scene) {
  if (ReadBy(*importer_, "3mf")) {
    if (!package_refusal_.empty()) throw refused(package_refusal_);
    if (package_centimetres_ <= 0) Damaged("its package has no model part that Assimp's 3MF reader could read");
    centimetres_ = package_centimetres_;
    turn_ = kZUp;
    return;
  }
  if (ReadBy(*importer_, "amf")) {
    centimetres_ = DeclaredCentimetres(path_, false);
    turn_ = kZUp;
    return;
  }
  centimetres_ = CentimetresPerModelUnit(scene);
  if (!DeclaredAxes(scene, turn_)) turn_ = kNoTurn;
}

// Scaled from centimetres in one step, so that a host in centimetres gets the
// file's factor unchanged to the last bit.
double model_units::HostUnitsPerModelUnit(double host_units_per_metre) const {
  return centimetres_ * (host_units_per_metre / kCentimetresPerMetre);
}

aiMatrix4x4 model_units::TurnMatrix() const {
  aiMatrix4x4 m;
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned c = 0; c < 3; ++c) m[r][c] = static_cast<ai_real>(turn_[r][c]);
  }
  return m;
}
