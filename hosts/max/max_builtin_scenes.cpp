/*
 * Fills a max_scene with a named built-in scene: "empty" leaves it untouched, "box" adds a
 * textured cube, its root material and three nodes. The cube is built side by side as separate
 * quads, so corners never share a normal or uv, and its uvs are then copied into map channel 1.
 */
#include "hosts/max/max_builtin_scenes.h"

namespace {

void Box(max_scene& scene) {
  max_scene_material* material = scene.AddMaterial(u"Box");
  material->AddTextureMap(igame_slot_diffuse).SetBitmap(u"maps\\box.png").SetName(u"Box map");
  scene.AddRootMaterial(material);

  max_scene_object* cube = scene.AddObject(igame_kind_mesh);
  max_mesh_data& mesh = cube->Mesh();
  // Six sides of four corners each, so every side has its own normal and uvs.
  const Point3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int side = 0; side < 6; ++side) {
    const Point3 n = normals[side];
    // Two axes across the side, chosen so that u x v = n (counter-clockwise faces).
    const Point3 u = n.x != 0 ? Point3{0, n.x, 0} : n.y != 0 ? Point3{0, 0, n.y} : Point3{n.z, 0, 0};
    // v is n cross u; for n = (0,0,1), u = (1,0,0) and v = (0,1,0).
    const Point3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    // Offset of this side's four corners, so its two triangles index only them.
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      // Corners lie at ±0.5 along u and v, half a unit out along n: an edge-one cube centred on
      // the origin.
      mesh.vertices.push_back(n * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]));
      mesh.normals.push_back(n);
      mesh.tex_vertices.push_back(Point2{(c[0] + 1) / 2, (c[1] + 1) / 2});
    }
    for (const auto& tri : {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{0, 2, 3}}) {
      igame_face face;
      // Vertex, normal and uv indices coincide because each corner has exactly one of each.
      for (int j = 0; j < 3; ++j) face.vert[j] = face.norm[j] = face.tex_coord[j] = base + tri[j];
      face.group_word = 1;
      mesh.faces.push_back(face);
    }
  }
  max_map_channel& channel = mesh.AddChannel(1);
  for (const Point2& t : mesh.tex_vertices) channel.vertices.push_back(Point3{t.x, t.y, 0});
  for (const igame_face& f : mesh.faces) channel.faces.push_back({f.tex_coord[0], f.tex_coord[1], f.tex_coord[2]});

  max_scene_node* aircraft = scene.AddNode(u"Aircraft", nullptr, scene.AddObject(igame_kind_helper));
  // Lifting the cube by 0.5 puts its bottom face at z = 0.
  scene.AddNode(u"Box", aircraft, cube)->SetMaterial(material).SetLocalTM(
      GMatrix::Compose(Point3{0, 0, 0.5f}, Quat(), Point3{1, 1, 1}));
  scene.AddNode(u"Cockpit_virtual", aircraft, scene.AddObject(igame_kind_helper))
      ->SetLocalTM(GMatrix::Compose(Point3{0, 0.25f, 1.2f}, Quat(), Point3{1, 1, 1}));
}

}  // namespace

bool max_builtin_scenes::Build(const std::string& name, max_scene& scene) {
  if (name == "empty") return true;
  if (name == "box") {
    Box(scene);
    return true;
  }
  return false;
}
