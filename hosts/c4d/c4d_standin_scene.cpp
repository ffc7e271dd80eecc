#include "hosts/c4d/c4d_standin_scene.h"

#include <functional>
#include <utility>
#include <vector>

namespace c4dstandin {

const char* HandleKindName(handle_kind kind) {
  switch (kind) {
    case handle_kind::none:
      return "none";
    case handle_kind::string:
      return "string";
    case handle_kind::filename:
      return "filename";
    case handle_kind::document:
      return "document";
    case handle_kind::object:
      return "object";
    case handle_kind::tag:
      return "tag";
    case handle_kind::material:
      return "material";
    case handle_kind::shader:
      return "shader";
    case handle_kind::channel:
      return "channel";
    case handle_kind::container:
      return "container";
    case handle_kind::array:
      return "array";
    case handle_kind::file:
      return "file";
  }
  // Reached only for a value outside the enum, such as a handle_kind cast from an unchecked
  // integer.
  return "?";
}

container& container::SetText(int32_t id, const std::u16string& text) {
  value& v = values[id];
  // values[id] creates the entry when it is missing. The reset clears fields left by an earlier
  // setter of another type, such as text left behind when the id becomes an integer.
  v = value{};
  v.kind = value::type::text;
  v.text = text;
  // Returning the container lets calls chain, as in c.SetText(1, n).SetInt(2, 5).
  return *this;
}

container& container::SetFilename(int32_t id, const std::u16string& name) {
  value& v = values[id];
  v = value{};
  v.kind = value::type::filename;
  v.text = name;
  return *this;
}

container& container::SetLink(int32_t id, entity* target) {
  value& v = values[id];
  v = value{};
  v.kind = value::type::link;
  v.link = target;
  return *this;
}

container& container::SetReal(int32_t id, double r) {
  value& v = values[id];
  v = value{};
  v.kind = value::type::real;
  v.real = r;
  return *this;
}

container& container::SetInt(int32_t id, int32_t i) {
  value& v = values[id];
  v = value{};
  v.kind = value::type::integer;
  v.integer = i;
  return *this;
}

container& container::SetVector(int32_t id, double x, double y, double z) {
  value& v = values[id];
  v = value{};
  v.kind = value::type::vector;
  v.vector[0] = x;
  v.vector[1] = y;
  v.vector[2] = z;
  return *this;
}

entity::user_entry& entity::AddUser(int32_t id, const std::u16string& entry_name, const param& v) {
  // The entry is held by unique_ptr, so the returned reference stays valid when later entries grow
  // the vector.
  auto entry = std::make_unique<user_entry>();
  entry->id = id;
  entry->description.SetText(1, entry_name);
  entry->value = v;
  user.push_back(std::move(entry));
  return *user.back();
}

object::~object() {
  // Every descendant is taken out of its parent before it goes, so that no
  // object is destroyed with children left.
  std::vector<std::unique_ptr<object>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<object> next = std::move(pending.back());
    pending.pop_back();
    // Grandchildren are moved out before `next` dies at the end of the iteration, so its own
    // destructor sees no children and nesting depth never grows.
    for (std::unique_ptr<object>& child : next->children) pending.push_back(std::move(child));
    next->children.clear();
  }
}

object& object::AddChild(const std::u16string& child_name, int32_t child_type) {
  auto child = std::make_unique<object>();
  child->name = child_name;
  child->type = child_type;
  child->parent = this;
  // The child inherits its parent's document.
  child->owner = owner;
  // Set before the push, so it equals the child's index: a third child gets 2.
  child->run_index = children.size();
  children.push_back(std::move(child));
  return *children.back();
}

tag& object::AddTag(int32_t tag_type, const std::u16string& tag_name) {
  auto t = std::make_unique<tag>();
  t->type = tag_type;
  t->name = tag_name;
  t->holder = this;
  // The tag shares its holder's document.
  t->owner = owner;
  tags.push_back(std::move(t));
  return *tags.back();
}

void object::SetOffset(double x, double y, double z) {
  local[0] = x;
  local[1] = y;
  local[2] = z;
}

std::array<double, 12> object::Global() const {
  // From the top ancestor down, without recursion: a model's node chain may be
  // thousands of levels deep.
  std::vector<const object*> chain;
  // chain[0] is this object and chain.back() is the top ancestor, whose local matrix is already
  // global.
  for (const object* o = this; o != nullptr; o = o->parent) chain.push_back(o);
  std::array<double, 12> g = chain.back()->local;
  // Runs from the second-to-last entry down to 0; with a chain of one the loop does not run and
  // the root's local matrix is returned. Example: root offset (1,0,0) with identity axes and child
  // offset (0,2,0) give a global offset of (1,2,0).
  for (size_t i = chain.size() - 1; i-- > 0;) {
    // A copy, because g is overwritten while the parent matrix is still being read.
    const std::array<double, 12> p = g;
    const std::array<double, 12>& own = chain[i]->local;
    // A point q of the parent's frame lies at p.o + q.x p.a1 + q.y p.a2 + q.z p.a3.
    auto apply = [&](const double* v, bool as_point, double* out) {
      for (int k = 0; k < 3; ++k) {
        // Axes pass as_point false, so they are only rotated and scaled by the parent's axes,
        // never shifted by its offset.
        out[k] = (as_point ? p[k] : 0.0) + v[0] * p[3 + k] + v[1] * p[6 + k] + v[2] * p[9 + k];
      }
    };
    apply(&own[0], true, &g[0]);
    apply(&own[3], false, &g[3]);
    apply(&own[6], false, &g[6]);
    apply(&own[9], false, &g[9]);
  }
  return g;
}

channel& material::AddChannel(int32_t id, bool enabled) {
  // A channel given again keeps its object (handles and values stay valid).
  auto existing = channels.find(id);
  if (existing != channels.end()) {
    existing->second->enabled = enabled;
    return *existing->second;
  }
  auto c = std::make_unique<channel>();
  c->id = id;
  c->enabled = enabled;
  // The reference is taken before the move, since c is empty afterwards.
  channel& ref = *c;
  channels[id] = std::move(c);
  return ref;
}

object& document::AddObject(const std::u16string& object_name, int32_t object_type) {
  auto o = std::make_unique<object>();
  o->name = object_name;
  o->type = object_type;
  o->owner = this;
  // Same rule as AddChild: the object's place among the roots.
  o->run_index = roots.size();
  roots.push_back(std::move(o));
  return *roots.back();
}

material& document::AddMaterial(const std::u16string& material_name) {
  auto m = std::make_unique<material>();
  m->name = material_name;
  m->owner = this;
  materials.push_back(std::move(m));
  return *materials.back();
}

shader& document::AddShader(const std::u16string& shader_name) {
  auto s = std::make_unique<shader>();
  s->name = shader_name;
  s->owner = this;
  shaders.push_back(std::move(s));
  return *shaders.back();
}

object* document::FindObject(const std::u16string& object_name) const {
  // Pre-order: an object is matched before its children, and earlier siblings before later ones.
  // This recursion is as deep as the tree.
  std::function<object*(const std::vector<std::unique_ptr<object>>&)> find =
      [&](const std::vector<std::unique_ptr<object>>& run) -> object* {
    for (const auto& o : run) {
      if (o->name == object_name) return o.get();
      if (object* hit = find(o->children)) return hit;
    }
    return nullptr;
  };
  return find(roots);
}

entity* document::FindEntity(const std::u16string& entity_name) const {
  // Objects are searched first, so an object hides a material or shader of the same name, and a
  // material hides a shader.
  if (object* o = FindObject(entity_name)) return o;
  for (const auto& m : materials) {
    if (m->name == entity_name) return m.get();
  }
  for (const auto& s : shaders) {
    if (s->name == entity_name) return s.get();
  }
  return nullptr;
}

material* document::FindMaterial(const std::u16string& material_name) const {
  for (const auto& m : materials) {
    if (m->name == material_name) return m.get();
  }
  return nullptr;
}

// Object and tag types without a listed name come out as "Object N" or "Tag N". Every shader is
// named "Bitmap", and kinds other than these four give an empty string.
std::u16string TypeName(const entity& e) {
  switch (e.kind) {
    case handle_kind::object:
      switch (e.type) {
        case 5100:
          return u"Polygon";
        case 5140:
          return u"Null";
        case 5126:
          return u"Instance";
        case 200000118:
          return u"Reference";
        default:
          return Latin1("Object " + std::to_string(e.type));
      }
    case handle_kind::tag:
      switch (e.type) {
        case 5600:
          return u"Point";
        case 5604:
          return u"Polygon";
        case 5612:
          return u"Phong";
        case 5616:
          return u"Texture";
        case 5671:
          return u"UVW";
        case 5673:
          return u"Polygon Selection";
        case 5682:
          return u"Vertex Map";
        case 431000045:
          return u"Vertex Color";
        default:
          return Latin1("Tag " + std::to_string(e.type));
      }
    case handle_kind::material:
      return u"Material";
    case handle_kind::shader:
      return u"Bitmap";
    default:
      return u"";
  }
}

std::u16string Latin1(const std::string& text) {
  std::u16string out;
  // Each byte becomes one unit, so bytes 0x80 to 0xFF map to U+0080 to U+00FF.
  for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte below 0xC0, including a stray continuation byte, keeps extra 0 and is taken as its
    // own code point.
    uint32_t cp = c;
    size_t extra = 0;
    if (c >= 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    }
    // Every continuation byte must exist and match 10xxxxxx. Otherwise only the lead byte is
    // consumed and decoding resumes at the next byte.
    bool whole = i + extra < text.size();
    for (size_t k = 1; whole && k <= extra; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(static_cast<char16_t>(c));  // not UTF-8 here: the byte as its unit
      ++i;
      continue;
    }
    // Example: "é" is C3 A9, so cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    // Example: U+1F600 leaves 0xF600, giving a high unit of 0xD800 + 0x3D = 0xD83D and a low unit
    // of 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // Only a high unit followed by a low unit is merged; a lone surrogate falls through and is
    // written as a three-byte sequence.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // Example: 0xE9 gives 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace c4dstandin
