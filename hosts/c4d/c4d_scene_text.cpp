/*
 * Parses an indented scene text into a document. SplitLines turns the text into numbered lines,
 * each with an indent and its words, and drops blank and '#' lines. A reader then walks the
 * records by indent: each record owns the run of deeper lines after it. Names in links,
 * texture-tag materials and selects are only queued while reading and are resolved after every
 * record is read, so a record may name something defined later. A 'file' record is read once into
 * a scratch document to check it, then registered with the host as a callback that rereads the
 * same shared lines into a fresh document at each load.
 */
#include "hosts/c4d/c4d_scene_text.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "hosts/common/host_words.h"

namespace c4dstandin {
namespace {

// One line that holds at least one word, so words[0] always exists and is the record's keyword;
// number is the line's 1-based place in the text, blank and comment lines included, for error
// messages.
struct line {
  int number = 0;
  int indent = 0;                  // in blanks
  std::vector<std::string> words;  // quoted words keep their quotes
};

// Strips one pair of enclosing quotes only when both ends are quotes: "\"a b\"" becomes "a b",
// while a lone quote or "\"x" stays as it is.
std::string Unquote(const std::string& word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
  return word;
}

// The empty case is refused first because strtod would consume nothing and the end test would
// still pass with 0. Trailing characters ("1.5x") and range errors (errno set) fail.
bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno == 0;
}

// Parsed as long long, then range-checked, so "2147483648" fails instead of wrapping; empty text
// is refused for the same reason as in ParseDouble.
bool ParseInt(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// "a,b,c" into n numbers.
bool ParseDoubles(const std::string& text, size_t n, double* out) {
  // Requires exactly n - 1 commas: every part but the last must end at a comma and the last must
  // have none. With n = 3, "1,2" fails at the third part for want of a comma, and "1,2,3,4" fails
  // because the third part is followed by one.
  size_t start = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t comma = text.find(',', start);
    const bool last = k + 1 == n;
    if (last != (comma == std::string::npos)) return false;
    const std::string part = text.substr(start, last ? std::string::npos : comma - start);
    if (!ParseDouble(part, out[k])) return false;
    start = comma + 1;
  }
  return true;
}

// The lines of one scene text, shared by the readers of the files in it.
using line_list = std::shared_ptr<const std::vector<line>>;

// Reads a range of lines into one document. Names that records refer to are queued in the pending
// lists and filled in by Resolve once the whole range is read.
class reader {
 public:
  // `file_depth`: how many `file` records enclose the records read.
  reader(host* files, std::string& error, int file_depth = 0)
      : files_(files), error_(error), file_depth_(file_depth) {}

  // Reads lines [begin, end) of `all`, whose records start at indent `base`.
  bool Read(const line_list& all, size_t begin, size_t end, int base, document& doc) {
    // Records of this range begin at indent base; ChildrenEnd gives each record's extent so the
    // loop jumps from one record to the next.
    const std::vector<line>& lines = *all;
    all_ = all;
    doc_ = &doc;
    links_.clear();
    size_t i = begin;
    while (i < end) {
      const line& l = lines[i];
      // After a record, the next line is never deeper than base, so this mainly catches a first
      // line indented deeper than the range's records.
      if (l.indent != base) return Fail(l, "record without a parent");
      const std::string& r = l.words[0];
      const size_t record_end = ChildrenEnd(lines, i, end);
      bool ok = true;
      if (r == "document") {
        // Fail always returns false, so "cond || Fail(...)" sets the error only when the condition
        // does not hold.
        ok = l.words.size() == 1 || Fail(l, "document takes no arguments");
        // The records that make up a document follow it as siblings at the same indent, not as
        // children.
        if (ok && record_end != i + 1) ok = Fail(lines[i + 1], "records under 'document' take no indent");
      } else if (r == "file") {
        ok = ReadFile(lines, i, record_end);
      } else if (r == "material") {
        ok = ReadMaterial(lines, i, record_end);
      } else if (r == "shader") {
        ok = ReadShader(lines, i, record_end);
      } else if (r == "object") {
        ok = ReadObject(lines, i, record_end, nullptr);
      } else if (r == "select") {
        ok = l.words.size() == 2 || Fail(l, "select NAME");
        // Kept until Resolve so that a select may name an object that appears later in the text.
        if (ok) selections_.push_back({l.number, FromUtf8(Unquote(l.words[1]))});
      } else {
        ok = Fail(l, "unknown record '" + r + "'");
      }
      if (!ok) return false;
      i = record_end;
    }
    // Resolution runs only after every record is in the document, which is what makes forward
    // references work.
    return Resolve();
  }

 private:
  struct pending_link {
    int number;
    value* target;
  };
  struct pending_select {
    int number;
    std::u16string name;
  };

  // Always false, so callers can return it directly or chain it after a test with ||.
  bool Fail(const line& l, const std::string& what) {
    error_ = "line " + std::to_string(l.number) + ": " + what;
    return false;
  }

  // One past the last line of line i's block: the following lines indented deeper than line i, up
  // to limit. For indents 0, 2, 4, 2, 0 and i = 0 the result is 4.
  static size_t ChildrenEnd(const std::vector<line>& lines, size_t i, size_t limit) {
    size_t end = i + 1;
    while (end < limit && lines[end].indent > lines[i].indent) ++end;
    return end;
  }

  // The document's names, each for the entity that the document's own
  // lookups find first: objects depth first, then materials, then shaders.
  // Built once, so that resolving costs the same for every link and select
  // however large the document.
  struct name_index {
    std::unordered_map<std::u16string, object*> objects;
    std::unordered_map<std::u16string, material*> materials;
    std::unordered_map<std::u16string, shader*> shaders;

    // Children are pushed in reverse, so pops visit objects depth first in document order; emplace
    // keeps the first entry of a name, so of two objects named "A" the earlier one in that walk
    // wins.
    explicit name_index(const document& doc) {
      std::vector<object*> stack;
      for (size_t i = doc.roots.size(); i > 0; --i) stack.push_back(doc.roots[i - 1].get());
      while (!stack.empty()) {
        object* o = stack.back();
        stack.pop_back();
        objects.emplace(o->name, o);
        for (size_t i = o->children.size(); i > 0; --i) stack.push_back(o->children[i - 1].get());
      }
      for (const auto& m : doc.materials) materials.emplace(m->name, m.get());
      for (const auto& s : doc.shaders) shaders.emplace(s->name, s.get());
    }

    template <class T>
    static T* Find(const std::unordered_map<std::u16string, T*>& names, const std::u16string& name) {
      const auto it = names.find(name);
      return it != names.end() ? it->second : nullptr;
    }
    object* Object(const std::u16string& name) const { return Find(objects, name); }
    material* Material(const std::u16string& name) const { return Find(materials, name); }
    // On a name shared across kinds, an object wins over a material and a material over a shader.
    entity* Entity(const std::u16string& name) const {
      if (object* o = Object(name)) return o;
      if (material* m = Material(name)) return m;
      return Find(shaders, name);
    }
  };

  // Fills links, then texture tags' materials, then selections, stopping at the first unknown name
  // with the line number of the record that named it. A name selected twice is appended to the
  // selection twice.
  bool Resolve() {
    const name_index names(*doc_);
    for (const pending_link& p : links_) {
      // A later value of the same id replaced the link.
      if (p.target->kind != value::type::link) continue;
      entity* target = names.Entity(FromUtf8(p.target->link_name));
      if (target == nullptr) {
        error_ = "line " + std::to_string(p.number) + ": no object, material or shader '" +
                 p.target->link_name + "'";
        return false;
      }
      p.target->link = target;
    }
    for (const pending_material& p : materials_) {
      material* target = names.Material(p.name);
      if (target == nullptr) {
        error_ = "line " + std::to_string(p.number) + ": no material '" + ToUtf8(p.name) + "'";
        return false;
      }
      p.holder->texture_material = target;
    }
    for (const pending_select& s : selections_) {
      object* o = names.Object(s.name);
      if (o == nullptr) {
        error_ = "line " + std::to_string(s.number) + ": no object '" + ToUtf8(s.name) + "' to select";
        return false;
      }
      doc_->selection.push_back(o);
    }
    return true;
  }

  // key=value into a container. False with the error set when the value does not parse.
  bool ReadValue(const line& l, const std::string& word, container& c) {
    // The value's form picks its type: a quote means text, "file:" a file name, "link:" a link
    // resolved later, "vec:" three reals, "real:" a real; any '.', 'e' or 'E', or "inf"/"nan",
    // also means a real, and anything else an int32. So "5=1e3" stores the real 1000 and "5=10"
    // the integer 10.
    const size_t eq = word.find('=');
    int32_t id = 0;
    if (eq == std::string::npos || !ParseInt(word.substr(0, eq), id))
      return Fail(l, "expected ID=VALUE: " + word);
    const std::string v = word.substr(eq + 1);
    if (!v.empty() && v.front() == '"') {
      c.SetText(id, FromUtf8(Unquote(v)));
    } else if (v.rfind("file:", 0) == 0) {
      c.SetFilename(id, FromUtf8(Unquote(v.substr(5))));
    } else if (v.rfind("link:", 0) == 0) {
      // The slot is reset before it becomes a link so nothing from an earlier value of the same id
      // survives; its address is queued so Resolve can fill in the target.
      value& slot = c.values[id];
      slot = value{};
      slot.kind = value::type::link;
      slot.link_name = Unquote(v.substr(5));
      links_.push_back({l.number, &slot});
    } else if (v.rfind("vec:", 0) == 0) {
      double xyz[3];
      if (!ParseDoubles(v.substr(4), 3, xyz)) return Fail(l, "bad vector: " + word);
      c.SetVector(id, xyz[0], xyz[1], xyz[2]);
    } else if (v.rfind("real:", 0) == 0) {
      double r = 0;
      if (!ParseDouble(v.substr(5), r)) return Fail(l, "bad real: " + word);
      c.SetReal(id, r);
    } else if (v.find_first_of(".eE") != std::string::npos || v == "inf" || v == "nan") {
      double r = 0;
      if (!ParseDouble(v, r)) return Fail(l, "bad real: " + word);
      c.SetReal(id, r);
    } else {
      int32_t i = 0;
      if (!ParseInt(v, i)) return Fail(l, "bad integer: " + word);
      c.SetInt(id, i);
    }
    return true;
  }

  // Maps the type word to the param's numeric type: text 130, real 19, vec 23, int 15; "type:N"
  // sets only the type number and leaves the value empty.
  bool ReadParam(const line& l, const std::string& word, param& p) {
    const size_t colon = word.find(':');
    if (colon == std::string::npos) return Fail(l, "expected TYPE:VALUE: " + word);
    const std::string kind = word.substr(0, colon);
    const std::string v = word.substr(colon + 1);
    // Reset first so no field of an earlier use of p survives into this one.
    p = param{};
    if (kind == "text") {
      p.type = 130;
      p.text = FromUtf8(Unquote(v));
      return true;
    }
    if (kind == "real") {
      p.type = 19;
      return ParseDouble(v, p.real) || Fail(l, "bad real: " + word);
    }
    if (kind == "vec") {
      p.type = 23;
      return ParseDoubles(v, 3, p.vector) || Fail(l, "bad vector: " + word);
    }
    // The integer is parsed before the kind is checked, so an unknown kind with a non-integer
    // value reports a bad integer rather than an unknown type.
    int32_t i = 0;
    if (!ParseInt(v, i)) return Fail(l, "bad integer: " + word);
    if (kind == "int") {
      p.type = 15;
      p.integer = i;
      return true;
    }
    if (kind == "type") {
      p.type = i;
      return true;
    }
    return Fail(l, "unknown parameter type '" + kind + "'");
  }

  bool ReadFile(const std::vector<line>& lines, size_t i, size_t end) {
    const line& l = lines[i];
    if (l.words.size() != 2) return Fail(l, "file NAME");
    if (file_depth_ >= kMaxFileNesting) {
      return Fail(l, "files nested deeper than " + std::to_string(kMaxFileNesting) + " levels");
    }
    // The file's records are read again into a fresh document at every load,
    // from the one list of lines that every file of the text shares.
    const int base = i + 1 < end ? lines[i + 1].indent : l.indent + 2;
    // Every line here is already deeper than the file line, but one shallower than the first child
    // (children at 4, then a line at 2) would have no parent inside the file.
    for (size_t k = i + 1; k < end; ++k) {
      if (lines[k].indent < base) return Fail(lines[k], "file records must share one indent");
    }
    // Reading into a throwaway document reports errors now, with line numbers, rather than at a
    // later load; the nested reader resolves names only among the file's own records.
    document check;
    reader nested(files_, error_, file_depth_ + 1);
    if (!nested.Read(all_, i + 1, end, base, check)) return false;
    if (files_ != nullptr) {
      const size_t begin = i + 1;
      // The callback keeps the shared line list alive and passes the same depth so the nesting
      // limit counts alike; its errors are ignored because these lines already passed the check
      // above.
      files_->RegisterFile(FromUtf8(Unquote(l.words[1])), [all = all_, begin, end, base, depth = file_depth_ + 1](document& d) {
        std::string ignored;
        reader again(nullptr, ignored, depth);
        again.Read(all, begin, end, base, d);
      });
    }
    return true;
  }

  // Words after the name are ID=VALUE pairs for the material's data; child records are channel,
  // layer, user and param, each exactly one step deeper.
  bool ReadMaterial(const std::vector<line>& lines, size_t i, size_t end) {
    const line& l = lines[i];
    if (l.words.size() < 2) return Fail(l, "material NAME");
    material& m = doc_->AddMaterial(FromUtf8(Unquote(l.words[1])));
    for (size_t w = 2; w < l.words.size(); ++w) {
      if (!ReadValue(l, l.words[w], m.data)) return false;
    }
    for (size_t k = i + 1; k < end; ++k) {
      const line& c = lines[k];
      // Since every line here is deeper than the material line, this also refuses lines two or
      // more steps deeper, so material records cannot have children.
      if (c.indent != l.indent + 2) return Fail(c, "material records take one indent");
      const std::string& r = c.words[0];
      if (r == "channel") {
        int32_t id = 0;
        if (c.words.size() < 3 || !ParseInt(c.words[1], id) || (c.words[2] != "on" && c.words[2] != "off")) {
          return Fail(c, "channel ID on|off [values]");
        }
        // A channel id may appear once per material.
        if (m.channels.count(id) != 0) return Fail(c, "channel " + std::to_string(id) + " given twice");
        channel& ch = m.AddChannel(id, c.words[2] == "on");
        for (size_t w = 3; w < c.words.size(); ++w) {
          if (!ReadValue(c, c.words[w], ch.data)) return false;
        }
      } else if (r == "layer") {
        material::layer layer;
        if (c.words.size() < 2 || c.words.size() > 3 || !ParseInt(c.words[1], layer.id))
          return Fail(c, "layer ID [NAME]");
        // The layer name is optional; has_name tells a missing name from an empty one.
        layer.has_name = c.words.size() == 3;
        if (layer.has_name) layer.name = FromUtf8(Unquote(c.words[2]));
        m.layers.push_back(layer);
      } else if (r == "user") {
        int32_t id = 0;
        param p;
        if (c.words.size() != 4 || !ParseInt(c.words[1], id)) return Fail(c, "user ID NAME TYPE:VALUE");
        if (!ReadParam(c, c.words[3], p)) return false;
        m.AddUser(id, FromUtf8(Unquote(c.words[2])), p);
      } else if (r == "param") {
        int32_t id = 0;
        param p;
        if (c.words.size() != 3 || !ParseInt(c.words[1], id)) return Fail(c, "param ID TYPE:VALUE");
        if (!ReadParam(c, c.words[2], p)) return false;
        // A later param with the same id overwrites the earlier one.
        m.parameters[id] = p;
      } else {
        return Fail(c, "unknown material record '" + r + "'");
      }
    }
    return true;
  }

  bool ReadShader(const std::vector<line>& lines, size_t i, size_t end) {
    const line& l = lines[i];
    // end != i + 1 means lines are indented under the shader, which takes none.
    if (l.words.size() < 2 || end != i + 1) return Fail(l, "shader NAME [values]");
    shader& s = doc_->AddShader(FromUtf8(Unquote(l.words[1])));
    for (size_t w = 2; w < l.words.size(); ++w) {
      if (!ReadValue(l, l.words[w], s.data)) return false;
    }
    return true;
  }

  // depth counts the enclosing objects: a top-level object has depth 0, and depth 201 is refused.
  bool ReadObject(const std::vector<line>& lines, size_t i, size_t end, object* parent, int depth = 0) {
    const line& l = lines[i];
    if (depth > kMaxDepth)
      return Fail(l, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    int32_t type = 0;
    if (l.words.size() < 3 || !ParseInt(l.words[2], type)) return Fail(l, "object NAME TYPE");
    const std::u16string name = FromUtf8(Unquote(l.words[1]));
    object& o = parent != nullptr ? parent->AddChild(name, type) : doc_->AddObject(name, type);
    for (size_t w = 3; w < l.words.size(); ++w) {
      const std::string& word = l.words[w];
      const size_t eq = word.find('=');
      const std::string key = eq != std::string::npos ? word.substr(0, eq) : word;
      // offset, ax, ay and az each write three reals into local at 0, 3, 6 and 9: the offset, then
      // the x, y and z axes. A bare "offset" without '=' reparses the whole word and fails as a
      // bad offset.
      int offset = -1;
      if (key == "offset") offset = 0;
      if (key == "ax") offset = 3;
      if (key == "ay") offset = 6;
      if (key == "az") offset = 9;
      if (offset >= 0) {
        if (!ParseDoubles(word.substr(eq + 1), 3, &o.local[static_cast<size_t>(offset)]))
          return Fail(l, "bad " + key);
      } else if (!ReadValue(l, word, o.data)) {
        return false;
      }
    }
    size_t k = i + 1;
    while (k < end) {
      const line& c = lines[k];
      const size_t child_end = ChildrenEnd(lines, k, end);
      // Lines in this range are all deeper than the object line, so this refuses lines more than
      // one step deeper that no child record owns.
      if (c.indent != l.indent + 2) return Fail(c, "object records take one indent");
      const std::string& r = c.words[0];
      bool ok = true;
      if (r == "object") {
        ok = ReadObject(lines, k, child_end, &o, depth + 1);
      } else if (r == "tag") {
        ok = ReadTag(lines, k, child_end, o);
      } else if (child_end != k + 1) {
        ok = Fail(c, "'" + r + "' has no records under it");
      } else if (r == "points") {
        for (size_t w = 1; ok && w < c.words.size(); ++w) {
          double xyz[3];
          ok = ParseDoubles(c.words[w], 3, xyz) || Fail(c, "bad point: " + c.words[w]);
          // Each word adds one point as three coordinates.
          if (ok) o.points.insert(o.points.end(), xyz, xyz + 3);
        }
      } else if (r == "polygons") {
        for (size_t w = 1; ok && w < c.words.size(); ++w) ok = ReadPolygon(c, c.words[w], o);
      } else if (r == "normals") {
        // "normals none" marks the object's Phong normals as failing; otherwise each word is one
        // polygon's four corner normals of three numbers.
        if (c.words.size() == 2 && c.words[1] == "none") {
          o.phong_fails = true;
        } else {
          for (size_t w = 1; ok && w < c.words.size(); ++w) ok = ReadQuad(c, c.words[w], 3, o.phong_normals);
        }
      } else {
        ok = Fail(c, "unknown object record '" + r + "'");
      }
      if (!ok) return false;
      k = child_end;
    }
    return true;
  }

  // A comma list of int32 corner indices; three corners repeat the last, so "0,1,2" is stored as
  // 0,1,2,2, and any count other than three or four fails.
  bool ReadPolygon(const line& l, const std::string& word, object& o) {
    std::vector<int32_t> v;
    size_t start = 0;
    for (;;) {
      const size_t comma = word.find(',', start);
      int32_t index = 0;
      if (!ParseInt(word.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                    index)) {
        return Fail(l, "bad polygon: " + word);
      }
      v.push_back(index);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (v.size() == 3) v.push_back(v[2]);
    if (v.size() != 4) return Fail(l, "a polygon has 3 or 4 points: " + word);
    o.polygons.insert(o.polygons.end(), v.begin(), v.end());
    return true;
  }

  // One polygon a word, four corners of N / 4 numbers each.
  template <class V, size_t N>
  bool ReadPolygonQuads(const line& l, std::vector<std::array<V, N>>& into) {
    std::vector<V> values;
    bool ok = true;
    for (size_t w = 1; ok && w < l.words.size(); ++w) ok = ReadQuad(l, l.words[w], N / 4, values);
    for (size_t p = 0; ok && p + N <= values.size(); p += N) {
      std::array<V, N> quad;
      std::copy(values.begin() + static_cast<long>(p), values.begin() + static_cast<long>(p + N), quad.begin());
      into.push_back(quad);
    }
    return ok;
  }

  // Four corners "x,y,z;x,y,z;x,y,z;x,y,z" of n numbers each.
  template <class T>
  bool ReadQuad(const line& l, const std::string& word, size_t n, std::vector<T>& out) {
    size_t start = 0;
    for (int corner = 0; corner < 4; ++corner) {
      const size_t semicolon = word.find(';', start);
      if ((corner == 3) != (semicolon == std::string::npos)) return Fail(l, "four corners expected: " + word);
      double values[4];
      if (!ParseDoubles(word.substr(start, corner == 3 ? std::string::npos : semicolon - start), n, values)) {
        return Fail(l, "bad corner: " + word);
      }
      for (size_t k = 0; k < n; ++k) out.push_back(static_cast<T>(values[k]));
      start = semicolon + 1;
    }
    return true;
  }

  // A "material=NAME" word queues the name for the tag's texture material; other words go into the
  // tag's data. Child records are segments, uvw, vcol and vmap.
  bool ReadTag(const std::vector<line>& lines, size_t i, size_t end, object& o) {
    const line& l = lines[i];
    int32_t type = 0;
    if (l.words.size() < 3 || !ParseInt(l.words[1], type)) return Fail(l, "tag TYPE NAME");
    tag& t = o.AddTag(type, FromUtf8(Unquote(l.words[2])));
    for (size_t w = 3; w < l.words.size(); ++w) {
      const std::string& word = l.words[w];
      if (word.rfind("material=", 0) == 0) {
        materials_.push_back({l.number, FromUtf8(Unquote(word.substr(9))), &t});
      } else if (!ReadValue(l, word, t.data)) {
        return false;
      }
    }
    for (size_t k = i + 1; k < end; ++k) {
      const line& c = lines[k];
      if (c.indent != l.indent + 2) return Fail(c, "tag records take one indent");
      const std::string& r = c.words[0];
      bool ok = true;
      if (r == "segments") {
        for (size_t w = 1; ok && w < c.words.size(); ++w) {
          const std::string& s = c.words[w];
          // The search for '-' starts after the first character so a negative first number is not
          // split: "-3-5" gives -3 and 5, "2--1" gives 2 and -1.
          const size_t dash = s.find('-', 1);
          int32_t first = 0;
          int32_t last = 0;
          ok = dash != std::string::npos && ParseInt(s.substr(0, dash), first) &&
               ParseInt(s.substr(dash + 1), last);
          if (!ok) return Fail(c, "bad segment: " + s);
          t.segments.push_back({first, last});
        }
      } else if (r == "uvw") {
        ok = ReadPolygonQuads(c, t.uvw);
      } else if (r == "vcol") {
        ok = ReadPolygonQuads(c, t.vcol);
      } else if (r == "vmap") {
        for (size_t w = 1; ok && w < c.words.size(); ++w) {
          double v = 0;
          ok = ParseDouble(c.words[w], v) || Fail(c, "bad value: " + c.words[w]);
          t.vmap.push_back(static_cast<float>(v));
        }
      } else {
        ok = Fail(c, "unknown tag record '" + r + "'");
      }
      if (!ok) return false;
    }
    return true;
  }

  // Deeper trees are refused rather than walked by recursion without bound.
  static constexpr int kMaxDepth = 200;
  // Files inside files: as deep as the plug-in loads reference files.
  static constexpr int kMaxFileNesting = C4DHOST_REFERENCE_NESTING_LIMIT;

  // Ties a tag to the material name it gave and the line that gave it, for Resolve and its error
  // message.
  struct pending_material {
    int number;
    std::u16string name;
    tag* holder;
  };

  // Null means file records are still checked but not registered.
  host* files_;
  // Shared with nested readers, so a failure inside a file record reaches the caller's error text.
  std::string& error_;
  int file_depth_ = 0;
  // Kept so ReadFile can hand the same shared lines to nested readers and registered callbacks.
  line_list all_;
  document* doc_ = nullptr;
  std::vector<pending_link> links_;
  std::vector<pending_material> materials_;
  std::vector<pending_select> selections_;
};

// Splits the text into lines of indent and words. Indents must be blanks in steps of two.
bool SplitLines(const std::string& text, std::vector<line>& lines, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    // Drops the carriage return of a CRLF line ending before indent and words are measured.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t indent = 0;
    while (indent < raw.size() && raw[indent] == ' ') ++indent;
    // Blank lines and comment lines are skipped, though they still count toward line numbers.
    if (indent == raw.size() || raw[indent] == '#') continue;
    // A tab right after the blanks is refused only when the line holds more than white space; a
    // line of tabs alone passes and is dropped below.
    if (raw[indent] == '\t' && raw.find_first_not_of(" \t\r", indent) != std::string::npos) {
      error = "line " + std::to_string(number) + ": indent with spaces, not tabs";
      return false;
    }
    // Indents in steps of two let every check compare a child's indent with its parent's plus two.
    if (indent % 2 != 0) {
      error = "line " + std::to_string(number) + ": indent in steps of two blanks";
      return false;
    }
    line l;
    l.number = number;
    l.indent = static_cast<int>(indent);
    // Quoted words keep their quotes, also after key=.
    if (!host_common::SplitWords(std::string_view(raw).substr(indent), host_common::kSceneTextWords, l.words)) {
      error = "line " + std::to_string(number) + ": unterminated quote";
      return false;
    }
    // A line of white space other than blanks (tabs, carriage returns) says nothing.
    if (l.words.empty()) continue;
    lines.push_back(std::move(l));
  }
  return true;
}

}  // namespace

// The lines are shared so that file callbacks registered while reading can reread them after this
// call returns; top-level records start at indent 0.
bool ReadSceneText(const std::string& text, document& doc, host* files, std::string& error) {
  auto lines = std::make_shared<std::vector<line>>();
  if (!SplitLines(text, *lines, error)) return false;
  reader r(files, error);
  return r.Read(lines, 0, lines->size(), 0, doc);
}

// Binary mode hands carriage returns through unchanged so SplitLines strips them the same way on
// every platform; the whole file is read into one string first.
bool ReadSceneFile(const std::string& path, document& doc, host* files, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read '" + path + "'";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadSceneText(text, doc, files, error);
}

}  // namespace c4dstandin
