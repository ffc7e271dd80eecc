#pragma once
// The stand-in Cinema 4D host's documents: an in-memory model of exactly what
// the plug-in reads (objects with their tags, points and polygons, materials
// with channels, reflection layers and user data, shaders, containers and the
// selection). Tests build documents with it directly or through the scene text
// (hosts/c4d/c4d_scene_text.h).
//
// Every entity starts with a handle header, so that the host can tell a handle
// it issued from anything else and check its kind.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace c4dstandin {

enum class handle_kind : uint32_t {
  none = 0,
  string,
  filename,
  document,
  object,
  tag,
  material,
  shader,
  channel,
  container,
  array,
  file,
};

const char* HandleKindName(handle_kind kind);

struct handle_header {
  explicit handle_header(handle_kind k) : kind(k) {}
  handle_kind kind;
};

struct entity;
struct document;

// One value of a container.
struct value {
  enum class type { text, filename, link, real, integer, vector };
  type kind = type::integer;
  std::u16string text;  // text and file name
  entity* link = nullptr;
  std::string link_name;  // scene text: resolved by name when the document is complete
  double real = 0.0;
  int32_t integer = 0;
  double vector[3] = {0.0, 0.0, 0.0};
};

struct container : handle_header {
  container() : handle_header(handle_kind::container) {}
  std::map<int32_t, value> values;

  container& SetText(int32_t id, const std::u16string& text);
  container& SetFilename(int32_t id, const std::u16string& name);
  container& SetLink(int32_t id, entity* target);
  container& SetReal(int32_t id, double v);
  container& SetInt(int32_t id, int32_t v);
  container& SetVector(int32_t id, double x, double y, double z);
};

// A parameter's value (types as c4dhost_param: 15 integer, 19 real, 23 vector,
// 130 text, any other id an unsupported type).
struct param {
  int32_t type = 15;
  int64_t integer = 0;
  double real = 0.0;
  double vector[3] = {0.0, 0.0, 0.0};
  std::u16string text;
};

// Objects, tags, materials and shaders.
struct entity : handle_header {
  explicit entity(handle_kind k) : handle_header(k) {}
  virtual ~entity() = default;

  int32_t type = 0;
  std::u16string name;
  container data;
  std::map<int32_t, param> parameters;
  struct user_entry {
    int32_t id = 0;
    container description;  // text 1: the entry's name
    param value;
  };
  std::vector<std::unique_ptr<user_entry>> user;
  document* owner = nullptr;

  // Appends a user data entry named `entry_name` (text 1 of its description).
  user_entry& AddUser(int32_t id, const std::u16string& entry_name, const param& v);
};

struct material;
struct object;

struct tag : entity {
  tag() : entity(handle_kind::tag) {}
  object* holder = nullptr;
  std::vector<std::pair<int32_t, int32_t>> segments;  // polygon selection: [first, last]
  std::vector<std::array<double, 12>> uvw;            // per polygon: (u, v, w) of corners a, b, c, d
  std::vector<float> vmap;                            // per point
  std::vector<std::array<float, 16>> vcol;            // per polygon: RGBA of corners a, b, c, d
  material* texture_material = nullptr;
};

struct object : entity {
  object() : entity(handle_kind::object) { local = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }
  // Destroys the subtree without a call per level: model files and tests make
  // chains of thousands of levels, destroyed on whatever stack the host has.
  ~object() override;
  object(const object&) = delete;
  object& operator=(const object&) = delete;
  // Offset, then the x, y and z axis vectors, relative to the parent.
  std::array<double, 12> local;
  object* parent = nullptr;
  size_t run_index = 0;  // the place in the parent's children (or the roots): next in constant time
  std::vector<std::unique_ptr<object>> children;
  std::vector<std::unique_ptr<tag>> tags;
  std::vector<double> points;     // 3 per point
  std::vector<int32_t> polygons;  // 4 per polygon: a, b, c, d
  // Phong normals, 12 floats per polygon; when empty, CreatePhongNormals gives
  // every corner its polygon's face normal. `phong_fails` makes it give none.
  std::vector<float> phong_normals;
  bool phong_fails = false;

  object& AddChild(const std::u16string& child_name, int32_t child_type);
  tag& AddTag(int32_t tag_type, const std::u16string& tag_name);
  void SetOffset(double x, double y, double z);
  // The world matrix: the parents' matrices applied to this one's.
  std::array<double, 12> Global() const;
  int32_t PointCount() const { return static_cast<int32_t>(points.size() / 3); }
  int32_t PolygonCount() const { return static_cast<int32_t>(polygons.size() / 4); }
};

struct channel : handle_header {
  channel() : handle_header(handle_kind::channel) {}
  int32_t id = 0;
  bool enabled = true;
  container data;
};

struct material : entity {
  material() : entity(handle_kind::material) { type = 5703; }
  std::map<int32_t, std::unique_ptr<channel>> channels;
  struct layer {
    int32_t id = 0;
    bool has_name = true;
    std::u16string name;
  };
  std::vector<layer> layers;

  // The channel of that id, made when missing.
  channel& AddChannel(int32_t id, bool enabled);
};

struct shader : entity {
  shader() : entity(handle_kind::shader) { type = 5833; }
};

struct document : handle_header {
  document() : handle_header(handle_kind::document) {}
  std::vector<std::unique_ptr<object>> roots;
  std::vector<std::unique_ptr<material>> materials;
  std::vector<std::unique_ptr<shader>> shaders;
  std::vector<object*> selection;

  object& AddObject(const std::u16string& object_name, int32_t object_type);
  material& AddMaterial(const std::u16string& material_name);
  shader& AddShader(const std::u16string& shader_name);
  // The first object (depth first), material or shader of that name; null when none.
  object* FindObject(const std::u16string& object_name) const;
  entity* FindEntity(const std::u16string& entity_name) const;
  material* FindMaterial(const std::u16string& material_name) const;
  // Calls fn for every object, tag, material and shader of the document.
  template <class Fn>
  void ForEachEntity(Fn&& fn) const;
};

// The host's type name of an entity ("Polygon", "Null", ...; "Object 1234" for
// types the stand-in does not name).
std::u16string TypeName(const entity& e);

// ISO 8859-1 and UTF-8 helpers for tests and the scene text.
std::u16string Latin1(const std::string& text);
std::u16string FromUtf8(const std::string& text);
std::string ToUtf8(const std::u16string& text);

template <class Fn>
void ForEachObject(const std::vector<std::unique_ptr<object>>& run, Fn& fn) {
  for (const auto& o : run) {
    fn(static_cast<const entity&>(*o));
    for (const auto& t : o->tags) fn(static_cast<const entity&>(*t));
    ForEachObject(o->children, fn);
  }
}

template <class Fn>
void document::ForEachEntity(Fn&& fn) const {
  ForEachObject(roots, fn);
  for (const auto& m : materials) fn(static_cast<const entity&>(*m));
  for (const auto& s : shaders) fn(static_cast<const entity&>(*s));
}

}  // namespace c4dstandin
