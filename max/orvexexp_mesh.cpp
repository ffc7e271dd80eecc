/*
 * Converts one host mesh into an exchange geometry with one patch per material. ConvertMesh first
 * checks that the mesh initialises, has vertices and faces, and that every material id's faces
 * carry a material. It then groups faces by material, derives the transform and per-axis scale,
 * and builds three corners per face holding position, normal, uv sets, colour and skin weights.
 * Faces with out-of-range indices or non-finite numbers are skipped and counted. Each group's
 * corners become a patch tied to the record Mark returns, and the exporter's running counts and
 * summary lines are updated.
 */
#include <cmath>

#include "core/tmcompress.h"
#include "core/tmlog.h"
#include "max/orvexexp.h"
#include "max/orvexexp_walk.h"
#include "max/orvexexp_host_text.h"
#include "max/orvexexp_material.h"
#include "max/orvexexp_names.h"
#include "max/orvexexp_weights.h"
#include "models/tmxglscene_impexp.h"

namespace {

void LogExport(const tmliteral& format, const tmlog_argument_list& arguments) {
  tmlog::Write(false, "export", format, arguments);
}

// Faces sharing one host material; several material ids that resolve to the same material land in
// one group.
struct face_group {
  tmslist<igame_face*> faces;
  igame_material* material = nullptr;
};

// A scale of 0 flattens the positions on that axis, as the host shows such a
// node (the matrix row stays undivided, and all zero); a scale that is not
// finite leaves them unscaled.
float UsableScale(float s) { return std::isfinite(s) ? s : 1.0f; }

// Checks every number of every slot, including slots the corner leaves at their defaults.
bool FiniteCorner(const tmxglpatch_corner& corner) {
  for (const auto& slot : corner.slot) {
    for (double value : slot) {
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

// The extra uv channels of a mesh: the active channels from 1 on; those above
// 1 (at most 3) are read as uv sets 1 to 3 from list entries 1 to 3.
struct channel_list {
  tmslist<int> channels;
  int extra = 0;

  // For example, active channels 0, 1, 2 and 5 give channels 1, 2, 5 and extra 2, so Has(1) and
  // Has(2) read host channels 2 and 5, while Has(3) is false.
  explicit channel_list(igame_mesh* mesh) {
    const igame_int_list active = mesh->GetActiveMapChannels();
    for (int i = 0; i < active.count && active.values != nullptr; ++i) {
      const int channel = active.values[i];
      if (channel < 1) continue;
      channels.PushBack(channel);
      if (channel > 1) ++extra;
    }
    if (extra > 3) extra = 3;
  }
  bool Has(int k) const { return k <= extra && static_cast<uint64_t>(k) < channels.Count(); }
};

}  // namespace

tmxglgeometry_impexp orvexexp::ConvertMesh(igame_mesh* mesh, const tmstring& name,
                                           orvexexp_material_records& records) {
  tmxglgeometry_impexp geometry;
  mesh->Prepare();
  // A mesh that fails to initialise, or has no vertices or no faces, yields an empty geometry and
  // adds no summary line for the object.
  if (!mesh->InitializeData()) {
    tmfile_properties::LogErrorString("('%s' is a bad object (InitializeData failed))\n", name);
    return geometry;
  }
  const int nv = mesh->GetVertexCount();
  const int nf = mesh->GetFaceCount();
  if (nv < 1 || nf < 1) {
    tmlog_argument_list arguments;
    arguments.AddString(&name).AddInt64(nv).AddInt64(nf);
    tmlog::Write(true, "export", "('%s' has no verts(%d) or faces(%d))\n", arguments);
    return geometry;
  }
  const int ntv = mesh->GetTexVertexCount();
  const int nn = mesh->GetNormalCount();
  const igame_int_list ids = mesh->GetActiveMaterialIds();
  const int id_count = ids.values != nullptr && ids.count > 0 ? ids.count : 0;
  {
    tmlog_argument_list arguments;
    arguments.AddUInt64(objects).AddString(&name).AddInt64(nv).AddInt64(nf).AddInt64(ntv).AddInt64(nn).AddInt64(
        id_count);
    LogExport("  igamemesh %d=(name=%s) (nv=%d) (nf=%d) (ntv=%d) (nn=%d) (materials=%d) ", arguments);
  }

  // All ids are checked before any conversion, so a single id without a material drops the whole
  // mesh with one warning counted.
  for (int i = 0; i < id_count; ++i) {
    const igame_face_list faces = mesh->GetFacesOfId(ids.values[i]);
    if (faces.faces == nullptr || faces.count < 1 || faces.faces[0] == nullptr ||
        mesh->GetFaceMaterial(faces.faces[0]) == nullptr) {
      tmstring line("WARNING:  '");
      line.Append(name);
      line.AppendLiteral(" has no material assigned. No export takes places!\n");
      AddSummaryLine(line);
      ++warnings;
      return geometry;
    }
  }

  tmslist<face_group> groups;
  for (int i = 0; i < id_count; ++i) {
    const igame_face_list faces = mesh->GetFacesOfId(ids.values[i]);
    igame_material* material = mesh->GetFaceMaterial(faces.faces[0]);
    face_group* group = nullptr;
    for (face_group& g : groups) {
      if (g.material == material) {
        group = &g;
        break;
      }
    }
    if (group == nullptr) {
      group = groups.PushBackDefault();
      group->material = material;
    }
    for (int k = 0; k < faces.count; ++k) group->faces.PushBack(faces.faces[k]);
  }

  // The translation (m[12] to m[14]) is scaled by the same unit factor as the positions, so
  // placement and vertices share units.
  const double f = UnitFactor();
  // Object and scenery exports read vertices in object space, multiply the node's scale back in
  // and also store the matrix as geometry.matrix. Aircraft exports read vertices with object_space
  // false, keep a scale of 1 and set only matrix_local.
  const bool object_space = working_export_type != orvexexp_type_aircraft;
  const GMatrix tm = mesh->GetIGameObjectTM();
  // A transform with non-finite values drops the mesh before anything is built.
  if (!FiniteTransform(tm, name)) return geometry;
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;
  if (object_space) {
    const Point3 s = tm.Scaling();
    sx = UsableScale(s.x);
    sy = UsableScale(s.y);
    sz = UsableScale(s.z);
  }
  tmmatrix4t<double> m = MatrixFromGMatrix(tm, nullptr);
  m.m[12] *= f;
  m.m[13] *= f;
  m.m[14] *= f;
  geometry.name = name;
  geometry.matrix_local = m;
  if (object_space) geometry.matrix = m;
  // When the transform's parity is 1, every normal is negated before normalising.
  const bool parity = tm.ExtractMatrix3().Parity() == 1;

  const channel_list channels(mesh);
  IGameSkin* skin = mesh->GetIGameSkin();
  tmslist<uint32_t> bone_ids;
  // Bone node ids in bone_list order; skin weights are matched against this list.
  for (const orvexexp_bone& bone : bone_list) bone_ids.PushBack(bone.host_node_id);
  uint64_t skipped_faces = 0;
  uint64_t non_finite_faces = 0;

  for (face_group& group : groups) {
    igame_material* material = group.material;
    // For a composite that has a base material, the base's map count decides whether the main uvs
    // are written.
    int map_count = material->GetTextureMapCount();
    if (orvexexp_host_text::From(material->GetEntityClassName()).EqualsLiteral("Composite") &&
        material->GetSubMaterialCount() >= 1) {
      if (igame_material* base = material->GetSubMaterial(0)) map_count = base->GetTextureMapCount();
    }
    {
      const tmstring material_name = orvexexp_host_text::From(material->GetName());
      tmlog_argument_list arguments;
      arguments.AddInt64(static_cast<int64_t>(group.faces.Count()))
          .AddInt64(material->GetId())
          .AddString(&material_name)
          .AddInt64(map_count)
          .AddInt64(material->GetSubMaterialCount())
          .AddInt64(material->IsSubObject() ? 1 : 0)
          .AddInt64(channels.extra + 1);
      LogExport(
          "(faces=%d) (id=%d) (name=%s) (numtexmaps=%d) (submaterials=%d) (subobject=%d) (mapchannels=%d)\n",
          arguments);
    }
    // This runs once per face group, so a skinned mesh logs its bones again for each group.
    if (skin != nullptr) LogSkinBones(skin, geometry);
    {
      tmlog_argument_list arguments;
      arguments.AddInt64(nv).AddInt64(nf).AddInt64(nn).AddInt64(ntv).AddInt64(mesh->GetColourVertexCount()).AddInt64(
          mesh->GetAlphaVertexCount());
      LogExport("mesh statistics:  v=%u  f=%u  n=%u  nt=%u  cv=%u  av=%u\n", arguments);
    }

    // Widths and uv bits accumulate over the group's faces and then describe the patch's vertex
    // layout. For example, main uvs plus extra set 2 give uv_bits 1 | 4 = 5.
    int32_t colour_width = 0;
    int32_t weight_width = 0;
    int32_t uv_bits = 0;
    tmslist<tmxglpatch_corner> corners;
    tmslist<uint32_t> attributes;
    corners.Reserve(group.faces.Count() * 3);
    attributes.Reserve(group.faces.Count());
    for (igame_face* face : group.faces) {
      // Texture indices are range-checked only when the material has maps, which is also the only
      // case in which the main uv set is read.
      if (face == nullptr || !FaceIndicesInRange(*face, nv, nn, map_count > 0 ? ntv : 0)) {
        ++skipped_faces;
        continue;
      }
      tmxglpatch_corner corner;
      uint32_t map_faces[4][3] = {};
      // Map face indices are fetched once per face for each extra uv set present.
      for (int k = 1; k <= 3; ++k) {
        if (channels.Has(k)) mesh->GetMapFaceIndices(channels.channels[k], face->mesh_face_index, map_faces[k]);
      }
      // The face's three corners go in only when every number of them is finite.
      tmxglpatch_corner face_corners[3];
      bool finite = true;
      for (int j = 0; j < 3; ++j) {
        const Point3 p = mesh->GetVertex(static_cast<int>(face->vert[j]), object_space);
        const double position[3] = {p.x * f * sx, p.y * f * sy, p.z * f * sz};
        // Lookups the mesh cannot answer stay zero.
        Point3 nrm;
        if (face->norm[j] < static_cast<uint32_t>(nn)) nrm = mesh->GetNormal(static_cast<int>(face->norm[j]), object_space);
        double normal[3] = {nrm.x, nrm.y, nrm.z};
        // Normalising would hide a normal that is not finite as zero.
        for (double c : normal) finite = finite && std::isfinite(c);
        if (parity) {
          for (double& c : normal) c = -c;
        }
        // A zero-length normal is stored as all zeros instead of being divided by zero.
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (double& c : normal) c = length > 0.0 ? c / length : 0.0;
        if (map_count > 0) {
          Point2 t;
          if (face->tex_coord[j] < static_cast<uint32_t>(ntv)) t = mesh->GetTexVertex(static_cast<int>(face->tex_coord[j]));
          corner.slot[4][0] = t.x;
          // v is flipped, so a host v of 0.25 is stored as 0.75; the extra sets also keep their w.
          corner.slot[4][1] = 1.0 - static_cast<double>(t.y);
          uv_bits |= 1;
        }
        for (int k = 1; k <= 3; ++k) {
          if (!channels.Has(k)) continue;
          const Point3 uvw = mesh->GetMapVertex(channels.channels[k], static_cast<int>(map_faces[k][j]));
          corner.slot[4 + k][0] = uvw.x;
          corner.slot[4 + k][1] = 1.0 - static_cast<double>(uvw.y);
          corner.slot[4 + k][2] = uvw.z;
          uv_bits |= 1 << k;
        }
        if (skin != nullptr) {
          SkinWeights(skin, static_cast<int>(face->vert[j]), bone_ids, corner.slot[3]);
          weight_width = 4;
        }
        // Colour is stored with slot[2][3] at 0 unless an alpha vertex is found. The width becomes
        // 4 with alpha or 3 with colour only; otherwise it stays as earlier corners set it.
        Point3 colour;
        const bool has_colour = mesh->GetColourVertex(static_cast<int>(face->colour[j]), colour);
        if (has_colour) {
          corner.slot[2][0] = colour.x;
          corner.slot[2][1] = colour.y;
          corner.slot[2][2] = colour.z;
          corner.slot[2][3] = 0.0;
        }
        float alpha = 0.0f;
        const bool has_alpha = mesh->GetAlphaVertex(static_cast<int>(face->alpha[j]), alpha);
        if (has_alpha) corner.slot[2][3] = alpha;
        if (has_alpha) {
          colour_width = 4;
        } else if (has_colour) {
          colour_width = 3;
        }
        // Normals are written only when the mesh has any; otherwise slot 1 is not written.
        if (nn > 0) {
          for (int c = 0; c < 3; ++c) corner.slot[1][c] = normal[c];
        }
        for (int c = 0; c < 3; ++c) corner.slot[0][c] = position[c];
        // Scenery exports store one minus the first colour component as a single weight and drop
        // colour from the layout.
        if (working_export_type == orvexexp_type_scenery) {
          corner.slot[3][0] = 1.0 - corner.slot[2][0];
          weight_width = 1;
          colour_width = 0;
        }
        face_corners[j] = corner;
        finite = finite && FiniteCorner(corner);
      }
      if (!finite) {
        ++non_finite_faces;
        continue;
      }
      // The face attribute is 1 when either of the two highest bits of its group word is set, and
      // 0 otherwise.
      attributes.PushBack((face->group_word & 0xC0000000u) != 0 ? 1u : 0u);
      for (const tmxglpatch_corner& c : face_corners) corners.PushBack(c);
    }

    // A material without a record is logged, and the patch is then built without a material.
    orvexexp_material_record* record = records.Mark(material);
    if (record == nullptr) tmcompress::LogError("(material not found)\n");
    tmxglpatch_impexp patch;
    // BuildFromCorners adds to the running totals through these size_t copies, which are written
    // back afterwards.
    size_t faces_total = polygons;
    size_t vertices_total = vertices;
    tmxglpatch_impexp::BuildFromCorners(patch, corners, attributes, record != nullptr ? record->material : nullptr,
                                        nn > 0, uv_bits, colour_width, weight_width, faces_total, vertices_total);
    polygons = faces_total;
    vertices = vertices_total;
    // A group whose faces were all skipped gives an empty patch, which is not appended.
    if (!patch.vertex_list.IsEmpty() && !patch.index_list.IsEmpty()) {
      geometry.AppendPatch(static_cast<tmxglpatch_impexp&&>(patch));
    }
  }

  // Skipped faces are reported once per mesh, both in the log and as an ERROR summary line.
  if (skipped_faces > 0) {
    tmlog_argument_list arguments;
    arguments.AddString(&name).AddUInt64(skipped_faces);
    tmlog::Write(true, "export", "('%s': %u faces with indices out of range skipped)\n", arguments);
    tmstring line("ERROR:  '");
    line.Append(name);
    line.AppendLiteral("' has faces with indices out of range: ");
    line.Append(tmstring::FromUInt64(skipped_faces));
    line.AppendLiteral(" skipped\n");
    AddSummaryLine(line);
  }

  if (non_finite_faces > 0) {
    tmlog_argument_list arguments;
    arguments.AddString(&name).AddUInt64(non_finite_faces);
    tmlog::Write(true, "export", "('%s': %u faces with a position, normal, uv or colour that is not a finite number skipped)\n",
                 arguments);
    tmstring line("ERROR:  '");
    line.Append(name);
    line.AppendLiteral("' has faces with positions, normals, uvs or colours that are not finite numbers: ");
    line.Append(tmstring::FromUInt64(non_finite_faces));
    line.AppendLiteral(" skipped\n");
    AddSummaryLine(line);
  }

  // The line uses the object's number before the increment, so the first mesh is numbered 0.
  tmstring line = tmstring::FromUInt64(objects);
  line.AppendLiteral(" '");
  line.Append(name);
  line.AppendLiteral("'\n");
  ++objects;
  AddSummaryLine(line);
  for (uint64_t k = 0; k < geometry.patch_list.Count(); ++k) {
    const tmxglpatch_impexp& patch = geometry.patch_list[k];
    tmstring patch_line("        patch ");
    patch_line.Append(tmstring::FromUInt64(k));
    patch_line.AppendLiteral(":  faces=");
    patch_line.Append(tmstring::FromUInt64(patch.num_faces));
    patch_line.AppendLiteral("\tverts=");
    // The vertex count is the flat list length divided by the format size: 120 values at size 12
    // give 10. A size of 0 is treated as 1.
    const uint64_t size = patch.vertex_format_size > 0 ? static_cast<uint64_t>(patch.vertex_format_size) : 1;
    patch_line.Append(tmstring::FromUInt64(patch.vertex_list.Count() / size));
    AddSummaryLine(patch_line);
    ++patches;
  }
  return geometry;
}

// Indices are unsigned, so one comparison per count covers the whole range. Normal and texture
// indices are checked only when their counts are above 0.
bool orvexexp::FaceIndicesInRange(const igame_face& face, int vertex_count, int normal_count, int tex_count) {
  for (int j = 0; j < 3; ++j) {
    if (face.vert[j] >= static_cast<uint32_t>(vertex_count)) return false;
    if (normal_count > 0 && face.norm[j] >= static_cast<uint32_t>(normal_count)) return false;
    if (tex_count > 0 && face.tex_coord[j] >= static_cast<uint32_t>(tex_count)) return false;
  }
  return true;
}

// Sets geometry.skinned when at least one skin bone is found in bone_list. Null bone nodes and
// bones missing from the list are only logged.
void orvexexp::LogSkinBones(IGameSkin* skin, tmxglgeometry_impexp& geometry) {
  const int bones = skin->GetBoneCount();
  {
    tmlog_argument_list arguments;
    arguments.AddInt64(bones).AddInt64(skin->GetSkinnedVertexCount());
    LogExport("      patch is skinned: %d bones, %d skinned vertices\n", arguments);
  }
  for (int b = 0; b < bones; ++b) {
    igame_node* node = skin->GetBoneNode(b);
    if (node == nullptr) {
      tmlog_argument_list arguments;
      arguments.AddUInt64(static_cast<uint64_t>(b));
      tmcompress::LogError("node for bone id %u is zero\n", arguments);
      continue;
    }
    const uint32_t id = node->GetNodeId();
    const tmstring name = orvexexp_names::ReplaceBlanks(orvexexp_host_text::From(node->GetName()));
    int64_t found = -1;
    for (uint64_t k = 0; k < bone_list.Count(); ++k) {
      if (bone_list[k].host_node_id == id) {
        found = static_cast<int64_t>(k);
        break;
      }
    }
    if (found >= 0) {
      geometry.skinned = true;
      tmlog_argument_list arguments;
      arguments.AddInt64(found).AddString(&name).AddInt64(id);
      LogExport("      BONE %d %s (node id %d)\n", arguments);
    } else {
      LogStringInt("      BONE %s (node id %d) is not in bone id list\n", name, id);
    }
  }
}

// Gathers the vertex's bone node ids and weights, then lets orvexexp_weights::Compute fill out
// from them against bone_ids. A result of 0 is logged as a bone not found.
void orvexexp::SkinWeights(IGameSkin* skin, int vertex, const tmslist<uint32_t>& bone_ids, double out[4]) {
  const int n = skin->GetVertexBoneCount(vertex);
  tmslist<orvexexp_influence> influences;
  for (int b = 0; b < n; ++b) {
    influences.PushBack(orvexexp_influence{skin->GetVertexBoneNodeId(vertex, b), skin->GetVertexWeight(vertex, b)});
  }
  const int taken = orvexexp_weights::Compute(influences.Data(), static_cast<uint32_t>(influences.Count()),
                                              bone_ids.Data(), bone_ids.Count(), out);
  if (taken == 0) tmcompress::LogError("(weight for bone not found)\n");
}
