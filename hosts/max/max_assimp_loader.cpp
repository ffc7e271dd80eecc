#include "hosts/max/max_assimp_loader.h"

#include "hosts/common/assimp_face_cover.h"
#include "hosts/common/assimp_import.h"
#include "hosts/common/model_units.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

std::u16string Text(const aiString& s) { return max_text::FromUtf8(std::string(s.C_Str(), s.length)); }

// Assimp keeps column vectors (translation in the fourth column); the host
// keeps row vectors, so its matrix is the transpose.
GMatrix ToGMatrix(const aiMatrix4x4& m) {
  GMatrix g;
  const float rows[4][4] = {
      {m.a1, m.b1, m.c1, m.d1}, {m.a2, m.b2, m.c2, m.d2}, {m.a3, m.b3, m.c3, m.d3}, {m.a4, m.b4, m.c4, m.d4}};
  for (int r = 0; r < 4; ++r) g.SetRow(r, Point4{rows[r][0], rows[r][1], rows[r][2], rows[r][3]});
  return g;
}

// A unit quaternion of a column-vector rotation is the same rotation for row
// vectors once its matrix is transposed, which Quat::MakeMatrix does.
Quat ToQuat(const aiQuaternion& q) { return Quat(q.x, q.y, q.z, q.w); }
Point3 ToPoint3(const aiVector3D& v) { return Point3{v.x, v.y, v.z}; }

// The scene's unit is the centimetre, as an import into a scene of that unit
// gives it.
constexpr double kHostUnitsPerMetre = 100.0;

// Lengths times the host units per model unit, multiplied in double and
// rounded once to float, which gives the same bits in every build.
float Length(float value, double host_units) { return static_cast<float>(static_cast<double>(value) * host_units); }
Point3 Length(const Point3& v, double host_units) {
  return Point3{Length(v.x, host_units), Length(v.y, host_units), Length(v.z, host_units)};
}

// Texture kinds and the standard-material slot each goes to; base colour and
// ambient occlusion only when the material has no diffuse or ambient map.
struct slot_rule {
  aiTextureType type;
  int slot;
  aiTextureType unless;
};
constexpr slot_rule slot_rules[] = {
    {aiTextureType_AMBIENT, igame_slot_ambient, aiTextureType_NONE},
    {aiTextureType_LIGHTMAP, igame_slot_ambient, aiTextureType_AMBIENT},
    {aiTextureType_DIFFUSE, igame_slot_diffuse, aiTextureType_NONE},
    {aiTextureType_BASE_COLOR, igame_slot_diffuse, aiTextureType_DIFFUSE},
    {aiTextureType_SPECULAR, igame_slot_specular, aiTextureType_NONE},
    {aiTextureType_SHININESS, igame_slot_glossiness, aiTextureType_NONE},
    {aiTextureType_EMISSIVE, igame_slot_self_illumination, aiTextureType_NONE},
    {aiTextureType_OPACITY, igame_slot_opacity, aiTextureType_NONE},
    {aiTextureType_NORMALS, igame_slot_bump, aiTextureType_NONE},
    {aiTextureType_HEIGHT, igame_slot_bump, aiTextureType_NORMALS},
    {aiTextureType_REFLECTION, igame_slot_reflection, aiTextureType_NONE},
    {aiTextureType_DISPLACEMENT, igame_slot_displacement, aiTextureType_NONE},
};

std::u16string Stem(const std::u16string& path) {
  size_t start = path.find_last_of(u"/\\");
  start = start == std::u16string::npos ? 0 : start + 1;
  size_t end = path.find_last_of(u'.');
  if (end == std::u16string::npos || end < start) end = path.size();
  return path.substr(start, end - start);
}

class converter {
 public:
  converter(const aiScene& in, const model_units& units, max_scene& out, bool keeps_root)
      : in_(in),
        out_(out),
        keeps_root_(keeps_root),
        host_units_(units.HostUnitsPerModelUnit(kHostUnitsPerMetre)),
        turn_(units.Turns() ? ToGMatrix(units.TurnMatrix()) : GMatrix()) {}

  void Run() {
    CollectSpecialNames();
    ConvertMaterials();
    // Assimp hands every model over with +Y up (once the file's own axes are
    // turned into its own); the host's world has +Z up, as a model imported
    // into it gets: (x, y, z) becomes (x, -z, y).
    GMatrix y_up_to_z_up;
    y_up_to_z_up.SetRow(1, Point4{0, 0, 1, 0});
    y_up_to_z_up.SetRow(2, Point4{0, -1, 0, 0});
    if (turn_ != GMatrix()) y_up_to_z_up = turn_ * y_up_to_z_up;
    const aiNode* root = in_.mRootNode;
    if (keeps_root_) {
      ConvertTree(root, y_up_to_z_up);
    } else {
      // The reader's own root carries only the file's axes and units: fold it
      // into the top-level nodes so that they keep their place in the world.
      const GMatrix root_tm = Placement(root->mTransformation) * y_up_to_z_up;
      for (unsigned i = 0; i < root->mNumChildren; ++i) ConvertTree(root->mChildren[i], root_tm);
    }
    ConvertSkins();
    ConvertAnimation();
  }

 private:
  // Only lengths take the unit: every point and every translation (of the
  // nodes, the reader's root and the animation keys) is scaled alike, which
  // scales the whole world about its origin and keeps each rotation and
  // scale. Normals, uvs and weights have no unit.
  Point3 Position(const aiVector3D& v) const { return Length(ToPoint3(v), host_units_); }
  GMatrix Placement(const aiMatrix4x4& m) const {
    GMatrix g = ToGMatrix(m);
    const Point4 t = g.GetRow(3);
    g.SetRow(3, Point4{Length(t.x, host_units_), Length(t.y, host_units_), Length(t.z, host_units_), t.w});
    return g;
  }

  void CollectSpecialNames() {
    for (unsigned m = 0; m < in_.mNumMeshes; ++m) {
      const aiMesh* mesh = in_.mMeshes[m];
      for (unsigned b = 0; b < mesh->mNumBones; ++b) bone_names_.insert(std::string(mesh->mBones[b]->mName.C_Str()));
    }
    for (unsigned i = 0; i < in_.mNumCameras; ++i) camera_names_.insert(in_.mCameras[i]->mName.C_Str());
    for (unsigned i = 0; i < in_.mNumLights; ++i) light_names_.insert(in_.mLights[i]->mName.C_Str());
  }

  void ConvertMaterials() {
    for (unsigned i = 0; i < in_.mNumMaterials; ++i) {
      const aiMaterial* mat = in_.mMaterials[i];
      aiString name;
      std::u16string material_name = u"Material #" + max_text::FromUtf8(std::to_string(i));
      if (mat->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length > 0) material_name = Text(name);
      max_scene_material* material = out_.AddMaterial(material_name, u"Standard");
      for (const slot_rule& rule : slot_rules) {
        if (rule.unless != aiTextureType_NONE && mat->GetTextureCount(rule.unless) > 0) continue;
        for (unsigned t = 0; t < mat->GetTextureCount(rule.type); ++t) AddTextureMap(*mat, rule, t, *material);
      }
      materials_.push_back(material);
    }
  }

  void AddTextureMap(const aiMaterial& mat, const slot_rule& rule, unsigned index, max_scene_material& material) {
    aiString path;
    aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
    if (mat.GetTexture(rule.type, index, &path, nullptr, nullptr, nullptr, nullptr, modes) != AI_SUCCESS) return;
    const std::u16string file = max_text::FromUtf8(assimp_import::TextureFileName(in_, path));
    max_scene_texture_map& map = material.AddTextureMap(rule.slot);
    map.SetBitmap(file).SetName(Stem(file));
    // Bit 0 repeats in u, bit 1 in v.
    uint32_t tiling = 0;
    if (modes[0] == aiTextureMapMode_Wrap || modes[0] == aiTextureMapMode_Mirror) tiling |= 1;
    if (modes[1] == aiTextureMapMode_Wrap || modes[1] == aiTextureMapMode_Mirror) tiling |= 2;
    map.SetTiling(tiling);
    aiUVTransform transform;
    if (mat.Get(AI_MATKEY_UVTRANSFORM(rule.type, index), transform) == AI_SUCCESS) {
      map.SetCoordinateFloat(transform.mScaling.x);
    }
  }

  // Points and lines have no surface: a mesh of them alone is passed over,
  // as the host shows such a model as shapes, not as a mesh.
  bool HasTriangles(unsigned mesh_index) const {
    return mesh_index < in_.mNumMeshes && (in_.mMeshes[mesh_index]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0;
  }

  int KindOf(const aiNode* node) const {
    bool triangles = false;
    for (unsigned k = 0; k < node->mNumMeshes; ++k) triangles = triangles || HasTriangles(node->mMeshes[k]);
    if (triangles) return igame_kind_mesh;
    if (node->mNumMeshes > 0) return igame_kind_other;
    const std::string name = node->mName.C_Str();
    if (bone_names_.count(name) != 0) return igame_kind_bone;
    if (camera_names_.count(name) != 0) return igame_kind_camera;
    if (light_names_.count(name) != 0) return igame_kind_light;
    return igame_kind_helper;
  }

  // Depth first, parents before children, children in file order, without
  // recursion: a chain of nested nodes may be as deep as the reader took.
  void ConvertTree(const aiNode* top, const GMatrix& folded) {
    struct pending {
      const aiNode* node;
      max_scene_node* parent;
    };
    std::vector<pending> stack;
    max_scene_node* converted = ConvertNode(top, nullptr, folded);
    for (unsigned i = top->mNumChildren; i-- > 0;) stack.push_back({top->mChildren[i], converted});
    while (!stack.empty()) {
      const pending next = stack.back();
      stack.pop_back();
      converted = ConvertNode(next.node, next.parent, GMatrix());
      for (unsigned i = next.node->mNumChildren; i-- > 0;) stack.push_back({next.node->mChildren[i], converted});
    }
  }

  max_scene_node* ConvertNode(const aiNode* node, max_scene_node* parent, const GMatrix& folded) {
    std::u16string name = Text(node->mName);
    if (name.empty()) name = u"Node" + max_text::FromUtf8(std::to_string(out_.Nodes().size() + 1));
    const int kind = KindOf(node);
    // Nodes showing the same meshes are instances of one object, as in the host.
    const std::vector<unsigned> meshes(node->mMeshes, node->mMeshes + node->mNumMeshes);
    const auto instance = kind == igame_kind_mesh ? instances_.find(meshes) : instances_.end();
    max_scene_object* object = instance != instances_.end() ? instance->second.first : out_.AddObject(kind);
    max_scene_node* out_node = out_.AddNode(name, parent, object);
    out_node->SetLocalTM(Placement(node->mTransformation)).SetOuterTM(folded);
    source_of_[out_node] = node;
    if (by_name_.count(node->mName.C_Str()) == 0) by_name_[node->mName.C_Str()] = out_node;
    if (instance != instances_.end()) {
      out_node->SetMaterial(instance->second.second);
    } else if (kind == igame_kind_mesh) {
      ConvertMeshes(node, *out_node, *object);
      instances_[meshes] = {object, out_node->Material()};
    }
    return out_node;
  }

  void ConvertMeshes(const aiNode* node, max_scene_node& out_node, max_scene_object& object) {
    max_mesh_data& data = object.Mesh();
    std::vector<unsigned> node_materials;  // Assimp material index per sub-material id
    unsigned uv_sets = 0;
    bool any_colours = false;
    for (unsigned k = 0; k < node->mNumMeshes; ++k) {
      const unsigned index = node->mMeshes[k];
      if (!HasTriangles(index)) continue;
      const aiMesh* mesh = in_.mMeshes[index];
      unsigned sets = 0;
      while (sets < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh->HasTextureCoords(sets)) ++sets;
      uv_sets = std::max(uv_sets, sets);
      any_colours = any_colours || mesh->HasVertexColors(0);
    }
    for (unsigned set = 0; set < uv_sets; ++set) data.AddChannel(static_cast<int>(set) + 1);

    std::vector<std::pair<const aiMesh*, uint32_t>> bases;
    for (unsigned k = 0; k < node->mNumMeshes; ++k) {
      const unsigned index = node->mMeshes[k];
      if (!HasTriangles(index)) continue;
      const aiMesh* mesh = in_.mMeshes[index];
      const uint32_t base = static_cast<uint32_t>(data.vertices.size());
      bases.emplace_back(mesh, base);
      auto at = std::find(node_materials.begin(), node_materials.end(), mesh->mMaterialIndex);
      const int material_id = static_cast<int>(at - node_materials.begin());
      if (at == node_materials.end()) node_materials.push_back(mesh->mMaterialIndex);

      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        data.vertices.push_back(Position(mesh->mVertices[v]));
        data.normals.push_back(mesh->HasNormals() ? ToPoint3(mesh->mNormals[v]) : Point3{});
        for (unsigned set = 0; set < uv_sets; ++set) {
          const Point3 uvw = mesh->HasTextureCoords(set) ? ToPoint3(mesh->mTextureCoords[set][v]) : Point3{};
          data.Channel(static_cast<int>(set) + 1)->vertices.push_back(uvw);
          if (set == 0) data.tex_vertices.push_back(Point2{uvw.x, uvw.y});
        }
        if (any_colours) {
          const aiColor4D c = mesh->HasVertexColors(0) ? mesh->mColors[0][v] : aiColor4D(1, 1, 1, 1);
          data.colours.push_back(Point3{c.r, c.g, c.b});
          data.alphas.push_back(c.a);
        }
      }
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines have no surface
        bool in_range = true;
        for (int j = 0; j < 3; ++j) in_range = in_range && face.mIndices[j] < mesh->mNumVertices;
        if (!in_range) continue;
        igame_face out_face;
        for (int j = 0; j < 3; ++j) {
          const uint32_t vi = base + face.mIndices[j];
          out_face.vert[j] = out_face.norm[j] = out_face.tex_coord[j] = vi;
          out_face.colour[j] = out_face.alpha[j] = vi;
        }
        out_face.group_word = 1;  // one smoothing group
        out_face.material_id = material_id;
        for (unsigned set = 0; set < uv_sets; ++set) {
          data.Channel(static_cast<int>(set) + 1)->faces.push_back({out_face.vert[0], out_face.vert[1], out_face.vert[2]});
        }
        data.faces.push_back(out_face);
      }
    }
    skinned_meshes_.push_back({&object, std::move(bases)});

    if (node_materials.size() == 1) {
      if (node_materials[0] < materials_.size()) {
        max_scene_material* material = materials_[node_materials[0]];
        out_node.SetMaterial(material);
        AddRoot(material);
      }
    } else if (node_materials.size() > 1) {
      auto found = multi_of_.find(node_materials);
      max_scene_material* multi = nullptr;
      if (found != multi_of_.end()) {
        multi = found->second;
      } else {
        multi = out_.AddMaterial(out_node.Name() + u" materials", u"Multi/Sub-Object");
        multi->SetMulti(true);
        for (unsigned index : node_materials) {
          max_scene_material* sub = index < materials_.size() ? materials_[index] : nullptr;
          if (sub != nullptr) sub->SetSubObject(true);
          multi->AddSubMaterial(sub);
        }
        multi_of_[node_materials] = multi;
      }
      out_node.SetMaterial(multi);
      AddRoot(multi);
    }
  }

  void AddRoot(max_scene_material* material) {
    const auto& roots = out_.RootMaterials();
    if (std::find(roots.begin(), roots.end(), material) == roots.end()) out_.AddRootMaterial(material);
  }

  void ConvertSkins() {
    for (auto& [object, bases] : skinned_meshes_) {
      bool any = false;
      for (const auto& [mesh, base] : bases) any = any || mesh->mNumBones > 0;
      if (!any) continue;
      max_scene_skin& skin = object->AddSkin();
      std::vector<std::string> bone_order;
      std::map<uint32_t, std::vector<max_skin_weight>> per_vertex;
      for (const auto& [mesh, base] : bases) {
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
          const aiBone* bone = mesh->mBones[b];
          const std::string name = bone->mName.C_Str();
          const auto node = by_name_.find(name);
          max_scene_node* bone_node = node == by_name_.end() ? nullptr : node->second;
          if (std::find(bone_order.begin(), bone_order.end(), name) == bone_order.end()) {
            bone_order.push_back(name);
            skin.AddBone(bone_node);
          }
          const uint32_t node_id = bone_node == nullptr ? 0 : bone_node->GetNodeId();
          for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            if (weight.mVertexId >= mesh->mNumVertices) continue;
            per_vertex[base + weight.mVertexId].push_back(max_skin_weight{node_id, weight.mWeight});
          }
        }
      }
      for (auto& [vertex, weights] : per_vertex) skin.SetVertex(static_cast<int>(vertex), std::move(weights));
    }
  }

  static int ToTick(double time, double ticks_per_second) {
    const double tick = std::round(time / ticks_per_second * igame_ticks_per_second);
    if (!std::isfinite(tick)) return 0;
    return static_cast<int>(std::clamp(tick, -2.0e9, 2.0e9));
  }

  static Point3 SampleVectors(const aiVectorKey* keys, unsigned count, double time, const Point3& fallback) {
    if (count == 0) return fallback;
    if (time <= keys[0].mTime) return ToPoint3(keys[0].mValue);
    for (unsigned i = 0; i + 1 < count; ++i) {
      if (time < keys[i + 1].mTime) {
        const double span = keys[i + 1].mTime - keys[i].mTime;
        const float f = span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
        const Point3 a = ToPoint3(keys[i].mValue);
        return a + (ToPoint3(keys[i + 1].mValue) - a) * f;
      }
    }
    return ToPoint3(keys[count - 1].mValue);
  }

  static Quat SampleRotations(const aiQuatKey* keys, unsigned count, double time, const Quat& fallback) {
    if (count == 0) return fallback;
    if (time <= keys[0].mTime) return ToQuat(keys[0].mValue);
    for (unsigned i = 0; i + 1 < count; ++i) {
      if (time < keys[i + 1].mTime) {
        const double span = keys[i + 1].mTime - keys[i].mTime;
        const float f = span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
        aiQuaternion q;
        aiQuaternion::Interpolate(q, keys[i].mValue, keys[i + 1].mValue, f);
        q.Normalize();
        return ToQuat(q);
      }
    }
    return ToQuat(keys[count - 1].mValue);
  }

  void ConvertAnimation() {
    if (in_.mNumAnimations == 0) {
      out_.SetRange(0, 0);
      return;
    }
    const aiAnimation* anim = in_.mAnimations[0];
    const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
    int end_tick = ToTick(anim->mDuration, tps);
    for (unsigned c = 0; c < anim->mNumChannels; ++c) {
      const aiNodeAnim* channel = anim->mChannels[c];
      const auto found = by_name_.find(channel->mNodeName.C_Str());
      if (found == by_name_.end()) continue;
      max_scene_node* node = found->second;
      // Every key time of any of the three tracks becomes one host key.
      std::set<double> times;
      for (unsigned i = 0; i < channel->mNumPositionKeys; ++i) times.insert(channel->mPositionKeys[i].mTime);
      for (unsigned i = 0; i < channel->mNumRotationKeys; ++i) times.insert(channel->mRotationKeys[i].mTime);
      for (unsigned i = 0; i < channel->mNumScalingKeys; ++i) times.insert(channel->mScalingKeys[i].mTime);
      if (times.empty()) continue;
      const auto source = source_of_.find(node);
      const aiMatrix4x4 rest = source != source_of_.end() ? source->second->mTransformation : aiMatrix4x4();
      aiVector3D rest_scale, rest_position;
      aiQuaternion rest_rotation;
      rest.Decompose(rest_scale, rest_rotation, rest_position);
      std::vector<max_transform_key> keys;
      for (double time : times) {
        max_transform_key key;
        key.tick = ToTick(time, tps);
        key.translation = Length(
            SampleVectors(channel->mPositionKeys, channel->mNumPositionKeys, time, ToPoint3(rest_position)),
            host_units_);
        key.rotation =
            SampleRotations(channel->mRotationKeys, channel->mNumRotationKeys, time, ToQuat(rest_rotation));
        key.scale = SampleVectors(channel->mScalingKeys, channel->mNumScalingKeys, time, ToPoint3(rest_scale));
        end_tick = std::max(end_tick, key.tick);
        keys.push_back(key);
      }
      node->SetLocalKeys(std::move(keys));
    }
    out_.SetRange(0, std::max(0, end_tick));
  }

  const aiScene& in_;
  max_scene& out_;
  bool keeps_root_;
  double host_units_;  // per model unit
  GMatrix turn_;       // from the file's axes into Assimp's
  std::set<std::string> bone_names_;
  std::set<std::string> camera_names_;
  std::set<std::string> light_names_;
  std::vector<max_scene_material*> materials_;
  std::map<std::vector<unsigned>, max_scene_material*> multi_of_;
  std::map<const max_scene_node*, const aiNode*> source_of_;
  std::map<std::vector<unsigned>, std::pair<max_scene_object*, max_scene_material*>> instances_;
  std::map<std::string, max_scene_node*> by_name_;
  std::vector<std::pair<max_scene_object*, std::vector<std::pair<const aiMesh*, uint32_t>>>> skinned_meshes_;
};

// A new array in place of `values` (one entry a vertex) holding the entry of
// `source[c]` at each new vertex c, or the zero value where `source[c]` is not
// below `count`. The old array is freed only once the new one is whole, so that
// running out of memory leaves the mesh one that can still be freed.
template <typename T>
void Spread(T*& values, unsigned count, const std::vector<unsigned>& source) {
  if (values == nullptr) return;
  auto spread = std::make_unique<T[]>(source.size());
  for (size_t c = 0; c < source.size(); ++c) spread[c] = source[c] < count ? values[source[c]] : T();
  delete[] values;
  values = spread.release();
}

// Each face corner its own vertex, in face order, in every mesh whose file
// gives no normals but whose faces share vertices (PLY, OFF, 3MF, glTF...):
// the normals step writes each face's normal to its corners' vertices, so a
// vertex that several faces share would keep only the last face's normal (a
// box's bottom corners the sides'), before the normals of vertices at one
// place are smoothed together. With a vertex a corner the mesh reaches the
// step as a file that shares nothing (an OBJ) does, and gets the same normals.
// Everything kept per vertex follows its corners: uvs, colours, tangents,
// bone weights (a weight for every copy of its vertex) and the morph targets.
// Meshes with normals or without faces of three or more corners stay as they
// are, as do meshes sharing no vertex (an OBJ's stays exactly as it was read)
// and meshes naming a vertex they do not hold, for the validation to refuse.
void SplitSharedCorners(aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    aiMesh* mesh = scene.mMeshes[m];
    if (mesh == nullptr || mesh->mNormals != nullptr || mesh->mVertices == nullptr || mesh->mFaces == nullptr ||
        (mesh->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) == 0) {
      continue;
    }
    const unsigned vertices = mesh->mNumVertices;
    std::vector<unsigned> uses(vertices, 0);  // corners naming each vertex
    // Counted in 64 bits: a 32-bit process may hold more than its size_t counts.
    uint64_t corners = 0;
    bool sound = true, shared = false;
    for (unsigned f = 0; f < mesh->mNumFaces && sound; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices > 0 && face.mIndices == nullptr) sound = false;
      for (unsigned k = 0; k < face.mNumIndices && sound; ++k) {
        const unsigned v = face.mIndices[k];
        if (v >= vertices) {
          sound = false;
        } else {
          shared = shared || uses[v] > 0;
          ++uses[v];
        }
      }
      corners += face.mNumIndices;
    }
    if (!sound || !shared || corners > AI_MAX_VERTICES) continue;
    // Every weight is given to each copy of its vertex.
    for (unsigned b = 0; b < mesh->mNumBones && sound; ++b) {
      const aiBone* bone = mesh->mBones == nullptr ? nullptr : mesh->mBones[b];
      if (bone == nullptr || (bone->mNumWeights > 0 && bone->mWeights == nullptr)) {
        sound = false;
        break;
      }
      uint64_t weights = 0;
      for (unsigned w = 0; w < bone->mNumWeights && sound; ++w) {
        const unsigned v = bone->mWeights[w].mVertexId;
        sound = v < vertices;
        if (sound) weights += uses[v];
      }
      sound = sound && weights <= AI_MAX_BONE_WEIGHTS;
    }
    if (!sound) continue;

    // The vertex each new one copies, and each old vertex's copies, in order.
    std::vector<unsigned> source(static_cast<size_t>(corners));
    size_t next = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      for (unsigned k = 0; k < face.mNumIndices; ++k) source[next++] = face.mIndices[k];
    }
    Spread(mesh->mVertices, vertices, source);
    Spread(mesh->mTangents, vertices, source);
    Spread(mesh->mBitangents, vertices, source);
    for (aiColor4D*& colours : mesh->mColors) Spread(colours, vertices, source);
    for (aiVector3D*& uvs : mesh->mTextureCoords) Spread(uvs, vertices, source);
    for (unsigned a = 0; a < mesh->mNumAnimMeshes && mesh->mAnimMeshes != nullptr; ++a) {
      aiAnimMesh* target = mesh->mAnimMeshes[a];
      if (target == nullptr) continue;
      Spread(target->mVertices, target->mNumVertices, source);
      Spread(target->mNormals, target->mNumVertices, source);
      Spread(target->mTangents, target->mNumVertices, source);
      Spread(target->mBitangents, target->mNumVertices, source);
      for (aiColor4D*& colours : target->mColors) Spread(colours, target->mNumVertices, source);
      for (aiVector3D*& uvs : target->mTextureCoords) Spread(uvs, target->mNumVertices, source);
      target->mNumVertices = static_cast<unsigned>(corners);
    }
    if (mesh->mNumBones > 0) {
      std::vector<unsigned> first(size_t{vertices} + 1, 0);  // copies of vertex v: first[v] .. first[v + 1]
      for (unsigned v = 0; v < vertices; ++v) first[v + 1] = first[v] + uses[v];
      std::vector<unsigned> copies(source.size());
      std::vector<unsigned> filled(first.begin(), first.end() - 1);
      for (size_t c = 0; c < source.size(); ++c) copies[filled[source[c]]++] = static_cast<unsigned>(c);
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        aiBone* bone = mesh->mBones[b];
        size_t count = 0;  // at most AI_MAX_BONE_WEIGHTS, checked above
        for (unsigned w = 0; w < bone->mNumWeights; ++w) count += uses[bone->mWeights[w].mVertexId];
        auto weights = std::make_unique<aiVertexWeight[]>(count);
        size_t out = 0;
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
          const aiVertexWeight& weight = bone->mWeights[w];
          for (unsigned c = first[weight.mVertexId]; c < first[weight.mVertexId + 1]; ++c) {
            weights[out++] = aiVertexWeight(copies[c], weight.mWeight);
          }
        }
        delete[] bone->mWeights;
        bone->mWeights = weights.release();
        bone->mNumWeights = static_cast<unsigned>(count);
      }
    }
    next = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      aiFace& face = mesh->mFaces[f];
      for (unsigned k = 0; k < face.mNumIndices; ++k) face.mIndices[k] = static_cast<unsigned>(next++);
    }
    mesh->mNumVertices = static_cast<unsigned>(corners);
  }
}

// Every polygon of the file as the triangles that cover it, in place of the
// face, before Assimp's own steps: a real 3ds Max hands the exporter triangles
// inside its polygons, which Assimp's triangulation is not for every concave
// one. The meshes then go through the steps (sorting by primitive type,
// normals from the triangles) as if Assimp had cut them. Triangles, points
// and lines stay as the file gives them; a face naming a vertex the mesh does
// not hold stays too, for the validation to refuse. A polygon's triangles
// without area (a spike of no width, a corner the outline passes twice) come
// before the others: the normals step gives a vertex the normal of the last
// triangle that uses it, and a triangle without area has none.
void CoverPolygons(aiScene& scene) {
  assimp_face_cover cover;
  std::vector<assimp_face_cover::triangle> cut;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    aiMesh* mesh = scene.mMeshes[m];
    if (mesh == nullptr || mesh->mFaces == nullptr || (mesh->mPrimitiveTypes & aiPrimitiveType_POLYGON) == 0) continue;
    size_t count = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const unsigned corners = mesh->mFaces[f].mNumIndices;
      count += corners > 3 && mesh->mFaces[f].mIndices != nullptr ? corners - 2 : 1;
    }
    if (count > UINT_MAX) continue;  // no mesh in memory holds so many
    auto faces = std::make_unique<aiFace[]>(count);
    size_t out = 0;
    bool polygons_left = false;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices <= 3 || !cover.Cut(*mesh, face, cut)) {
        polygons_left = polygons_left || face.mNumIndices > 3;
        aiFace& kept = faces[out++];  // the face's own corners move over
        kept.mNumIndices = face.mNumIndices;
        kept.mIndices = std::exchange(face.mIndices, nullptr);
        continue;
      }
      std::stable_partition(cut.begin(), cut.end(), [&](const assimp_face_cover::triangle& t) {
        const aiVector3D* v = mesh->mVertices;
        return ((v[t[1]] - v[t[0]]) ^ (v[t[2]] - v[t[0]])).SquareLength() == 0;
      });
      for (const assimp_face_cover::triangle& t : cut) {
        aiFace& triangle = faces[out++];
        triangle.mNumIndices = 3;
        triangle.mIndices = new unsigned[3]{t[0], t[1], t[2]};
      }
    }
    delete[] mesh->mFaces;
    mesh->mFaces = faces.release();
    mesh->mNumFaces = static_cast<unsigned>(out);  // fewer than counted when a polygon stays
    mesh->mPrimitiveTypes |= aiPrimitiveType_TRIANGLE;
    if (!polygons_left) mesh->mPrimitiveTypes &= ~aiPrimitiveType_POLYGON;
  }
}

max_assimp_load_report Count(const aiScene& in) {
  max_assimp_load_report report;
  for (unsigned m = 0; m < in.mNumMeshes; ++m) {
    const aiMesh* mesh = in.mMeshes[m];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      switch (mesh->mFaces[f].mNumIndices) {
        case 1: ++report.points; break;
        case 2: ++report.lines; break;
        case 3: ++report.triangles; break;
        default: break;
      }
    }
  }
  return report;
}

}  // namespace

bool max_assimp_loader::Load(const std::string& path, max_scene& scene, std::string* error,
                             max_assimp_load_report* report) {
  const unsigned flags = aiProcess_SortByPType | aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
  // The file's own declarations are read, and a package checked, before
  // Assimp reads it: Assimp's 3MF reader does not survive every damaged one,
  // nor a package with pictures, which it is served without.
  std::optional<model_units> units;
  const auto configure = [&](Assimp::Importer& importer) {
    units.emplace(path, importer);
    assimp_import::WithoutPivotNodes(importer);
  };
  const auto use = [&](const aiScene& in) {
    if (report != nullptr) *report = Count(in);
    units->Read(in);
    converter(in, *units, scene, assimp_import::KeepsRoot(path, in)).Run();
  };
  // Corners first, then cuts: a polygon's triangles share its corners, as an
  // OBJ polygon's do.
  const auto prepare = [](aiScene& in) {
    SplitSharedCorners(in);
    CoverPolygons(in);
  };
  return assimp_import::Read(path, flags, configure, use, error, assimp_import::kMaxDepth, prepare);
}
