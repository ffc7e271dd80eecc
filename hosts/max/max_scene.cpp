/*
 * Builds an in-memory scene that the exporter queries through the igame_* interfaces. max_scene
 * owns every object, node, material and texture map through unique_ptr, and its builder setters
 * return references for chaining. Each query checks its index; bad input records a violation in
 * both the scene and the platform journal and gets a neutral answer. Node world transforms are
 * cached per tick and scene generation. Initialise builds a view tree that, in selected-only mode,
 * skips unselected nodes and attaches their children to the nearest visible ancestor.
 */
#include "hosts/max/max_scene.h"

#include <algorithm>
#include <cmath>

#include "sdk/win/winjournal.h"

namespace {

// E.g. ("GetChild", 3) gives "GetChild(3)"; used to name the query in violation texts.
std::string Describe(const char* query, int index) { return std::string(query) + "(" + std::to_string(index) + ")"; }

// f = 0 gives a, f = 1 gives b; keys never ask for f outside that range.
Point3 Lerp(const Point3& a, const Point3& b, float f) { return a + (b - a) * f; }

// q and -q are the same rotation, so a is negated when the dot product is negative, taking the
// shorter arc. Nearly parallel inputs keep linear weights to avoid dividing by a tiny sine.
Quat Slerp(Quat a, const Quat& b, float f) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0) {
    a = Quat(-a.x, -a.y, -a.z, -a.w);
    dot = -dot;
  }
  float wa = 1 - f;
  float wb = f;
  if (dot < 0.9995f) {
    // min clamps rounding above 1 so acos stays defined.
    const float angle = std::acos(std::min(dot, 1.0f));
    const float s = std::sin(angle);
    wa = std::sin((1 - f) * angle) / s;
    wb = std::sin(f * angle) / s;
  }
  Quat q(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // The blend is renormalised; a zero-length result is returned as is.
  if (len > 0) q = Quat(q.x / len, q.y / len, q.z / len, q.w / len);
  return q;
}

// Requires non-empty keys sorted by tick; SetLocalKeys sorts them and LocalTM calls this only when
// keys exist. Ticks outside the keyed range clamp to the end key.
GMatrix FromKeys(const std::vector<max_transform_key>& keys, int tick) {
  if (tick <= keys.front().tick) {
    const max_transform_key& k = keys.front();
    return GMatrix::Compose(k.translation, k.rotation, k.scale);
  }
  if (tick >= keys.back().tick) {
    const max_transform_key& k = keys.back();
    return GMatrix::Compose(k.translation, k.rotation, k.scale);
  }
  // The last key at or before the tick; a later one exists (handled above).
  const auto after = std::upper_bound(keys.begin(), keys.end(), tick,
                                      [](int t, const max_transform_key& key) { return t < key.tick; });
  // upper_bound skips every key equal to the tick, so b.tick is strictly greater than a.tick and
  // the division below never sees zero.
  const max_transform_key& a = *(after - 1);
  const max_transform_key& b = *after;
  // E.g. keys at ticks 0 and 160, tick 40: f = 40 / 160 = 0.25.
  const float f = static_cast<float>(tick - a.tick) / static_cast<float>(b.tick - a.tick);
  return GMatrix::Compose(Lerp(a.translation, b.translation, f), Slerp(a.rotation, b.rotation, f),
                          Lerp(a.scale, b.scale, f));
}

}  // namespace

// ---------------------------------------------------------------- max_text

void max_text::Set(std::u16string text) {
  wide_ = std::move(text);
  narrow_.clear();
  narrow_.reserve(wide_.size());
  for (char16_t unit : wide_) narrow_ += unit > 255 ? '?' : static_cast<char>(unit);
}

// The lead byte fixes the sequence length. A stray continuation byte or a lead of 0xF8 and above
// stays one byte and becomes U+FFFD.
std::u16string max_text::FromUtf8(const std::string& utf8) {
  std::u16string out;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      bool ok = i + len <= n;
      // 0x7F >> len keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four.
      uint32_t v = b0 & (0x7F >> len);
      for (size_t k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(utf8[i + k]);
        if ((b & 0xC0) != 0x80) ok = false;
        // Accumulation continues after a bad continuation byte, but ok is already false, so the
        // value is discarded.
        v = (v << 6) | (b & 0x3F);
      }
      // E.g. C0 80 decodes to 0 with length 2 and is rejected as overlong. It yields U+FFFD, and
      // the following 0x80 then gives a second U+FFFD.
      const bool overlong = (len == 2 && v < 0x80) || (len == 3 && v < 0x800) || (len == 4 && v < 0x10000);
      if (ok && !overlong && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
      } else {
        len = 1;  // a damaged sequence: one replacement unit, go on with the next byte
      }
    }
    // E.g. U+1F600: 0xF600 after the subtraction gives high unit 0xD83D and low unit 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string max_text::ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Inverse of the split in FromUtf8. A lone surrogate of either half becomes U+FFFD, three
      // bytes in UTF-8.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// ---------------------------------------------------------------- texture maps

max_scene_texture_map& max_scene_texture_map::SetSlot(int slot) {
  slot_ = slot;
  return *this;
}

max_scene_texture_map& max_scene_texture_map::SetBitmap(const std::u16string& file_name) {
  is_bitmap_ = true;
  file_.Set(file_name);
  // A bitmap takes the host bitmap class with a zero second half; a later SetClassId overrides it.
  class_first_ = host_bitmap_class_first;
  class_second_ = 0;
  return *this;
}

max_scene_texture_map& max_scene_texture_map::SetName(const std::u16string& name) {
  name_.Set(name);
  return *this;
}

max_scene_texture_map& max_scene_texture_map::SetTiling(uint32_t tiling) {
  tiling_ = tiling;
  return *this;
}

max_scene_texture_map& max_scene_texture_map::SetClassId(uint32_t first, uint32_t second) {
  class_first_ = first;
  class_second_ = second;
  return *this;
}

max_scene_texture_map& max_scene_texture_map::SetCoordinateFloat(float value) {
  has_coordinate_ = true;
  coordinate_ = value;
  return *this;
}

max_scene_texture_map& max_scene_texture_map::AddSubMap(max_scene_texture_map* sub) {
  subs_.push_back(sub);
  return *this;
}

void max_scene_texture_map::GetClassId(uint32_t& first, uint32_t& second) {
  first = class_first_;
  second = class_second_;
}

// An index outside the added sub-maps gives null and a violation naming the map.
host_texture_map* max_scene_texture_map::GetSubMap(int index) {
  if (index < 0 || index >= static_cast<int>(subs_.size())) {
    scene_->Violation(Describe("host_texture_map::GetSubMap", index) + " of '" + max_text::ToUtf8(name_.Wide()) +
                      "': out of range");
    return nullptr;
  }
  return subs_[index];
}

// The tick is ignored; the coordinate is constant, and false means none was set.
bool max_scene_texture_map::GetFloat(int tick, float& out) {
  if (!has_coordinate_) return false;
  out = coordinate_;
  return true;
}

// ---------------------------------------------------------------- materials

max_scene_material::max_scene_material(max_scene* scene, std::u16string name, std::u16string class_name, int id)
    : scene_(scene), name_(std::move(name)), class_(std::move(class_name)), id_(id) {}

max_scene_material& max_scene_material::SetClass(const std::u16string& class_name) {
  class_.Set(class_name);
  return *this;
}

max_scene_material& max_scene_material::SetEntityClass(const std::u16string& class_name) {
  entity_.Set(class_name);
  entity_set_ = true;
  return *this;
}

max_scene_material& max_scene_material::SetMulti(bool multi) {
  multi_ = multi;
  return *this;
}

max_scene_material& max_scene_material::SetSubObject(bool sub_object) {
  sub_object_ = sub_object;
  return *this;
}

max_scene_material& max_scene_material::AddSubMaterial(max_scene_material* sub) {
  subs_.push_back(sub);
  return *this;
}

max_scene_texture_map& max_scene_material::AddTextureMap(int slot) {
  // The scene owns the map and the material keeps only a pointer; the map is returned so its
  // setters can be chained.
  max_scene_texture_map* map = scene_->AddTextureMapOnly();
  map->SetSlot(slot);
  maps_.push_back(map);
  return *map;
}

max_scene_material& max_scene_material::AddProperty(const std::u16string& name, int type_code,
                                                    const std::u16string& text) {
  // Properties are owned by the material and handed out as raw pointers that live as long as it
  // does.
  properties_.push_back(std::make_unique<max_scene_property>(name, type_code, text));
  return *this;
}

igame_material* max_scene_material::GetSubMaterial(int index) {
  if (index < 0 || index >= static_cast<int>(subs_.size())) {
    scene_->Violation(Describe("igame_material::GetSubMaterial", index) + " of '" + max_text::ToUtf8(name_.Wide()) +
                      "': out of range");
    return nullptr;
  }
  return subs_[index];
}

igame_texture_map* max_scene_material::GetTextureMap(int index) {
  if (index < 0 || index >= static_cast<int>(maps_.size())) {
    scene_->Violation(Describe("igame_material::GetTextureMap", index) + " of '" + max_text::ToUtf8(name_.Wide()) +
                      "': out of range");
    return nullptr;
  }
  return maps_[index];
}

igame_property* max_scene_material::GetProperty(int index) {
  if (index < 0 || index >= static_cast<int>(properties_.size())) {
    scene_->Violation(Describe("igame_property_container::GetProperty", index) + " of '" +
                      max_text::ToUtf8(name_.Wide()) + "': out of range");
    return nullptr;
  }
  return properties_[index].get();
}

// ---------------------------------------------------------------- skin

max_scene_skin& max_scene_skin::AddBone(max_scene_node* bone) {
  bones_.push_back(bone);
  return *this;
}

max_scene_skin& max_scene_skin::SetVertex(int vertex, std::vector<max_skin_weight> weights) {
  // A negative vertex is ignored without a violation. A higher one grows the list with empty
  // entries; e.g. SetVertex(5, …) on an empty skin gives six entries, 0 to 4 empty.
  if (vertex < 0) return *this;
  if (static_cast<size_t>(vertex) >= vertices_.size()) vertices_.resize(static_cast<size_t>(vertex) + 1);
  vertices_[vertex] = std::move(weights);
  return *this;
}

int max_scene_skin::GetSkinnedVertexCount() {
  // Only vertices with at least one weight count, so the gaps left by SetVertex are not skinned.
  int count = 0;
  for (const auto& v : vertices_) count += v.empty() ? 0 : 1;
  return count;
}

igame_node* max_scene_skin::GetBoneNode(int bone) {
  if (bone < 0 || bone >= static_cast<int>(bones_.size())) {
    scene_->Violation(Describe("IGameSkin::GetBoneNode", bone) + ": out of range");
    return nullptr;
  }
  return bones_[bone];
}

int max_scene_skin::GetVertexBoneCount(int vertex) {
  // A negative index is a violation, but an index past the end is a normal answer of 0.
  if (vertex < 0) {
    scene_->Violation(Describe("IGameSkin::GetVertexBoneCount", vertex) + ": out of range");
    return 0;
  }
  // A vertex the skin does not reach has no bones: a normal answer.
  if (static_cast<size_t>(vertex) >= vertices_.size()) return 0;
  return static_cast<int>(vertices_[vertex].size());
}

// Shared bounds check for the per-vertex, per-bone queries. The query name goes into the violation
// text, and callers turn null into 0.
const max_skin_weight* max_scene_skin::Weight(const char* query, int vertex, int bone) {
  if (vertex < 0 || static_cast<size_t>(vertex) >= vertices_.size() || bone < 0 ||
      static_cast<size_t>(bone) >= vertices_[vertex].size()) {
    scene_->Violation(std::string(query) + "(" + std::to_string(vertex) + ", " + std::to_string(bone) +
                      "): out of range");
    return nullptr;
  }
  return &vertices_[vertex][bone];
}

uint32_t max_scene_skin::GetVertexBoneNodeId(int vertex, int bone) {
  const max_skin_weight* w = Weight("IGameSkin::GetVertexBoneNodeId", vertex, bone);
  return w == nullptr ? 0 : w->node_id;
}

float max_scene_skin::GetVertexWeight(int vertex, int bone) {
  const max_skin_weight* w = Weight("IGameSkin::GetVertexWeight", vertex, bone);
  return w == nullptr ? 0 : w->weight;
}

// ---------------------------------------------------------------- objects

max_map_channel* max_mesh_data::Channel(int channel) {
  // Linear search; the first entry with that channel number wins.
  for (auto& c : channels) {
    if (c.first == channel) return &c.second;
  }
  return nullptr;
}

const max_map_channel* max_mesh_data::Channel(int channel) const {
  for (const auto& c : channels) {
    if (c.first == channel) return &c.second;
  }
  return nullptr;
}

max_map_channel& max_mesh_data::AddChannel(int channel) {
  // A repeated channel returns the existing one. A new one is appended and the list re-sorted, so
  // channels stay ascending. The lookup after sorting is needed because the sort moves elements,
  // and references from earlier calls may no longer point at the same channel.
  if (max_map_channel* c = Channel(channel)) return *c;
  channels.emplace_back(channel, max_map_channel{});
  std::sort(channels.begin(), channels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return *Channel(channel);
}

max_scene_skin& max_scene_object::AddSkin() {
  // Created once; later calls return the same skin.
  if (!skin_) skin_ = std::make_unique<max_scene_skin>(scene_);
  return *skin_;
}

max_scene_node_object::max_scene_node_object(max_scene_node* node, max_scene_object* object)
    : node_(node), object_(object) {}

int max_scene_node_object::GetKind() { return object_->Kind(); }

GMatrix max_scene_node_object::GetIGameObjectTM() {
  // The object offset is applied before the node's world transform at the scene's static tick.
  return node_->ObjectOffset() * node_->WorldTM(node_->Scene()->StaticTick());
}

const max_mesh_data* max_scene_node_object::MeshData(const char* query) {
  // Every mesh query goes through here; a non-mesh object gives null with a violation naming the
  // query and node.
  if (object_->Kind() != igame_kind_mesh) {
    node_->Scene()->Violation(std::string(query) + " on '" + max_text::ToUtf8(node_->Name()) +
                              "', which is not a mesh");
    return nullptr;
  }
  return &object_->Mesh();
}

bool max_scene_node_object::InitializeData() {
  const max_mesh_data* mesh = MeshData("igame_mesh::InitializeData");
  if (mesh == nullptr) return false;
  // Indexes are built before the mesh's preset result is returned.
  BuildIndexes();
  return mesh->initialize_result;
}

void max_scene_node_object::BuildIndexes() {
  // Runs once per node object, so faces added afterwards are not indexed. faces_of_id_ holds
  // pointers into mesh.faces, so that vector must not grow later. E.g. face ids {2, 0, 2} give
  // material_ids_ {0, 2}, with face 1 under 0 and faces 0 and 2 under 2.
  if (indexed_) return;
  indexed_ = true;
  max_mesh_data& mesh = object_->Mesh();
  for (size_t i = 0; i < mesh.faces.size(); ++i) mesh.faces[i].mesh_face_index = static_cast<int>(i);
  for (const igame_face& f : mesh.faces) material_ids_.push_back(f.material_id);
  std::sort(material_ids_.begin(), material_ids_.end());
  material_ids_.erase(std::unique(material_ids_.begin(), material_ids_.end()), material_ids_.end());
  faces_of_id_.resize(material_ids_.size());
  for (igame_face& f : mesh.faces) {
    const auto at = std::lower_bound(material_ids_.begin(), material_ids_.end(), f.material_id);
    faces_of_id_[at - material_ids_.begin()].push_back(&f);
  }
  for (const auto& c : mesh.channels) channels_.push_back(c.first);
}

// Defines one count method per mesh member; a non-mesh gives 0 after MeshData records the
// violation.
#define ORVEX_MESH_COUNT(Method, member)                                   \
  int max_scene_node_object::Method() {                                    \
    const max_mesh_data* mesh = MeshData("igame_mesh::" #Method);          \
    return mesh == nullptr ? 0 : static_cast<int>(mesh->member.size());   \
  }
ORVEX_MESH_COUNT(GetVertexCount, vertices)
ORVEX_MESH_COUNT(GetFaceCount, faces)
ORVEX_MESH_COUNT(GetTexVertexCount, tex_vertices)
ORVEX_MESH_COUNT(GetNormalCount, normals)
ORVEX_MESH_COUNT(GetColourVertexCount, colours)
ORVEX_MESH_COUNT(GetAlphaVertexCount, alphas)
#undef ORVEX_MESH_COUNT

igame_int_list max_scene_node_object::GetActiveMaterialIds() {
  // The list points into material_ids_ and stays valid while this node object lives.
  if (MeshData("igame_mesh::GetActiveMaterialIds") == nullptr) return {};
  BuildIndexes();
  return igame_int_list{material_ids_.data(), static_cast<int>(material_ids_.size())};
}

igame_face_list max_scene_node_object::GetFacesOfId(int material_id) {
  if (MeshData("igame_mesh::GetFacesOfId") == nullptr) return {};
  BuildIndexes();
  const auto at = std::lower_bound(material_ids_.begin(), material_ids_.end(), material_id);
  // An id no face uses gives an empty list without a violation.
  if (at == material_ids_.end() || *at != material_id) return {};
  const auto& faces = faces_of_id_[at - material_ids_.begin()];
  return igame_face_list{faces.data(), static_cast<int>(faces.size())};
}

igame_material* max_scene_node_object::GetFaceMaterial(const igame_face* face) {
  // A single material is returned as is. A multi material picks a sub by face id modulo the sub
  // count, wrapped non-negative: with 3 subs, id -1 gives (-1 + 3) % 3 = 2 and id 4 gives 1.
  if (MeshData("igame_mesh::GetFaceMaterial") == nullptr) return nullptr;
  if (face == nullptr) {
    node_->Scene()->Violation("igame_mesh::GetFaceMaterial(null) on '" + max_text::ToUtf8(node_->Name()) + "'");
    return nullptr;
  }
  max_scene_material* material = node_->Material();
  if (material == nullptr) return nullptr;
  if (material->Multi()) {
    const auto& subs = material->Subs();
    if (subs.empty()) return nullptr;
    const int count = static_cast<int>(subs.size());
    const int index = ((face->material_id % count) + count) % count;
    return subs[index];
  }
  return material;
}

igame_int_list max_scene_node_object::GetActiveMapChannels() {
  if (MeshData("igame_mesh::GetActiveMapChannels") == nullptr) return {};
  BuildIndexes();
  return igame_int_list{channels_.data(), static_cast<int>(channels_.size())};
}

bool max_scene_node_object::GetMapFaceIndices(int channel, int mesh_face_index, uint32_t out[3]) {
  // Zeroed first, so every failing path leaves zeros.
  out[0] = out[1] = out[2] = 0;
  const max_mesh_data* mesh = MeshData("igame_mesh::GetMapFaceIndices");
  if (mesh == nullptr) return false;
  const max_map_channel* c = mesh->Channel(channel);
  if (c == nullptr || mesh_face_index < 0 || static_cast<size_t>(mesh_face_index) >= c->faces.size()) {
    node_->Scene()->Violation("igame_mesh::GetMapFaceIndices(" + std::to_string(channel) + ", " +
                              std::to_string(mesh_face_index) + ") on '" + max_text::ToUtf8(node_->Name()) +
                              "': no such channel or face");
    return false;
  }
  for (int k = 0; k < 3; ++k) out[k] = c->faces[mesh_face_index][k];
  return true;
}

Point3 max_scene_node_object::GetVertex(int index, bool object_space) {
  const max_mesh_data* mesh = MeshData("igame_mesh::GetVertex");
  if (mesh == nullptr) return {};
  if (index < 0 || static_cast<size_t>(index) >= mesh->vertices.size()) {
    node_->Scene()->Violation(Describe("igame_mesh::GetVertex", index) + " on '" + max_text::ToUtf8(node_->Name()) +
                              "': out of range");
    return {};
  }
  const Point3 v = mesh->vertices[index];
  // World space uses GetIGameObjectTM at the static tick.
  return object_space ? v : GetIGameObjectTM().PointTransform(v);
}

Point3 max_scene_node_object::GetNormal(int index, bool object_space) {
  const max_mesh_data* mesh = MeshData("igame_mesh::GetNormal");
  if (mesh == nullptr) return {};
  if (index < 0 || static_cast<size_t>(index) >= mesh->normals.size()) {
    node_->Scene()->Violation(Describe("igame_mesh::GetNormal", index) + " on '" + max_text::ToUtf8(node_->Name()) +
                              "': out of range");
    return {};
  }
  const Point3 n = mesh->normals[index];
  if (object_space) return n;
  // Normals go through the inverse transpose, so a non-uniform scale keeps
  // them perpendicular to their faces; a mirror turns them round.
  const GMatrix inv = GetIGameObjectTM().Inverse();
  Point3 r;
  // Multiplies by the transpose of the inverse's 3x3 part, ignoring translation, then
  // renormalises; a zero result stays zero.
  for (int c = 0; c < 3; ++c) r[c] = n.x * inv[c][0] + n.y * inv[c][1] + n.z * inv[c][2];
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  return len > 0 ? r * (1 / len) : r;
}

Point2 max_scene_node_object::GetTexVertex(int index) {
  const max_mesh_data* mesh = MeshData("igame_mesh::GetTexVertex");
  if (mesh == nullptr) return {};
  if (index < 0 || static_cast<size_t>(index) >= mesh->tex_vertices.size()) {
    node_->Scene()->Violation(Describe("igame_mesh::GetTexVertex", index) + " on '" +
                              max_text::ToUtf8(node_->Name()) + "': out of range");
    return {};
  }
  return mesh->tex_vertices[index];
}

Point3 max_scene_node_object::GetMapVertex(int channel, int index) {
  const max_mesh_data* mesh = MeshData("igame_mesh::GetMapVertex");
  if (mesh == nullptr) return {};
  const max_map_channel* c = mesh->Channel(channel);
  if (c == nullptr || index < 0 || static_cast<size_t>(index) >= c->vertices.size()) {
    node_->Scene()->Violation("igame_mesh::GetMapVertex(" + std::to_string(channel) + ", " + std::to_string(index) +
                              ") on '" + max_text::ToUtf8(node_->Name()) + "': no such channel or vertex");
    return {};
  }
  return c->vertices[index];
}

// A colour or alpha vertex that does not exist is an ordinary answer (false),
// not a contract violation: meshes without colours are asked too.
bool max_scene_node_object::GetColourVertex(int index, Point3& out) {
  // Cleared first, so a false answer also leaves a zero colour.
  out = Point3{};
  const max_mesh_data* mesh = MeshData("igame_mesh::GetColourVertex");
  if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->colours.size()) return false;
  out = mesh->colours[index];
  return true;
}

bool max_scene_node_object::GetAlphaVertex(int index, float& out) {
  out = 0;
  const max_mesh_data* mesh = MeshData("igame_mesh::GetAlphaVertex");
  if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->alphas.size()) return false;
  out = mesh->alphas[index];
  return true;
}

// ---------------------------------------------------------------- nodes

max_scene_node::max_scene_node(max_scene* scene, std::u16string name, uint32_t id, max_scene_node* parent)
    : scene_(scene), name_(std::move(name)), id_(id), parent_(parent) {}

max_scene_node& max_scene_node::SetObject(max_scene_object* object) {
  // The node unregisters from its old object, and the wrapper is replaced, so its face and channel
  // indexes are rebuilt for the new object. Null clears both.
  if (object_ != nullptr) object_->RemoveDependent(this);
  object_ = object;
  igame_object_.reset();
  if (object != nullptr) {
    object->AddDependent(this);
    igame_object_ = std::make_unique<max_scene_node_object>(this, object);
  }
  return *this;
}

max_scene_node& max_scene_node::SetMaterial(max_scene_material* material) {
  material_ = material;
  return *this;
}

max_scene_node& max_scene_node::SetSelected(bool selected) {
  selected_ = selected;
  return *this;
}

max_scene_node& max_scene_node::SetExcluded(bool excluded) {
  excluded_ = excluded;
  return *this;
}

max_scene_node& max_scene_node::SetAnimated(bool animated) {
  // 0 or 1 overrides IsAnimated's own answer; only a negative value lets it be derived.
  animated_override_ = animated ? 1 : 0;
  return *this;
}

max_scene_node& max_scene_node::SetLocalTM(const GMatrix& tm) {
  // Each transform setter calls Changed before editing. World caches count as valid only for the
  // Generation they were computed in.
  scene_->Changed();
  local_ = tm;
  keys_.clear();
  function_ = nullptr;
  return *this;
}

max_scene_node& max_scene_node::SetLocalKeys(std::vector<max_transform_key> keys) {
  scene_->Changed();
  // stable_sort keeps keys that share a tick in their given order. local_ is left unchanged, but
  // keys take precedence over it in LocalTM.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
  keys_ = std::move(keys);
  function_ = nullptr;
  return *this;
}

max_scene_node& max_scene_node::SetLocalFunction(std::function<GMatrix(int)> tm) {
  scene_->Changed();
  // A function takes precedence over keys and local_ in LocalTM.
  function_ = std::move(tm);
  keys_.clear();
  return *this;
}

max_scene_node& max_scene_node::SetObjectOffset(const GMatrix& offset) {
  // The offset is not part of the world cache; it is applied separately in GetIGameObjectTM.
  offset_ = offset;
  return *this;
}

max_scene_node& max_scene_node::SetOuterTM(const GMatrix& tm) {
  scene_->Changed();
  outer_ = tm;
  return *this;
}

GMatrix max_scene_node::LocalTM(int tick) const {
  // Precedence is function, then keys, then local_. outer_ is applied after the node's own
  // transform unless it equals a default-built GMatrix.
  GMatrix own = local_;
  if (function_) {
    own = function_(tick);
  } else if (!keys_.empty()) {
    own = FromKeys(keys_, tick);
  }
  return outer_ == GMatrix() ? own : own * outer_;
}

bool max_scene_node::WorldCached(int tick) const {
  // A fixed cache answers for every tick; otherwise the tick must match.
  return world_.generation == scene_->Generation() && (world_.tick == tick || world_.fixed);
}

GMatrix max_scene_node::WorldTM(int tick) const {
  if (WorldCached(tick)) return world_.tm;
  // The ancestors up to the nearest one whose world transform is known at
  // this tick, then downwards: each node's world transform is its local one
  // followed by its parent's, computed once per node and tick.
  std::vector<const max_scene_node*> chain{this};
  // Climbs until an ancestor with a valid cache. known is the parent of the topmost uncached node:
  // either cached or null for a root.
  for (const max_scene_node* p = parent_; p != nullptr && !p->WorldCached(tick); p = p->parent_) chain.push_back(p);
  const max_scene_node* known = chain.back()->parent_;
  for (auto n = chain.rbegin(); n != chain.rend(); ++n) {
    const max_scene_node* node = *n;
    const bool animated = static_cast<bool>(node->function_) || node->keys_.size() > 1;
    world_cache& cache = node->world_;
    cache.tm = known != nullptr ? node->LocalTM(tick) * known->world_.tm : node->LocalTM(tick);
    cache.tick = tick;
    // A cache is fixed only when the node and all its ancestors are still. E.g. a still child
    // under a keyed parent is recomputed at each tick. animated_override_ plays no part here.
    cache.fixed = !animated && (known == nullptr || known->world_.fixed);
    cache.generation = scene_->Generation();
    known = node;
  }
  return world_.tm;
}

IGameObject* max_scene_node::GetIGameObject() { return igame_object_.get(); }

igame_node* max_scene_node::GetChild(int index) {
  // view_children_ is filled only by Initialise; before that every index is out of range.
  if (index < 0 || index >= static_cast<int>(view_children_.size())) {
    scene_->Violation(Describe("igame_node::GetChild", index) + " of '" + max_text::ToUtf8(name_.Wide()) +
                      "': out of range");
    return nullptr;
  }
  return view_children_[index];
}

bool max_scene_node::IsAnimated() {
  // Without an override, a single key counts as still; only a function or two or more keys
  // animate.
  if (animated_override_ >= 0) return animated_override_ == 1;
  return static_cast<bool>(function_) || keys_.size() > 1;
}

// ---------------------------------------------------------------- scene

max_scene::max_scene() = default;
max_scene::~max_scene() = default;

max_scene& max_scene::SetRange(int start_tick, int end_tick, int ticks_per_frame) {
  start_ = start_tick;
  end_ = end_tick;
  ticks_per_frame_ = ticks_per_frame;
  return *this;
}

max_scene_object* max_scene::AddObject(int kind) {
  objects_.push_back(std::make_unique<max_scene_object>(this, kind));
  return objects_.back().get();
}

max_scene_node* max_scene::AddNode(const std::u16string& name, max_scene_node* parent, max_scene_object* object) {
  // Ids come from a counter that only increases. initialised_ is reset, so querying top-level
  // nodes before the next Initialise reports a violation.
  nodes_.push_back(std::make_unique<max_scene_node>(this, name, next_id_++, parent));
  max_scene_node* node = nodes_.back().get();
  if (parent != nullptr) {
    parent->children_.push_back(node);
  } else {
    host_roots_.push_back(node);
  }
  if (object != nullptr) node->SetObject(object);
  initialised_ = false;
  Changed();
  return node;
}

max_scene_material* max_scene::AddMaterial(const std::u16string& name, const std::u16string& class_name) {
  // A material's id is its position in materials_.
  const int id = static_cast<int>(materials_.size());
  materials_.push_back(std::make_unique<max_scene_material>(this, name, class_name, id));
  return materials_.back().get();
}

max_scene_texture_map* max_scene::AddTextureMapOnly() {
  maps_.push_back(std::make_unique<max_scene_texture_map>(this));
  return maps_.back().get();
}

max_scene& max_scene::AddRootMaterial(max_scene_material* material) {
  root_materials_.push_back(material);
  return *this;
}

max_scene_node* max_scene::FindNode(const std::u16string& name) const {
  // The first node added under a name wins when names repeat.
  for (const auto& n : nodes_) {
    if (n->Name() == name) return n.get();
  }
  return nullptr;
}

void max_scene::Violation(const std::string& what) {
  // Kept both in the scene, for max_host::Run to slice, and in the platform journal.
  violations_.push_back(what);
  winstandin::RecordViolation("IGame scene: " + what);
}

void max_scene::BuildView(max_scene_node* top) {
  // Depth first in host order, without recursion (a chain of nodes may be
  // very deep); each node with its nearest visible ancestor.
  std::vector<std::pair<max_scene_node*, max_scene_node*>> stack{{top, nullptr}};
  while (!stack.empty()) {
    // Copied by value before pop_back, since the stack may reallocate as children are pushed.
    const auto [node, visible_parent] = stack.back();
    stack.pop_back();
    const bool visible = !selected_only_ || node->selected_;
    max_scene_node* parent_for_children = visible_parent;
    if (visible) {
      node->view_parent_ = visible_parent;
      if (visible_parent != nullptr) {
        visible_parent->view_children_.push_back(node);
      } else {
        view_roots_.push_back(node);
      }
      parent_for_children = node;
    } else {
      node->view_parent_ = nullptr;
    }
    // Children are pushed in reverse, so they pop in host order. E.g. in selected-only mode an
    // unselected A with a selected child B makes B a view root.
    for (auto child = node->children_.rbegin(); child != node->children_.rend(); ++child) {
      stack.emplace_back(*child, parent_for_children);
    }
  }
}

bool max_scene::Initialise(bool selected_only) {
  // Clears the previous view first, so repeated calls do not duplicate children. It always answers
  // true.
  selected_only_ = selected_only;
  view_roots_.clear();
  for (auto& n : nodes_) n->view_children_.clear();
  for (max_scene_node* root : host_roots_) BuildView(root);
  initialised_ = true;
  return true;
}

void max_scene::SetStaticFrame(int frame) {
  // Multiplied in 64 bits before narrowing, e.g. frame 10 at 160 ticks per frame gives 1600.
  static_tick_ = static_cast<int>(static_cast<int64_t>(frame) * ticks_per_frame_);
}

igame_node* max_scene::GetTopLevelNode(int index) {
  // Before Initialise the call records a violation but still answers from whatever view exists.
  if (!initialised_) Violation(Describe("IGameScene::GetTopLevelNode", index) + " before Initialise");
  if (index < 0 || index >= static_cast<int>(view_roots_.size())) {
    Violation(Describe("IGameScene::GetTopLevelNode", index) + ": out of range");
    return nullptr;
  }
  return view_roots_[index];
}

igame_material* max_scene::GetRootMaterial(int index) {
  if (index < 0 || index >= static_cast<int>(root_materials_.size())) {
    Violation(Describe("IGameScene::GetRootMaterial", index) + ": out of range");
    return nullptr;
  }
  return root_materials_[index];
}
