#include "hosts/c4d/c4d_assimp_loader.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "hosts/common/assimp_import.h"
#include "hosts/common/model_units.h"
#include "hosts/common/assimp_face_cover.h"
#include "sdk/c4d/c4d_host_api.h"

namespace c4dstandin {
namespace {

constexpr int32_t kChannelColor = 0;
constexpr int32_t kChannelTexture = 1002;
constexpr int32_t kTextureRestriction = 1006;
constexpr int32_t kTextureTile = 1007;
constexpr int32_t kDiffuseColor = 2100;
constexpr int32_t kParamVector = 23;

std::u16string Text(const aiString& s) { return FromUtf8(std::string(s.C_Str(), s.length)); }

// z of the other handedness; a zero stays +0, as the file printed it.
double Mirror(double z) { return 0.0 - z; }

// The mirror between the two handednesses, z -> -z, applied on both sides of
// a matrix (S M S with S = diag(1, 1, -1)), written as the host's offset and
// axes. Assimp's matrices act on column vectors: column k is axis k, column 3
// the offset.
std::array<double, 12> ToHostMatrix(const aiMatrix4x4& m) {
  return {m.a4,         m.b4,         Mirror(m.c4),  // offset
          m.a1,         m.b1,         Mirror(m.c1),  // x axis
          m.a2,         m.b2,         Mirror(m.c2),  // y axis
          Mirror(m.a3), Mirror(m.b3), m.c3};         // z axis
}

// A material that Assimp made for meshes the file gave none. An unnamed
// material without textures counts as one: it holds nothing the plug-in writes.
bool IsPlaceholder(const aiMaterial& m, const aiString& name) {
  if (std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME) return true;
  if (name.length > 0) return false;
  for (int type = aiTextureType_NONE + 1; type <= AI_TEXTURE_TYPE_MAX; ++type) {
    if (m.GetTextureCount(static_cast<aiTextureType>(type)) > 0) return false;
  }
  return true;
}

// What a mesh's texture tag needs of its material's diffuse texture.
struct diffuse_use {
  unsigned uv_set = 0;
  bool tiles = true;
  bool textured = false;
};

class converter {
 public:
  converter(const aiScene& in, const model_units& units, document& out)
      : in_(in), out_(out), metres_(units.MetresPerModelUnit()), turns_(units.Turns()), turn_(units.TurnMatrix()) {}

  void Run(bool keeps_root) {
    ConvertMaterials();
    const aiNode* root = in_.mRootNode;
    // Explicit stack: a deep hierarchy must not cost a stack frame a level.
    struct pending {
      const aiNode* node;
      object* parent;
      aiMatrix4x4 fold;  // the folded root's matrix, applied before the node's own
    };
    std::vector<pending> stack;
    // The file's own axes turn into Assimp's above everything else.
    const aiMatrix4x4 above = turns_ ? turn_ : aiMatrix4x4();
    if (keeps_root) {
      stack.push_back({root, nullptr, above});
    } else {
      // The reader's own root carries only the file's axes and units: fold it
      // into the top-level nodes so that they keep their place in the world.
      const aiMatrix4x4 fold = turns_ ? turn_ * root->mTransformation : root->mTransformation;
      for (unsigned i = root->mNumChildren; i > 0; --i) stack.push_back({root->mChildren[i - 1], nullptr, fold});
    }
    while (!stack.empty()) {
      const pending p = stack.back();
      stack.pop_back();
      object& o = ConvertNode(*p.node, p.parent, p.fold * p.node->mTransformation);
      for (unsigned i = p.node->mNumChildren; i > 0; --i) {
        stack.push_back({p.node->mChildren[i - 1], &o, aiMatrix4x4()});
      }
    }
  }

 private:
  void ConvertMaterials() {
    for (unsigned i = 0; i < in_.mNumMaterials; ++i) {
      const aiMaterial& m = *in_.mMaterials[i];
      aiString name;
      std::u16string material_name = FromUtf8("Material " + std::to_string(i + 1));
      if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length > 0) material_name = Text(name);
      // Assimp gives meshes of a file without materials a placeholder of its
      // own (the glTF reader an unnamed one); such meshes come into the host
      // without material and texture tag.
      if (IsPlaceholder(m, name)) {
        materials_.push_back(nullptr);
        uses_.emplace_back();
        continue;
      }
      material& out = out_.AddMaterial(material_name);
      channel& colour = out.AddChannel(kChannelColor, true);

      diffuse_use use;
      const aiTextureType kind =
          m.GetTextureCount(aiTextureType_DIFFUSE) > 0 ? aiTextureType_DIFFUSE : aiTextureType_BASE_COLOR;
      aiString path;
      aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
      if (m.GetTextureCount(kind) > 0 &&
          m.GetTexture(kind, 0, &path, nullptr, &use.uv_set, nullptr, nullptr, modes) == AI_SUCCESS) {
        colour.data.SetText(kChannelTexture, FromUtf8(assimp_import::TextureFileName(in_, path)));
        use.textured = true;
        use.tiles = modes[0] == aiTextureMapMode_Wrap || modes[0] == aiTextureMapMode_Mirror;
      }

      aiColor4D c;
      if (m.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS || m.Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS) {
        param p;
        p.type = kParamVector;
        p.vector[0] = c.r;
        p.vector[1] = c.g;
        p.vector[2] = c.b;
        out.parameters[kDiffuseColor] = p;
      }
      materials_.push_back(&out);
      uses_.push_back(use);
    }
  }

  object& ConvertNode(const aiNode& node, object* parent, const aiMatrix4x4& local) {
    std::u16string name = Text(node.mName);
    if (name.empty()) name = FromUtf8("Node " + std::to_string(++unnamed_));
    const bool one_mesh = node.mNumMeshes == 1 && node.mMeshes[0] < in_.mNumMeshes;
    const int32_t type = one_mesh ? C4DHOST_OBJECT_POLYGON : C4DHOST_OBJECT_NULL;
    object& o = parent != nullptr ? parent->AddChild(name, type) : out_.AddObject(name, type);
    o.local = ToHostMatrix(local);
    for (size_t k = 0; k < 3; ++k) o.local[k] = Length(o.local[k]);
    if (one_mesh) {
      ConvertMesh(*in_.mMeshes[node.mMeshes[0]], o);
      return o;
    }
    for (unsigned k = 0; k < node.mNumMeshes; ++k) {
      if (node.mMeshes[k] >= in_.mNumMeshes) continue;
      const aiMesh& mesh = *in_.mMeshes[node.mMeshes[k]];
      std::u16string mesh_name = Text(mesh.mName);
      if (mesh_name.empty()) mesh_name = name + FromUtf8("." + std::to_string(k + 1));
      ConvertMesh(mesh, o.AddChild(mesh_name, C4DHOST_OBJECT_POLYGON));
    }
    return o;
  }

  // The host polygon (a, b, c, d) of three or four file corners, in reverse
  // order; a triangle repeats its last corner (c = d). False for a quad that
  // the host would read as a triangle whatever corner it starts at (all four
  // corners one point).
  static bool ReversedPolygon(const unsigned* corners, unsigned count, std::array<unsigned, 4>& out) {
    if (count == 3) {
      out = {corners[2], corners[1], corners[0], corners[0]};
      return true;
    }
    out = {corners[3], corners[2], corners[1], corners[0]};
    // A quad whose last two corners coincide would read as a triangle and
    // lose one of its two triangles: start it at a corner where they differ.
    for (int turn = 0; turn < 3 && out[2] == out[3]; ++turn) std::rotate(out.begin(), out.begin() + 1, out.end());
    return out[2] != out[3];
  }

  void ConvertMesh(const aiMesh& mesh, object& o) {
    o.points.reserve(static_cast<size_t>(mesh.mNumVertices) * 3);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D& p = mesh.mVertices[v];
      o.points.insert(o.points.end(), {Length(p.x), Length(p.y), Mirror(Length(p.z))});
    }

    // Polygons as corner lists: faces of three or four corners as they are,
    // larger ones (and a quad the host cannot hold) as the triangles that
    // cover them, so that every triangle of the file arrives and no more.
    std::vector<std::array<unsigned, 4>> polygons;
    polygons.reserve(mesh.mNumFaces);
    std::vector<assimp_face_cover::triangle> triangles;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      std::array<unsigned, 4> polygon{};
      if ((face.mNumIndices == 3 || face.mNumIndices == 4) &&
          ReversedPolygon(face.mIndices, face.mNumIndices, polygon)) {
        polygons.push_back(polygon);
        continue;
      }
      cover_.Cut(mesh, face, triangles);
      for (const auto& t : triangles) {
        ReversedPolygon(t.data(), 3, polygon);
        polygons.push_back(polygon);
      }
    }
    o.polygons.reserve(polygons.size() * 4);
    for (const auto& polygon : polygons) {
      for (unsigned index : polygon) o.polygons.push_back(static_cast<int32_t>(index));
    }

    o.AddTag(C4DHOST_TAG_PHONG, u"Phong");
    if (mesh.HasNormals()) {
      o.phong_normals.reserve(polygons.size() * 12);
      for (const auto& polygon : polygons) {
        for (unsigned index : polygon) {
          const aiVector3D& n = mesh.mNormals[index];
          o.phong_normals.insert(o.phong_normals.end(), {n.x, n.y, static_cast<float>(Mirror(n.z))});
        }
      }
    }

    unsigned uv_sets = 0;
    while (uv_sets < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.HasTextureCoords(uv_sets)) ++uv_sets;
    const bool has_material = mesh.mMaterialIndex < materials_.size() && materials_[mesh.mMaterialIndex] != nullptr;
    const unsigned texture_before = has_material ? std::min(uses_[mesh.mMaterialIndex].uv_set, uv_sets) : 0;
    for (unsigned set = 0; set <= uv_sets; ++set) {
      if (has_material && set == texture_before) AddTextureTag(mesh.mMaterialIndex, o);
      if (set == uv_sets) break;
      tag& uvw = o.AddTag(C4DHOST_TAG_UVW, set == 0 ? std::u16string(u"UVW") : FromUtf8("UVW." + std::to_string(set)));
      uvw.uvw.reserve(polygons.size());
      for (const auto& polygon : polygons) {
        std::array<double, 12> corners{};
        for (int c = 0; c < 4; ++c) {
          const aiVector3D& t = mesh.mTextureCoords[set][polygon[static_cast<size_t>(c)]];
          corners[static_cast<size_t>(3 * c)] = t.x;
          corners[static_cast<size_t>(3 * c + 1)] = 1.0 - static_cast<double>(t.y);
          corners[static_cast<size_t>(3 * c + 2)] = t.z;
        }
        uvw.uvw.push_back(corners);
      }
    }
    // A material without texture shows on a mesh without uvs as it is; the
    // texture tag still needs a UVW tag, which has nothing but zeros to hold.
    if (has_material && uv_sets == 0 && !uses_[mesh.mMaterialIndex].textured) {
      o.AddTag(C4DHOST_TAG_UVW, u"UVW").uvw.assign(polygons.size(), std::array<double, 12>{});
    }

    if (mesh.HasVertexColors(0)) {
      tag& colours = o.AddTag(C4DHOST_TAG_VERTEXCOLOR, u"Vertex Color");
      colours.vcol.reserve(polygons.size());
      for (const auto& polygon : polygons) {
        std::array<float, 16> corners{};
        for (int c = 0; c < 4; ++c) {
          const aiColor4D& k = mesh.mColors[0][polygon[static_cast<size_t>(c)]];
          std::copy_n(&k.r, 4, corners.begin() + 4 * c);
        }
        colours.vcol.push_back(corners);
      }
    }
  }

  void AddTextureTag(unsigned material_index, object& o) {
    tag& t = o.AddTag(C4DHOST_TAG_TEXTURE, u"Texture");
    t.texture_material = materials_[material_index];
    t.data.SetText(kTextureRestriction, u"");
    t.data.SetInt(kTextureTile, uses_[material_index].tiles ? 1 : 0);
  }

  // Lengths in the scene's unit, the metre.
  double Length(double value) const { return value * metres_; }

  const aiScene& in_;
  document& out_;
  const double metres_;  // per model unit
  const bool turns_;     // whether the file's axes differ from Assimp's
  const aiMatrix4x4 turn_;  // from the file's axes into Assimp's
  assimp_face_cover cover_;
  std::vector<material*> materials_;
  std::vector<diffuse_use> uses_;
  int unnamed_ = 0;
};

}  // namespace

bool IsSceneTextName(const std::string& path) { return assimp_import::LowerExtension(path) == ".c4dscene"; }

bool LoadModelFile(const std::string& path, document& doc, std::string& error) {
  // The file's own declarations are read, and a package checked, before
  // Assimp reads it: Assimp's 3MF reader does not survive every damaged one,
  // nor a package with pictures, which it is served without.
  std::optional<model_units> units;
  const auto configure = [&](Assimp::Importer& importer) {
    units.emplace(path, importer);
    assimp_import::WithoutPivotNodes(importer);
  };
  const auto use = [&](const aiScene& in) {
    units->Read(in);
    converter(in, *units, doc).Run(assimp_import::KeepsRoot(path, in));
  };
  return assimp_import::Read(path, aiProcess_ValidateDataStructure, configure, use, &error, kMaxModelDepth);
}

}  // namespace c4dstandin
