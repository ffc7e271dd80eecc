// AC3D's ".ac" text files ("AC3Db"): a header line, the palette as MATERIAL
// lines, then the object tree, each OBJECT with its optional fields, vertices,
// surfaces and "kids" count followed by that many child objects. Tokens are
// separated by blanks; a text holding blanks is quoted. The reader accepts what
// real models contain (CR LF, blank lines, unknown keywords, lines, polygons of
// any size, an object whose file ends before all its declared children) and
// refuses a damaged file with its line number. It walks the text a line at a
// time without copying it.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unordered_map>

#include "hosts/ac3d/ac3d_standin.h"
#include "hosts/common/host_words.h"

namespace ac3d_standin {

namespace {

// Deeper nesting than this is taken as a damaged file rather than risking the
// reader's stack.
constexpr int kMaxDepth = 256;
// World coordinates beyond this are refused, so that every position and every
// difference of two positions stays a finite float when the model is saved.
constexpr double kMaxCoordinate = 1e30;
// Notices listed one by one; the rest are only counted.
constexpr size_t kMaxNotices = 100;

// Thrown by any reader step and caught only in Run, which turns it into "line N: message". The
// line counts from 1.
struct parse_error {
  size_t line;
  std::string message;
};

// Row-major 3x3 rotation r and translation t, as an ".ac" rot and loc give them. Apply computes
// r·in + t, so with identity r and t (0,2,0) the point (1,0,0) lands at (1,2,0).
struct transform {
  double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double t[3] = {0, 0, 0};

  void Apply(const double in[3], double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = r[3 * i] * in[0] + r[3 * i + 1] * in[1] + r[3 * i + 2] * in[2] + t[i];
  }
  // this, then local (local applied first to a point).
  transform Then(const transform& local) const {
    // The result has r·local.r as its rotation and r·local.t + t as its translation. Applying it
    // to a point therefore equals applying local and then this. Example: with both rotations
    // identity, a parent t of (1,0,0) and a local t of (0,2,0) give out.t (1,2,0).
    transform out;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        out.r[3 * i + j] = r[3 * i] * local.r[j] + r[3 * i + 1] * local.r[3 + j] + r[3 * i + 2] * local.r[6 + j];
      }
    }
    Apply(local.t, out.t);
    return out;
  }
};

// A surface read before its object's transform is known: vertex indices
// and texture coordinates, turned into references by Finish.
struct pending_surface {
  // Owned here until Finish moves it into the object.
  std::unique_ptr<surface_record> record;
  std::vector<int> indices;
  std::vector<std::pair<float, float>> uv;
  // The 0-based number of the surface's refs line, so that Finish can report a bad index against
  // that line.
  size_t line;
};

// A one-shot parser that keeps only views into the text. The text must outlive it, and Run is
// called once.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {
    // The line feed that ends the last line does not start another one.
    line_count_ = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++line_count_;
    FindLineEnd();
  }

  // Reads the header, then top-level MATERIAL and OBJECT lines in any order until the text ends.
  // On a parse_error no document is returned, but the notices gathered so far are kept in the
  // result.
  ac_read_result Run() {
    ac_read_result result;
    auto document = std::make_unique<model>();
    // document_ and notices_ point at locals of this call, so they are valid only while Run runs.
    document_ = document.get();
    notices_ = &result.notices;
    try {
      ReadHeader();
      bool world_seen = false;
      while (NextContentLine()) {
        const std::vector<std::string> tokens = Tokens(Line());
        const std::string& keyword = tokens[0];
        if (keyword == "MATERIAL") {
          ReadMaterial(tokens);
          Advance();
        } else if (keyword == "OBJECT") {
          // Only the first "OBJECT world" fills the model's own world object. A later world line,
          // or any other top-level OBJECT, becomes a new object attached below the world at depth
          // 1.
          if (tokens.size() >= 2 && tokens[1] == "world" && !world_seen) {
            world_seen = true;
            ReadObject(document_->world, transform(), 0);
            // ReadObject leaves its last line current, so each call is followed by an Advance.
            Advance();
          } else {
            // Objects outside a world object are placed below the world.
            ac_object* object = document_->NewObject(KindOf(tokens));
            Attach(document_->world, object);
            ReadObject(object, transform(), 1);
            Advance();
          }
        } else {
          Notice("unknown keyword '" + keyword + "' skipped");
          Advance();
        }
      }
    } catch (const parse_error& e) {
      result.error = "line " + std::to_string(e.line) + ": " + e.message;
      // Notices beyond the cap are summed into one closing line on failure and on success alike.
      CountSkippedNotices();
      return result;
    }
    CountSkippedNotices();
    result.document = std::move(document);
    return result;
  }

 private:
  // at_ counts from 0, so the message gives the current line counting from 1.
  [[noreturn]] void Fail(const std::string& message) const { throw parse_error{at_ + 1, message}; }
  [[noreturn]] void FailAtEnd(const std::string& message) const {
    // At the end of the text there is no current line, so the last line of the file is reported.
    throw parse_error{line_count_, message + " (the file ends early)"};
  }

  // The first kMaxNotices notices are kept with their line; later ones only raise
  // skipped_notices_.
  void Notice(const std::string& text) {
    if (notices_->size() < kMaxNotices) {
      notices_->push_back("line " + std::to_string(at_ + 1) + ": " + text);
    } else {
      ++skipped_notices_;
    }
  }
  void CountSkippedNotices() {
    if (skipped_notices_ != 0) notices_->push_back(std::to_string(skipped_notices_) + " more notices not listed");
  }

  // The current line runs from line_start_ to line_end_ (its line feed and a
  // carriage return before it left out).
  void FindLineEnd() {
    // For a last line with no line feed, end is the text size and next_start_ lies one past it.
    // Advance clamps that back with std::min.
    size_t end = text_.find('\n', line_start_);
    if (end == std::string_view::npos) end = text_.size();
    next_start_ = end + 1;
    if (end > line_start_ && text_[end - 1] == '\r') --end;
    line_end_ = end;
  }
  std::string_view Line() const {
    // Past the last line an empty view comes back, so reading after the end never indexes outside
    // the text.
    return at_ < line_count_ ? text_.substr(line_start_, line_end_ - line_start_) : std::string_view();
  }
  void Advance() {
    ++at_;
    line_start_ = std::min(next_start_, text_.size());
    FindLineEnd();
  }
  bool AtEnd() const { return at_ >= line_count_; }

  static bool Blank(std::string_view line) {
    // Only blanks and tabs count. A line holding just "\r" has had it removed by FindLineEnd, so
    // it is blank too.
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
  }

  // Moves to the next line that holds something; false at the end.
  bool NextContentLine() {
    while (!AtEnd() && Blank(Line())) Advance();
    return !AtEnd();
  }

  std::vector<std::string> NeedLine(const char* what) {
    // This does not advance itself. Callers Advance first, and the blank lines after that are
    // skipped here.
    if (!NextContentLine()) FailAtEnd(std::string(what) + " expected");
    return Tokens(Line());
  }

  std::vector<std::string> Tokens(std::string_view line) const {
    std::vector<std::string> tokens;
    if (!host_common::SplitWords(line, host_common::kModelFileWords, tokens)) {
      Fail("a quoted text has no closing '\"'");
    }
    return tokens;
  }

  void Need(const std::vector<std::string>& tokens, size_t count, const char* what) const {
    if (tokens.size() < count) Fail(std::string("'") + tokens[0] + "' needs " + what);
  }

  double Number(const std::string& token) const {
    double value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars refuses a leading '+', so it is stepped over here. Trailing characters, "inf" and
    // "nan" are refused. For example, "+1.5" gives 1.5 and "1.5x" fails.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) Fail("'" + token + "' is not a number");
    return value;
  }

  float Float(const std::string& token) const {
    const double value = Number(token);
    // 3.4e38 is just below the largest float, so the cast below stays finite.
    if (std::fabs(value) > 3.4e38) Fail("'" + token + "' is out of range");
    return static_cast<float>(value);
  }

  // A count of lines that must follow: never more than the file still holds.
  size_t Count(const std::string& token, const char* what) const {
    long long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || value < 0) {
      Fail(std::string("'") + token + "' is not a valid " + what);
    }
    // Each counted item needs at least one line of its own, so a count above the lines after the
    // current one cannot be met. Refusing it here also keeps reserve from asking for a huge block.
    // Example: in a 10-line file with the count on line index 4, at most 5 is accepted.
    if (static_cast<unsigned long long>(value) > line_count_ - at_ - 1) {
      Fail(std::string(what) + " " + token + " is more than the file holds");
    }
    return static_cast<size_t>(value);
  }

  // A data length: the characters themselves are checked while they are read.
  size_t Length(const std::string& token) const {
    const long long value = Integer(token, 10);
    // The upper bound is 2^30 characters. The lines themselves still have to be in the file for
    // ReadData to finish.
    if (value < 0 || value > (1LL << 30)) Fail("'" + token + "' is not a valid data length");
    return static_cast<size_t>(value);
  }

  long long Integer(const std::string& token, int base) const {
    long long value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // The "0x" or "0X" prefix is dropped only in base 16 and only when digits follow, so a bare
    // "0x" fails. Negative values pass here; each caller refuses them itself.
    if (base == 16 && last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) first += 2;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end != last) Fail("'" + token + "' is not a valid number");
    return value;
  }

  void ReadHeader() {
    const std::string_view header = Line();
    if (header.size() < 5 || header.compare(0, 4, "AC3D") != 0 ||
        !std::isxdigit(static_cast<unsigned char>(header[4]))) {
      Fail("not an AC3D file (the first line must be the header, e.g. \"AC3Db\")");
    }
    Advance();
  }

  // The fields after the name may come in any order, each key followed by its count of numbers. An
  // unknown key is skipped one token at a time, so each number after it gets its own notice as
  // another unknown field.
  void ReadMaterial(const std::vector<std::string>& tokens) {
    Need(tokens, 2, "a name");
    ac_material* material = document_->NewMaterial();
    material->name = tokens[1];
    for (size_t i = 2; i < tokens.size();) {
      const std::string& key = tokens[i];
      float* target = nullptr;
      size_t n = 3;
      if (key == "rgb") target = material->rgb;
      else if (key == "amb") target = material->amb;
      else if (key == "emis") target = material->emis;
      else if (key == "spec") target = material->spec;
      else if (key == "shi") target = &material->shi, n = 1;
      else if (key == "trans") target = &material->trans, n = 1;
      if (target == nullptr) {
        Notice("unknown material field '" + key + "' skipped");
        ++i;
        continue;
      }
      // The n numbers must all lie after the key, so "rgb 1 1" at the end of the line fails here.
      if (i + n >= tokens.size()) Fail("material field '" + key + "' needs " + std::to_string(n) + " numbers");
      for (size_t k = 0; k < n; ++k) target[k] = Float(tokens[i + 1 + k]);
      i += n + 1;
    }
    // The material is made before this check. A refusal stops the whole read, so the document it
    // belongs to is dropped.
    if (document_->palette.size() >= AC3D_PALETTE_SIZE) Fail("more than 65536 materials");
    document_->palette.push_back(material);
  }

  static object_kind KindOf(const std::vector<std::string>& tokens) {
    // A missing or unknown kind word gives a group.
    if (tokens.size() < 2) return object_kind::group;
    if (tokens[1] == "world") return object_kind::world;
    if (tokens[1] == "poly") return object_kind::poly;
    if (tokens[1] == "light") return object_kind::light;
    return object_kind::group;
  }

  void Attach(ac_object* parent, ac_object* child) {
    child->parent = parent;
    // Children keep the order in which the file lists them.
    parent->children.push_back(child);
  }

  // "data N": the next N characters after this line, line feeds included.
  std::string ReadData(size_t length) {
    std::string data;
    // Lines are joined with '\n' between them. For example, "data 5" followed by "ab" and "cd"
    // reads "ab\ncd", five characters. A length of 0 reads no line at all.
    for (bool first = true; data.size() < length; first = false) {
      if (at_ + 1 >= line_count_) FailAtEnd("data text of " + std::to_string(length) + " characters");
      Advance();
      if (!first) data += '\n';
      data += Line();
    }
    // Characters of the last line beyond the length are dropped.
    if (data.size() > length) data.resize(length);
    return data;
  }

  // The object's body from the line after its OBJECT line (the current line)
  // up to its kids and their bodies; the last line read stays the current one.
  // `parent` is the world transform of the object's parent.
  void ReadObject(ac_object* object, const transform& parent, int depth) {
    // depth is 0 for the world and 1 for objects directly below it.
    if (depth > kMaxDepth) Fail("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    Advance();
    // local starts as identity, so an object without rot or loc sits exactly at its parent's
    // transform.
    transform local;
    // Vertices stay in object space until "kids", since rot and loc lines may follow numvert.
    std::vector<std::array<double, 3>> vertices;
    std::vector<pending_surface> surfaces;
    while (true) {
      const std::vector<std::string> tokens = NeedLine("'kids'");
      const std::string& key = tokens[0];
      if (key == "name") {
        Need(tokens, 2, "a text");
        object->name = tokens[1];
      } else if (key == "data") {
        Need(tokens, 2, "a length");
        const size_t length = Length(tokens[1]);
        object->data = ReadData(length);
      } else if (key == "texture") {
        Need(tokens, 2, "a file path");
        std::vector<std::string>& textures = document_->textures;
        const auto [entry, added] = texture_ids_.emplace(tokens[1], textures.size());
        if (added) textures.push_back(tokens[1]);
        object->texture = static_cast<int>(entry->second);
      } else if (key == "texrep" || key == "texoff") {
        Need(tokens, 3, "two numbers");
        float* target = key == "texrep" ? object->texrep : object->texoff;
        target[0] = Float(tokens[1]);
        target[1] = Float(tokens[2]);
      } else if (key == "rot") {
        Need(tokens, 10, "nine numbers");
        for (int i = 0; i < 9; ++i) local.r[i] = Float(tokens[1 + i]);
      } else if (key == "loc") {
        Need(tokens, 4, "three numbers");
        for (int i = 0; i < 3; ++i) local.t[i] = Float(tokens[1 + i]);
      } else if (key == "url") {
        Need(tokens, 2, "a text");
        object->url = tokens[1];
      } else if (key == "crease") {
        Need(tokens, 2, "an angle");
        object->crease = Float(tokens[1]);
      } else if (key == "numvert") {
        Need(tokens, 2, "a count");
        const size_t count = Count(tokens[1], "vertex count");
        // A second numvert replaces the vertex list read before it.
        vertices.clear();
        vertices.reserve(count);
        for (size_t i = 0; i < count; ++i) {
          Advance();
          const std::vector<std::string> v = NeedLine("a vertex");
          if (v.size() < 3) Fail("a vertex needs three numbers");
          vertices.push_back({Float(v[0]), Float(v[1]), Float(v[2])});
        }
      } else if (key == "numsurf") {
        Need(tokens, 2, "a count");
        const size_t count = Count(tokens[1], "surface count");
        // Each surface is checked against the vertex count at this point, and again in Finish.
        for (size_t i = 0; i < count; ++i) surfaces.push_back(ReadSurface(vertices.size()));
      } else if (key == "kids") {
        Need(tokens, 2, "a count");
        // The child count is not capped by Count, because a file may legitimately end with fewer
        // children. The shortfall is reported as a notice.
        const long long kids = Integer(tokens[1], 10);
        if (kids < 0) Fail("'" + tokens[1] + "' is not a valid child count");
        // The world transform is composed only here, once every rot and loc line of the object has
        // been read.
        const transform world = parent.Then(local);
        Finish(object, world, vertices, surfaces);
        for (long long i = 0; i < kids; ++i) {
          Advance();
          // Real modellers keep the children a file holds when it ends
          // before all the declared ones; the report says so.
          if (!NextContentLine()) {
            const std::string name = object->name ? *object->name : KindName(object->kind);
            // This notice is pushed directly, so it is kept even past the kMaxNotices cap.
            notices_->push_back("line " + std::to_string(line_count_) + ": object '" + name + "' declares " +
                                std::to_string(kids) + " children, " + std::to_string(i) + " present");
            return;
          }
          const std::vector<std::string> child_tokens = NeedLine("OBJECT");
          if (child_tokens[0] != "OBJECT") Fail("OBJECT expected, found '" + child_tokens[0] + "'");
          ac_object* child = document_->NewObject(KindOf(child_tokens));
          Attach(object, child);
          // The child reads with this object's world transform as its parent's.
          ReadObject(child, world, depth + 1);
        }
        // The last line of the last child stays current for the caller's Advance.
        return;
      } else if (key == "OBJECT" || key == "MATERIAL") {
        Fail("'kids' expected before '" + key + "'");
      } else if (key == "subdiv" || key == "hidden" || key == "locked" || key == "folded") {
        // Display state of the modeller; nothing the host keeps.
      } else {
        Notice("unknown keyword '" + key + "' skipped");
      }
      Advance();
    }
  }

  // Starts on the line before SURF and reads SURF with its flags, any mat lines, then "refs N" and
  // N reference lines. The refs line stays current on return.
  pending_surface ReadSurface(size_t vertex_count) {
    Advance();
    std::vector<std::string> tokens = NeedLine("SURF");
    if (tokens[0] != "SURF") Fail("SURF expected, found '" + tokens[0] + "'");
    Need(tokens, 2, "its flags");
    const long long flags = Integer(tokens[1], 16);
    if (flags < 0 || flags > 0xFFFF) Fail("surface flags '" + tokens[1] + "' out of range");
    auto record = std::make_unique<surface_record>();
    record->head.flags = static_cast<uint16_t>(flags);
    // The low four bits give the type, 0x10 means smooth and 0x20 means twosided. For example,
    // "SURF 0x32" gives type 2 (a line), smooth and twosided.
    record->type = static_cast<int>(flags & 0xF);
    record->smooth = (flags & 0x10) != 0;
    record->twosided = (flags & 0x20) != 0;
    if (record->type > kLine) Notice("surface type " + std::to_string(record->type) + " taken as a polygon");
    while (true) {
      Advance();
      tokens = NeedLine("'refs'");
      if (tokens[0] == "mat") {
        Need(tokens, 2, "a palette index");
        const long long index = Integer(tokens[1], 10);
        if (index < 0 || index > 0xFFFF) Fail("material index '" + tokens[1] + "' out of range");
        // Only the range is checked here; nothing compares the index with the palette.
        record->head.palette_index = static_cast<uint16_t>(index);
      } else if (tokens[0] == "refs") {
        break;
      } else if (tokens[0] == "SURF" || tokens[0] == "kids" || tokens[0] == "OBJECT") {
        Fail("'refs' expected before '" + tokens[0] + "'");
      } else {
        Notice("unknown keyword '" + tokens[0] + "' skipped");
      }
    }
    Need(tokens, 2, "a count");
    const size_t count = Count(tokens[1], "reference count");
    // out.line is the refs line, where Finish reports an index that a later numvert made invalid.
    pending_surface out{std::move(record), {}, {}, at_};
    out.indices.reserve(count);
    out.uv.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      Advance();
      const std::vector<std::string> ref = NeedLine("a vertex reference");
      if (ref.size() < 3) Fail("a vertex reference needs an index and two texture coordinates");
      const long long index = Integer(ref[0], 10);
      // The index is checked against the vertices read so far for this object.
      if (index < 0 || static_cast<unsigned long long>(index) >= vertex_count) {
        Fail("vertex index " + ref[0] + " out of range (the object has " + std::to_string(vertex_count) +
             " vertices)");
      }
      out.indices.push_back(static_cast<int>(index));
      out.uv.emplace_back(Float(ref[1]), Float(ref[2]));
    }
    // A polygon with fewer than three references is kept, and a notice records it.
    if (out.record->type == kPolygon && count < 3) {
      Notice("polygon with " + std::to_string(count) + " vertices kept as it is");
    }
    return out;
  }

  // Stores the object's world position, moves the vertices to world space and builds each
  // surface's references to them. Every surface head goes into surface_ids so that the host can
  // find the record behind it.
  void Finish(ac_object* object, const transform& world, const std::vector<std::array<double, 3>>& vertices,
              std::vector<pending_surface>& surfaces) {
    for (int i = 0; i < 3; ++i) {
      // The negated "<=" also refuses NaN, which fails every comparison.
      if (!(std::fabs(world.t[i]) <= kMaxCoordinate)) Fail("the object is placed out of range by its loc and rot");
      object->world_loc[i] = world.t[i];
    }
    for (const auto& v : vertices) {
      double out[3];
      world.Apply(v.data(), out);
      for (double coordinate : out) {
        if (!(std::fabs(coordinate) <= kMaxCoordinate)) Fail("a vertex lies out of range after loc and rot");
      }
      object->vertices.push_back(std::make_unique<ac_vertex>(
          ac_vertex{static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2])}));
    }
    for (auto& pending : surfaces) {
      std::unique_ptr<surface_record> record = std::move(pending.record);
      const std::vector<int>& indices = pending.indices;
      record->corners.reserve(indices.size());
      // A later numvert may have replaced the vertices the surface was read against.
      for (int index : indices) {
        // The error names the surface's refs line, not the current one.
        if (static_cast<size_t>(index) >= object->vertices.size()) {
          throw parse_error{pending.line + 1, "vertex index " + std::to_string(index) +
                                                  " out of range (the object has " +
                                                  std::to_string(object->vertices.size()) + " vertices)"};
        }
      }
      for (size_t i = 0; i < indices.size(); ++i) {
        record->AddRef(object->vertices[indices[i]].get(), indices[i], pending.uv[i].first, pending.uv[i].second);
      }
      // Registered only once the record is complete, then handed to the object.
      document_->surface_ids[&record->head] = record.get();
      object->surfaces.push_back(std::move(record));
    }
  }

  std::string_view text_;
  size_t line_count_ = 0;
  size_t at_ = 0;  // the current line's number from 0
  size_t line_start_ = 0;
  size_t line_end_ = 0;
  size_t next_start_ = 0;
  model* document_ = nullptr;
  std::vector<std::string>* notices_ = nullptr;
  size_t skipped_notices_ = 0;
  std::unordered_map<std::string, size_t> texture_ids_;
};

void AppendNumber(std::string& out, double value) {
  char text[32];
  // "%.9g" gives nine significant digits, enough for a float to read back unchanged. The ternary
  // writes -0 as 0.
  std::snprintf(text, sizeof(text), "%.9g", value == 0.0 ? 0.0 : value);
  out += text;
}

// The format has no escapes: a quoted text cannot hold a '"' or a line end,
// so those become a "'" and a blank.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  // For example, a"b followed by a line feed and c is written as "a'b c".
  for (char c : text) out += c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
  return out + "\"";
}

// A data text is counted in characters, but the reader takes a carriage
// return at the end of a line as part of the line end: carriage returns that
// end a line of the text are left out.
std::string DataText(const std::string& text) {
  // For example, "x\r\ny\r" becomes "x\ny". The length written is 3, which matches what the reader
  // takes back.
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      while (!out.empty() && out.back() == '\r') out.pop_back();
    }
    out += c;
  }
  while (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

// Fields are written in the order the reader expects, and the body always ends with kids. No rot
// line is written, because the vertices are already in world space.
void WriteObject(const ac_object& object, const model& document, const double parent_loc[3], std::string& out) {
  out += "OBJECT ";
  out += KindName(object.kind);
  out += "\n";
  if (object.name) out += "name " + Quoted(*object.name) + "\n";
  if (object.data) {
    const std::string data = DataText(*object.data);
    out += "data " + std::to_string(data.size()) + "\n" + data + "\n";
  }
  // A texture index outside the table writes no texture line.
  if (object.texture >= 0 && static_cast<size_t>(object.texture) < document.textures.size()) {
    out += "texture " + Quoted(document.textures[object.texture]) + "\n";
  }
  auto pair_line = [&out](const char* key, const auto& pair) {
    out += key;
    AppendNumber(out, pair[0]);
    out += " ";
    AppendNumber(out, pair[1]);
    out += "\n";
  };
  // Values equal to the defaults are left out; the reader starts from the same defaults.
  if (object.texrep[0] != 1 || object.texrep[1] != 1) pair_line("texrep ", object.texrep);
  if (object.texoff[0] != 0 || object.texoff[1] != 0) pair_line("texoff ", object.texoff);
  // loc is the difference of the two world positions, and the reader adds it back. For example, a
  // parent at (1,0,0) and a child at (3,0,0) give "loc 2 0 0".
  const double loc[3] = {object.world_loc[0] - parent_loc[0], object.world_loc[1] - parent_loc[1],
                         object.world_loc[2] - parent_loc[2]};
  if (loc[0] != 0 || loc[1] != 0 || loc[2] != 0) {
    out += "loc ";
    for (int i = 0; i < 3; ++i) {
      if (i > 0) out += " ";
      AppendNumber(out, loc[i]);
    }
    out += "\n";
  }
  if (object.url) out += "url " + Quoted(*object.url) + "\n";
  if (object.crease) {
    out += "crease ";
    AppendNumber(out, *object.crease);
    out += "\n";
  }
  if (!object.vertices.empty()) {
    out += "numvert " + std::to_string(object.vertices.size()) + "\n";
    for (const auto& v : object.vertices) {
      // Vertices are written relative to the object's own world_loc. With no rot written, reading
      // adds loc back and gives the same world positions.
      AppendNumber(out, static_cast<double>(v->x) - object.world_loc[0]);
      out += " ";
      AppendNumber(out, static_cast<double>(v->y) - object.world_loc[1]);
      out += " ";
      AppendNumber(out, static_cast<double>(v->z) - object.world_loc[2]);
      out += "\n";
    }
  }
  if (!object.surfaces.empty()) {
    out += "numsurf " + std::to_string(object.surfaces.size()) + "\n";
    for (const auto& s : object.surfaces) {
      int flags = s->type & 0xF;
      // Shading 1 sets the smooth bit on every surface of the object.
      if (s->smooth || object.shading == 1) flags |= 0x10;
      if (s->twosided) flags |= 0x20;
      char head[32];
      std::snprintf(head, sizeof(head), "SURF 0x%X\n", flags);
      out += head;
      out += "mat " + std::to_string(s->head.palette_index) + "\n";
      out += "refs " + std::to_string(s->corners.size()) + "\n";
      for (size_t i = 0; i < s->corners.size(); ++i) {
        // A corner without a vertex index is written as index 0.
        out += std::to_string(s->corners[i].vertex_index < 0 ? 0 : s->corners[i].vertex_index) + " ";
        AppendNumber(out, s->corners[i].ref.u);
        out += " ";
        AppendNumber(out, s->corners[i].ref.v);
        out += "\n";
      }
    }
  }
  // kids is written even when 0, because the reader needs it to close every object.
  out += "kids " + std::to_string(object.children.size()) + "\n";
  for (const ac_object* child : object.children) WriteObject(*child, document, object.world_loc, out);
}

}  // namespace

ac_read_result ReadAc(const std::string& text) { return reader(text).Run(); }

ac_read_result ReadAcFile(const std::string& path) {
  // Binary mode keeps carriage returns, which the reader drops itself at line ends.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ac_read_result result;
    result.error = "cannot open '" + path + "'";
    return result;
  }
  std::string text;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    file.read(text.data(), size);
    // gcount trims the text when fewer bytes arrive than the size reported.
    text.resize(static_cast<size_t>(file.gcount()));
  }
  ac_read_result result = ReadAc(text);
  // The modeller keeps texture paths as found: a relative path names a file
  // beside the model.
  if (result.document) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (std::string& texture : result.document->textures) {
      // For example, "tex/a.png" in "/models/car.ac" becomes "/models/tex/a.png". Paths starting
      // with '/', paths holding a backslash, and files given without a folder are left as they
      // are.
      if (!texture.empty() && texture[0] != '/' && texture.find('\\') == std::string::npos && !folder.empty()) {
        texture = (folder / texture).lexically_normal().string();
      }
    }
  }
  return result;
}

std::string WriteAc(const model& document) {
  std::string out = "AC3Db\n";
  for (const ac_material* material : document.palette) {
    // A material without a name is written as "". All six fields are written every time.
    out += "MATERIAL " + Quoted(material->name.value_or(""));
    const struct {
      const char* key;
      const float* values;
      int n;
    } fields[] = {{"rgb", material->rgb, 3},  {"amb", material->amb, 3}, {"emis", material->emis, 3},
                  {"spec", material->spec, 3}, {"shi", &material->shi, 1}, {"trans", &material->trans, 1}};
    for (const auto& field : fields) {
      out += " ";
      out += field.key;
      for (int i = 0; i < field.n; ++i) {
        out += " ";
        AppendNumber(out, field.values[i]);
      }
    }
    out += "\n";
  }
  const double origin[3] = {0, 0, 0};
  // The world gets the origin as its parent position, so its loc is its own world_loc.
  WriteObject(*document.world, document, origin, out);
  return out;
}

bool WriteAcFile(const model& document, const std::string& path) {
  const std::string text = WriteAc(document);
  // The text goes to path + ".part" first and is then renamed, so the target is touched only after
  // the whole text was written.
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << text;
    file.flush();
    if (!file) {
      file.close();
      // A failed write leaves no partial ".part" file behind.
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace ac3d_standin
