#include "hosts/common/model_units.h"

#include "hosts/common/assimp_import.h"

#include <assimp/scene.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double kCentimetresPerMetre = 100.0;
constexpr double kCentimetresPerMillimetre = 0.1;

// Everything before the end of a root element's start tag (declaration,
// comments, the tag with its namespaces) fits in this; a file that has not
// ended it by then has no unit to be found by a reader that stops in time.
constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kChunk = 16384;

// The OPC relationship that names a 3MF package's model part, and the part's
// usual name when the package names none.
constexpr std::string_view kModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
constexpr const char kDefaultModelPart[] = "3D/3dmodel.model";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Lower case without the surrounding blanks.
std::string Normalised(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// One start tag of an XML text, as far as the text goes.
struct start_tag {
  enum state { complete, cut_short, malformed } status = malformed;
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  size_t end = 0;  // just after its '>'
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
    while (i < text.size() && IsXmlSpace(text[i])) ++i;
  };
  size_t end = name_end(i);
  if (end == text.size()) return tag.status = start_tag::cut_short, tag;
  tag.name = text.substr(i, end - i);
  if (tag.name.empty()) return tag;
  i = end;
  for (;;) {
    skip_space();
    if (i == text.size()) return tag.status = start_tag::cut_short, tag;
    if (text[i] == '>' || text[i] == '/') {
      if (text[i] == '/' && i + 1 == text.size()) return tag.status = start_tag::cut_short, tag;
      if (text[i] == '/' && text[i + 1] != '>') return tag;
      tag.end = i + (text[i] == '/' ? 2 : 1);
      tag.status = start_tag::complete;
      return tag;
    }
    end = name_end(i);
    if (end == text.size()) return tag.status = start_tag::cut_short, tag;
    const std::string_view name = text.substr(i, end - i);
    if (name.empty()) return tag;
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
// markup stands before it and `text_allowed` is false.
size_t NextStartTag(std::string_view text, size_t from, bool text_allowed, bool& malformed) {
  malformed = false;
  size_t i = from;
  while (i < text.size()) {
    if (text[i] != '<') {
      if (!text_allowed && !IsXmlSpace(text[i])) return malformed = true, std::string_view::npos;
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    size_t skip_to = std::string_view::npos;
    if (rest.size() < 2) return std::string_view::npos;
    if (rest[1] == '?') {
      skip_to = rest.find("?>");
      if (skip_to != std::string_view::npos) skip_to += 2;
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

// Reads a text `read` hands out chunk by chunk (false at its end or on an
// error) until `done` says that what came so far is enough, or kMaxHead bytes
// came. True when `done` said so.
bool ReadUntil(const std::function<long(char*, size_t)>& read, const std::function<bool(std::string_view)>& done,
               std::string& text) {
  std::vector<char> chunk(kChunk);
  while (text.size() < kMaxHead) {
    const long got = read(chunk.data(), std::min(kChunk, kMaxHead - text.size()));
    if (got <= 0) break;
    text.append(chunk.data(), static_cast<size_t>(got));
    if (done(text)) return true;
  }
  return done(text);
}

// The root element of an XML text: whether it was found whole, and its unit.
struct root_unit {
  enum state { found, absent, cut_short, malformed, other_root } status = cut_short;
  std::string unit;
};

root_unit RootUnit(std::string_view text, std::string_view root_name) {
  root_unit result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool malformed = false;
  const size_t at = NextStartTag(text, 0, false, malformed);
  if (malformed) return result.status = root_unit::malformed, result;
  if (at == std::string_view::npos) return result;
  const start_tag tag = ReadStartTag(text, at);
  // The unit counts as soon as it is read, whatever follows it in the tag.
  for (const auto& [name, value] : tag.attributes) {
    if (name != "unit") continue;
    if (LocalName(tag.name) != root_name) return result.status = root_unit::other_root, result;
    result.unit = std::string(value);
    return result.status = root_unit::found, result;
  }
  if (tag.status == start_tag::cut_short) return result;
  if (tag.status == start_tag::malformed) return result.status = root_unit::malformed, result;
  result.status = LocalName(tag.name) == root_name ? root_unit::absent : root_unit::other_root;
  return result;
}

struct unit_name {
  const char* name;
  double centimetres;
};
constexpr unit_name kUnits[] = {
    {"micron", 0.0001}, {"millimeter", 0.1}, {"centimeter", 1.0}, {"inch", 2.54},
    {"foot", 30.48},    {"feet", 30.48},     {"meter", 100.0},
};

[[noreturn]] void Unreadable(const std::string& why) {
  throw model_units::refused("its unit cannot be read: " + why);
}

struct zip_closer {
  void operator()(void* zip) const { unzClose(zip); }
};
using zip_file = std::unique_ptr<void, zip_closer>;

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the current entry of `zip` until `done`; false when it cannot be opened.
bool ReadEntry(unzFile zip, const std::function<bool(std::string_view)>& done, std::string& text) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  const auto read = [&](char* into, size_t size) {
    return static_cast<long>(unzReadCurrentFile(zip, into, static_cast<unsigned>(size)));
  };
  ReadUntil(read, done, text);
  unzCloseCurrentFile(zip);
  return true;
}

// The model part a 3MF package names in its relationships, without its
// leading '/'; the usual one when it names none.
std::string ModelPartName(unzFile zip) {
  std::string rels;
  if (unzLocateFile(zip, "_rels/.rels", 1) != UNZ_OK) return kDefaultModelPart;
  ReadEntry(zip, [](std::string_view) { return false; }, rels);
  size_t at = 0;
  bool malformed = false;
  while ((at = NextStartTag(rels, at, true, malformed)) != std::string_view::npos) {
    const start_tag tag = ReadStartTag(rels, at);
    if (tag.status != start_tag::complete) break;
    at = tag.end;
    if (LocalName(tag.name) != "Relationship") continue;
    std::string_view type, target;
    for (const auto& [name, value] : tag.attributes) {
      if (name == "Type") type = value;
      if (name == "Target") target = value;
    }
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    if (Normalised(type) == kModelRelationship && !target.empty()) return std::string(target);
  }
  return kDefaultModelPart;
}

// The unit attribute of the root element `root_name` of the text `read`
// hands out.
root_unit ReadRootUnit(const std::function<bool(const std::function<bool(std::string_view)>&, std::string&)>& read,
                       std::string_view root_name) {
  root_unit unit;
  std::string head;
  const auto done = [&](std::string_view text) {
    unit = RootUnit(text, root_name);
    return unit.status != root_unit::cut_short;
  };
  if (!read(done, head)) Unreadable("its model part cannot be opened");
  return unit;
}

}  // namespace

double model_units::DeclaredCentimetres(const std::string& path, bool three_mf) {
  const std::string_view root_name = three_mf ? "model" : "amf";
  root_unit unit;
  // Every zip begins with "PK" (a local file header, or the end of an empty
  // zip's directory), which no XML text does.
  bool zipped = three_mf;
  {
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) Unreadable("the file cannot be opened");
    char magic[2] = {};
    zipped = zipped || (std::fread(magic, 1, sizeof magic, file.get()) == 2 && std::memcmp(magic, "PK", 2) == 0);
    if (!zipped) {
      // An AMF file as plain XML.
      unit = ReadRootUnit(
          [&](const std::function<bool(std::string_view)>& done, std::string& text) {
            std::rewind(file.get());
            const auto read = [&](char* into, size_t size) {
              return static_cast<long>(std::fread(into, 1, size, file.get()));
            };
            ReadUntil(read, done, text);
            return true;
          },
          root_name);
    }
  }
  if (zipped) {
    const zip_file zip(unzOpen64(path.c_str()));
    if (!zip) Unreadable("it is no zip file that can be read");
    if (three_mf) {
      const std::string part = ModelPartName(zip.get());
      if (unzLocateFile(zip.get(), part.c_str(), 1) != UNZ_OK) Unreadable("its model part '" + part + "' is missing");
    } else if (unzGoToFirstFile(zip.get()) != UNZ_OK) {
      Unreadable("its zip holds no file");
    }
    unit = ReadRootUnit([&](const std::function<bool(std::string_view)>& done,
                            std::string& text) { return ReadEntry(zip.get(), done, text); },
                        root_name);
  }
  switch (unit.status) {
    case root_unit::absent: return kCentimetresPerMillimetre;
    case root_unit::cut_short:
      Unreadable("no root element ends within the first " + std::to_string(kMaxHead >> 20) + " MiB of its model");
    case root_unit::malformed: Unreadable("its model does not begin with a root element");
    case root_unit::other_root: Unreadable("its root element is not <" + std::string(root_name) + ">");
    case root_unit::found: break;
  }
  const std::string name = Normalised(unit.unit);
  for (const unit_name& known : kUnits) {
    if (name == known.name) return known.centimetres;
  }
  throw refused("its unit \"" + unit.unit + "\" is none of " +
                (three_mf ? "micron, millimeter, centimeter, inch, foot, meter" : "millimeter, inch, feet, meter, micron"));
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

model_units::model_units(const std::string& path, const aiScene& scene) : centimetres_(CentimetresPerModelUnit(scene)) {
  const std::string extension = assimp_import::LowerExtension(path);
  if (extension == ".3mf" || extension == ".amf") {
    centimetres_ = DeclaredCentimetres(path, extension == ".3mf");
    turn_ = kZUp;
  } else if (!DeclaredAxes(scene, turn_)) {
    turn_ = kNoTurn;
  }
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
