// Geometry saves through the stand-in host: corners, selections, texture tags,
// materials, instances, reference files and the driver's results, each checked
// member by member in the written file.
#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "tests/c4d_export/c4d_export_fixture.h"

namespace c4d_export_test {
namespace {

using orvex_test::Narrow;
using V = std::vector<double>;

// Scales and exchanges y and z of a host point, the way the file must hold it.
V Out(double x, double y, double z, double scale) { return V{x * scale, z * scale, y * scale}; }

TEST_F(save_test, quad_and_triangle_corners_with_y_z_exchanged_and_1cm_scale) {
  object& o = doc_->AddObject(u"Quad", kPolygon);
  o.SetOffset(100, 200, 300);
  o.points = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  o.polygons = {0, 1, 2, 3, 0, 1, 2, 2};  // a quad, then a triangle (c = d)

  EXPECT_EQ(Save("quad.qgd", 0.01), 0);
  EXPECT_TRUE(errors_.empty());

  auto file = LoadScene(In("quad.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglscene_impexp& s = file->scene;
  ASSERT_EQ(s.geometry_list.Count(), 1u);
  const tmxglgeometry_impexp& g = s.geometry_list[0];
  EXPECT_EQ(g.id, 1000);
  EXPECT_EQ(Narrow(g.name), "Quad");
  // The translation in metres, y and z exchanged; the same matrix twice.
  const double expected_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100 * 0.01, 300 * 0.01, 200 * 0.01, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(g.matrix.m[i], expected_matrix[i]) << i;
    EXPECT_EQ(g.matrix_local.m[i], expected_matrix[i]) << i;
  }
  ASSERT_EQ(g.patch_list.Count(), 1u);
  const tmxglpatch_impexp& patch = g.patch_list[0];
  EXPECT_EQ(patch.num_faces, 3u);
  EXPECT_EQ(patch.num_vertices, 9u);
  EXPECT_EQ(patch.vertex_attrib_offset[1], -1);  // no phong tag, no normals
  const V p0 = Out(1, 2, 3, 0.01), p1 = Out(4, 5, 6, 0.01), p2 = Out(7, 8, 9, 0.01), p3 = Out(10, 11, 12, 0.01);
  EXPECT_EQ(Slot(patch, 0), (std::vector<V>{p2, p1, p0, p3, p2, p0, p2, p1, p0}));
  EXPECT_EQ(FaceAttributes(patch), (std::vector<uint32_t>{0, 0, 0}));

  // Without texture tags the one left-over selection gets the automatic material.
  ASSERT_EQ(s.material_list.Count(), 1u);
  EXPECT_EQ(Narrow(s.material_list[0]->name), "material");
  EXPECT_TRUE(s.material_list[0]->shader_hint.IsEmpty());
  EXPECT_TRUE(s.material_list[0]->texture_list.IsEmpty());
  EXPECT_EQ(patch.material_id, 0);

  EXPECT_NE(History().find("<[string8][GeometryList][ Quad ]>\n"), std::string::npos);
  EXPECT_TRUE(Dialogs(c4dstandin::event::type::dialog).empty());
}

// Which diagonal each quad is split along: the corners written, as letters of
// the quad's corners a, b, c, d. Along a-c they are c, b, a, d, c, a; a quad
// whose a-c diagonal runs outside it (a notch at b or d, seen in the quad's
// own plane) is split along b-d, facing the same way: d, b, a, d, c, b. The
// points are host (x, y, z).
TEST_F(save_test, quads_split_along_the_diagonal_inside_them) {
  struct quad_case {
    const char* name;
    std::array<double, 12> points;
    const char* corners;
  };
  const quad_case kCases[] = {
      {"convex", {0, 0, 0, 2, 0, 0, 2, 0, 2, 0, 0, 2}, "cbadca"},
      // The arrow (0, 0), (4, 2), (0, 4), (1, 2) in the x-z plane, its notch
      // at each corner in turn.
      {"notch at d", {0, 0, 0, 4, 0, 2, 0, 0, 4, 1, 0, 2}, "dbadcb"},
      {"notch at b", {0, 0, 4, 1, 0, 2, 0, 0, 0, 4, 0, 2}, "dbadcb"},
      {"notch at a", {1, 0, 2, 0, 0, 0, 4, 0, 2, 0, 0, 4}, "cbadca"},
      {"notch at c", {4, 0, 2, 0, 0, 4, 1, 0, 2, 0, 0, 0}, "cbadca"},
      // The arrow the other way round.
      {"notch at d, clockwise", {0, 0, 4, 4, 0, 2, 0, 0, 0, 1, 0, 2}, "dbadcb"},
      {"notch at b, clockwise", {0, 0, 0, 1, 0, 2, 0, 0, 4, 4, 0, 2}, "dbadcb"},
      {"notch at a, clockwise", {1, 0, 2, 0, 0, 4, 4, 0, 2, 0, 0, 0}, "cbadca"},
      // The arrow lifted at its notch out of its plane: seen in the quad's
      // own plane the notch is still there.
      {"non-planar notch at d", {0, 0, 0, 4, 0, 2, 0, 0, 4, 1, 1, 2}, "dbadcb"},
      {"non-planar convex", {0, 0, 0, 2, 0, 0, 2, 1, 2, 0, 0, 2}, "cbadca"},
      {"straight at b", {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 2}, "cbadca"},
      // b bends back by less than float rounding of the coordinates.
      {"rounding at b", {0, 0, 0, 1, 0, 1e-9, 2, 0, 0, 1, 0, 2}, "cbadca"},
      {"b at a", {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}, "cbadca"},
      {"d at b", {0, 0, 0, 2, 0, 0, 2, 0, 2, 2, 0, 0}, "cbadca"},
      {"on one line", {0, 0, 0, 1, 0, 0, 3, 0, 0, 2, 0, 0}, "cbadca"},
      // A bow-tie has no inside: both its splits overlap.
      {"crossing", {0, 0, 0, 4, 0, 4, 4, 0, 0, 0, 0, 1}, "cbadca"},
  };
  for (const quad_case& q : kCases) {
    SCOPED_TRACE(q.name);
    doc_->roots.clear();
    object& o = doc_->AddObject(u"Quad", kPolygon);
    o.points.assign(q.points.begin(), q.points.end());
    o.polygons = {0, 1, 2, 3};
    ASSERT_EQ(Save("quad.qgd"), 0);
    auto file = LoadScene(In("quad.qgd"));
    ASSERT_TRUE(file->loaded);
    const tmxglpatch_impexp& patch = file->scene.geometry_list[0].patch_list[0];
    std::vector<V> expected;
    for (const char* letter = q.corners; *letter != '\0'; ++letter) {
      const double* p = q.points.data() + 3 * (*letter - 'a');
      expected.push_back(Out(p[0], p[1], p[2], 1));
    }
    EXPECT_EQ(Slot(patch, 0), expected);
    EXPECT_EQ(FaceAttributes(patch), (std::vector<uint32_t>{0, 0}));
  }
}

// In a quad split along b-d every corner takes its normal, colour, map
// values and uvs of every layer from the corner it stands for.
TEST_F(save_test, corner_values_follow_the_corners_of_a_quad_split_along_b_d) {
  object& o = doc_->AddObject(u"Arrow", kPolygon);
  o.points = {0, 0, 0, 4, 0, 2, 0, 0, 4, 1, 0, 2};  // its notch at d
  o.polygons = {0, 1, 2, 3};
  o.AddTag(kTagPhong, u"Phong");
  o.phong_normals = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
  o.AddTag(kTagVertexMap, u"Weight").vmap = {0.25f, 0.5f, 0.75f, 1.0f};
  o.AddTag(kTagVertexMap, u"Heat").vmap = {1.5f, 2.5f, 3.5f, 4.5f};
  o.AddTag(kTagVertexColor, u"Colors").vcol = {{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 1, 1, 0, 4}};
  o.AddTag(kTagTexture, u"Texture").data.SetText(1006, u"");
  o.AddTag(kTagUvw, u"uv0").uvw = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
  o.AddTag(kTagTexture, u"Texture").data.SetText(1006, u"");
  o.AddTag(kTagUvw, u"uv1").uvw = {{5, 6, 0, 7, 8, 0, 9, 10, 0, 11, 12, 0}};

  EXPECT_EQ(Save("arrow.qgd"), 0);
  auto file = LoadScene(In("arrow.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglpatch_impexp& patch = file->scene.geometry_list[0].patch_list[0];
  // Corners d, b, a, d, c, b.
  const V a = {0, 0, 0}, b = {4, 2, 0}, c = {0, 4, 0}, d = {1, 2, 0};
  EXPECT_EQ(Slot(patch, 0), (std::vector<V>{d, b, a, d, c, b}));
  const V na = {0.1f, 0.3f, 0.2f}, nb = {0.4f, 0.6f, 0.5f}, nc = {0.7f, 0.9f, 0.8f}, nd = {1.0f, 1.2f, 1.1f};
  EXPECT_EQ(Slot(patch, 1), (std::vector<V>{nd, nb, na, nd, nc, nb}));
  const V ca = {1, 0, 0, 1}, cb = {0, 1, 0, 2}, cc = {0, 0, 1, 3}, cd = {1, 1, 0, 4};
  EXPECT_EQ(Slot(patch, 2), (std::vector<V>{cd, cb, ca, cd, cc, cb}));
  const V ma = {0.25, 1.5}, mb = {0.5, 2.5}, mc = {0.75, 3.5}, md = {1.0, 4.5};
  EXPECT_EQ(Slot(patch, 3), (std::vector<V>{md, mb, ma, md, mc, mb}));
  EXPECT_EQ(Slot(patch, 4), (std::vector<V>{{0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  EXPECT_EQ(Slot(patch, 5), (std::vector<V>{{11, 12}, {7, 8}, {5, 6}, {11, 12}, {9, 10}, {7, 8}}));
}

TEST_F(save_test, phong_normals_vertex_maps_and_colours_fill_their_slots) {
  object& o = doc_->AddObject(u"Shaded", kPolygon);
  o.points = {0, 0, 0, 1, 0, 0, 1, 0, 1};
  o.polygons = {0, 1, 2, 2};
  o.AddTag(kTagPhong, u"Phong");
  o.phong_normals = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0, 0, 0};
  o.AddTag(kTagVertexMap, u"Weight").vmap = {0.25f, 0.5f, 0.75f};
  tag& colors = o.AddTag(kTagVertexColor, u"Colors");
  colors.vcol = {{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}};

  EXPECT_EQ(Save("shaded.qgd"), 0);
  auto file = LoadScene(In("shaded.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglpatch_impexp& patch = file->scene.geometry_list[0].patch_list[0];
  // Corners c, b, a: normals (x, z, y) of corners 2, 1, 0.
  const std::vector<V> normals = {{0.7f, 0.9f, 0.8f}, {0.4f, 0.6f, 0.5f}, {0.1f, 0.3f, 0.2f}};
  EXPECT_EQ(Slot(patch, 1), normals);
  EXPECT_EQ(Slot(patch, 2), (std::vector<V>{{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}}));
  // One vertex map tag: slot 3 holds one value (the missing second map's 1.0
  // lies beyond the slot's width).
  EXPECT_EQ(Slot(patch, 3), (std::vector<V>{{0.75}, {0.5}, {0.25}}));
}

TEST_F(save_test, selections_smoothing_left_over_and_a_bad_segment) {
  // Four quads; quad i lies at x = i, so every corner tells its polygon.
  object& o = doc_->AddObject(u"Box", kPolygon);
  for (int i = 0; i < 4; ++i) {
    const double x = i;
    o.points.insert(o.points.end(), {x, 0, 0, x, 0, 1, x, 1, 1, x, 1, 0});
    o.polygons.insert(o.polygons.end(), {4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3});
  }
  o.AddTag(kTagSelection, u"NORMAL_SMOOTH").segments = {{0, 0}, {3, 3}};
  o.AddTag(kTagSelection, u"Top").segments = {{1, 2}, {2, 2}};  // polygon 2 twice
  o.AddTag(kTagSelection, u"Side").segments = {{5, 9}, {2, 3}};  // a segment past the end first
  o.AddTag(kTagSelection, u"Empty").segments = {{4, 4}};         // no valid segment: no selection

  EXPECT_EQ(Save("box.qgd"), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  object='Box' has errorneous selection\n",
                                               "ERROR:  object='Box' has errorneous selection\n"}));

  auto file = LoadScene(In("box.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglgeometry_impexp& g = file->scene.geometry_list[0];
  ASSERT_EQ(g.patch_list.Count(), 3u);  // "top", "side", then "global_left_over"
  auto polygons_of = [](const tmxglpatch_impexp& patch) {
    std::vector<double> xs;
    const std::vector<V> positions = Slot(patch, 0);
    for (size_t v = 0; v < positions.size(); v += 6) xs.push_back(positions[v][0]);
    return xs;
  };
  EXPECT_EQ(polygons_of(g.patch_list[0]), (std::vector<double>{1, 2}));
  EXPECT_EQ(polygons_of(g.patch_list[1]), (std::vector<double>{2, 3}));
  EXPECT_EQ(polygons_of(g.patch_list[2]), (std::vector<double>{0}));
  EXPECT_EQ(FaceAttributes(g.patch_list[0]), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(FaceAttributes(g.patch_list[1]), (std::vector<uint32_t>{0, 0, 1, 1}));
  EXPECT_EQ(FaceAttributes(g.patch_list[2]), (std::vector<uint32_t>{1, 1}));

  // Three automatic materials that look the same end as one.
  ASSERT_EQ(file->scene.material_list.Count(), 1u);
  for (const tmxglpatch_impexp& patch : g.patch_list) EXPECT_EQ(patch.material_id, 0);
  EXPECT_NE(History().find("      selection 0 (top) has 3 polys\n"), std::string::npos);
  EXPECT_NE(History().find("      selection 2 (global_left_over) has 1 polys\n"), std::string::npos);
  EXPECT_EQ(Dialogs(c4dstandin::event::type::dialog).size(), 1u);
}

// Two materials and a wall of two quads with two UVW tags and three texture
// tags: the UVW choice, an empty, a lower-case and a capitalised restriction,
// and a second layer's textures added to the selection's material.
TEST_F(save_test, texture_tags_layers_and_channel_numbering) {
  c4dstandin::material& brick = doc_->AddMaterial(u"Brick");
  brick.AddChannel(0, true).data.SetText(1002, u"C:\\Tex\\Brick.DDS").SetReal(1004, 1.5);
  c4dstandin::material& moss = doc_->AddMaterial(u"Moss");
  moss.AddChannel(0, true).data.SetText(1002, u"moss.png");
  moss.AddChannel(1, true).data.SetText(1002, u"glow.png");

  object& o = doc_->AddObject(u"Wall", kPolygon);
  o.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  o.polygons = {0, 1, 2, 3, 0, 1, 2, 3};
  o.AddTag(kTagUvw, u"uv0").uvw = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  o.AddTag(kTagSelection, u"Front").segments = {{0, 0}};
  tag& t1 = o.AddTag(kTagTexture, u"Texture");
  t1.texture_material = &brick;
  t1.data.SetText(1006, u"").SetInt(1007, 1);
  o.AddTag(kTagUvw, u"uv1").uvw = {{5, 6, 0, 7, 8, 0, 9, 10, 0, 11, 12, 0}, {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0}};
  tag& t2 = o.AddTag(kTagTexture, u"Texture");
  t2.texture_material = &moss;
  t2.data.SetText(1006, u"front").SetInt(1007, 0);
  tag& t3 = o.AddTag(kTagTexture, u"Texture");
  t3.texture_material = &brick;
  t3.data.SetText(1006, u"Front");  // selection names are lowered: matches nothing

  EXPECT_EQ(Save("wall.qgd"), 0);
  EXPECT_TRUE(errors_.empty());  // the capitalised restriction only warns
  EXPECT_NE(History().find("WARNING:  texture tag 'Brick' restriction 'Front' matches no selection\n"),
            std::string::npos);
  EXPECT_NE(History().find("      texture tag 'Brick' is assigned to default selection.\n"), std::string::npos);

  auto file = LoadScene(In("wall.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglscene_impexp& s = file->scene;
  ASSERT_EQ(s.material_list.Count(), 2u);
  struct entry_row {
    const char* channel;
    const char* name;
    bool repeat;
    float uvscaling;
  };
  auto entries = [](const tmxglmaterial_impexp& m) {
    std::vector<std::string> out;
    for (const auto& e : m.texture_list) {
      out.push_back(Narrow(e.channel) + " " + Narrow(e.name) + " " + (e.repeat_s ? "r" : "c") +
                    (e.repeat_t ? "r" : "c") + " " + std::to_string(e.uvscaling));
    }
    return out;
  };
  // "front": Brick's entry as converted (repeated, uv scaling 50), then Moss's
  // two textures with the second tag's clamping and uv scaling 1; the diffuse
  // channel is taken, so Moss's diffuse becomes "diffuse1".
  EXPECT_EQ(Narrow(s.material_list[0]->name), "Brick");
  EXPECT_EQ(entries(*s.material_list[0]),
            (std::vector<std::string>{"diffuse brick rr 50.000000", "diffuse1 moss cc 1.000000",
                                      "luminance glow cc 1.000000"}));
  EXPECT_EQ(entries(*s.material_list[1]), (std::vector<std::string>{"diffuse brick rr 50.000000"}));

  const tmxglgeometry_impexp& g = s.geometry_list[0];
  ASSERT_EQ(g.patch_list.Count(), 2u);
  // Layer 0 of "front" is the first tag, whose UVW tag is the first one after
  // it (uv1); layer 1 is the second tag, with no UVW tag after it: the first (uv0).
  EXPECT_EQ(Slot(g.patch_list[0], 4), (std::vector<V>{{9, 10}, {7, 8}, {5, 6}, {11, 12}, {9, 10}, {5, 6}}));
  EXPECT_EQ(Slot(g.patch_list[0], 5), (std::vector<V>{{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 0}}));
  EXPECT_EQ(g.patch_list[0].material_id, 0);
  EXPECT_EQ(Slot(g.patch_list[1], 4), (std::vector<V>(6, V{1, 1})));
  EXPECT_EQ(g.patch_list[1].vertex_attrib_offset[5], -1);
  EXPECT_EQ(g.patch_list[1].material_id, 1);
}

// The material table: channels, reflection layers, the bump rename, the
// user parameter "shader" and the uv scaling rules, read from the converted
// materials themselves.
TEST_F(save_test, material_table) {
  c4dstandin::material& m = doc_->AddMaterial(u"M");
  m.AddChannel(0, true).data.SetText(1002, u"C:\\Tex\\Brick.DDS").SetReal(1004, 1.5);
  m.AddChannel(6, true).data.SetText(1002, u"C:\\tex_bump\\wall_bump.png").SetReal(1004, 1.0005);
  m.AddChannel(9, true).data.SetText(1002, u"spec.png");
  m.AddChannel(3, true).data.SetText(1002, u"refl.png");
  m.AddChannel(12, true).data.SetText(1002, u"amb.png").SetReal(1004, 0.2);
  m.AddChannel(1, false).data.SetText(1002, u"lum.png");
  c4dstandin::shader& chrome = doc_->AddShader(u"Chrome");
  chrome.data.SetFilename(1000, u"C:\\x\\chrome.png");
  c4dstandin::shader& gold = doc_->AddShader(u"Gold");
  gold.data.SetFilename(1000, u"C:\\x\\Gold.png");
  m.layers.push_back({0, true, u"Specular"});  // no texture, still a map
  m.layers.push_back({1, true, u"Reflection"});
  m.layers.push_back({2, true, u"Dust"});
  m.layers.push_back({3, true, u"reflection"});
  m.data.SetReal(0 * 512 + 524336, 0.4).SetReal(1 * 512 + 524336, 0.5).SetReal(3 * 512 + 524336, 0.6);
  m.data.SetLink(1 * 512 + 524355, &chrome).SetLink(3 * 512 + 524355, &gold);
  c4dstandin::param text;
  text.type = 130;
  text.text = u"lod_shader";
  m.AddUser(10, u"shader", text);
  text.text = u"other";
  m.AddUser(11, u"Shader", text);

  c4dstandin::material& n = doc_->AddMaterial(u"N");
  n.AddChannel(6, true).data.SetText(1002, u"_bump.png");
  n.AddChannel(13, true).data.SetText(1002, u"n.png");
  n.AddChannel(9, true).data.SetText(1002, u"spec.png");

  std::vector<std::string> m_entries;
  std::vector<std::string> n_entries;
  std::string m_shader;
  {
    c4d_orvex_export_context context;
    const c4d_document doc(Handle(*doc_));
    c4d_orvex_export::ConvertMaterial(context, doc.GetFirstMaterial(), doc);
    ASSERT_EQ(context.materials.Count(), 2u);
    auto describe = [](const tmxglmaterial_impexp& material) {
      std::vector<std::string> out;
      for (const auto& e : material.texture_list) {
        const tmtexturevalue& t = *e.texture;
        out.push_back(Narrow(e.channel) + " " + Narrow(t.texture_name) + " " + Narrow(t.source_name) + " " +
                      std::to_string(t.uvscaling) + " " + std::to_string(t.clamp_s) + std::to_string(t.clamp_t) +
                      " " + std::to_string(t.spare_int2) + " " + std::to_string(t.spare_float));
      }
      return out;
    };
    m_entries = describe(*context.materials[0].material);
    n_entries = describe(*context.materials[1].material);
    m_shader = Narrow(context.materials[0].material->shader_hint);
    errors_ = Texts(context.errors);
    EXPECT_TRUE(context.materials[0].material->uniform_list.IsEmpty());
  }
  // The later "reflection" layer replaces the earlier one's entry in place.
  EXPECT_EQ(m_entries, (std::vector<std::string>{
                           "diffuse brick C:\\Tex\\Brick.DDS 50.000000 00 1 1.000000",
                           "normal wall_normal C:\\tex_bump\\wall_normal.png 1.000000 00 1 1.000000",
                           "reflection gold C:\\x\\Gold.png 60.000000 00 1 1.000000",
                           "ambient amb amb.png 1.000000 00 1 1.000000"}));
  EXPECT_EQ(n_entries, (std::vector<std::string>{"normal n n.png 1.000000 00 1 1.000000",
                                                 "specular spec spec.png 1.000000 00 1 1.000000"}));
  EXPECT_EQ(m_shader, "lod_shader");
  EXPECT_EQ(errors_,
            (std::vector<std::string>{"ERROR:  you are using reflection layers and use too much of uv scaling\n"}));
  const std::vector<std::string> console = host_->ConsoleLines();
  // The layers are read before the material's line is printed.
  EXPECT_EQ(console, (std::vector<std::string>{"ERROR:  you are using reflection layers and use too much of uv "
                                               "scaling\n",
                                               "MATERIAL 0:  name='M' maps=6\n", "MATERIAL 1:  name='N' maps=3\n"}));
  const std::string log = History();
  EXPECT_NE(log.find("number of reflection layers = 4\n"), std::string::npos);
  EXPECT_NE(log.find("  reflection 'specular'  layer 'specular'  texture=''  color=0.00 0.00 0.00  uvscaling=40.00\n"),
            std::string::npos);
  EXPECT_NE(log.find("(unused reflection layer 'dust'  texture=''  color=0.00 0.00 0.00)\n"), std::string::npos);
  EXPECT_NE(log.find("                shader = lod_shader\n"), std::string::npos);
  EXPECT_NE(log.find("WARNING: unsupported user parameter Shader other\n"), std::string::npos);
  EXPECT_NE(log.find("WARNING: material N has bump map and normal map\n"), std::string::npos);
}

TEST_F(save_test, equal_materials_merged_and_failed_selections_dropped) {
  for (const char16_t* name : {u"A", u"B"}) {
    doc_->AddMaterial(name).AddChannel(0, true).data.SetText(1002, u"same.png");
  }
  c4dstandin::material& broken = doc_->AddMaterial(u"Broken");
  broken.AddChannel(0, true).data.SetText(1002, u"other.png");
  int i = 0;
  for (const char16_t* name : {u"One", u"Two", u"Bad"}) {
    object& o = AddQuad(*doc_, name, 2.0 * i);
    AddUvw(o);
    o.AddTag(kTagSelection, u"All").segments = {{0, 0}};
    o.AddTag(kTagTexture, u"Texture").texture_material = doc_->materials[static_cast<size_t>(i)].get();
    ++i;
  }
  doc_->FindObject(u"Bad")->polygons = {0, 1, 2, 4};  // point 4 does not exist

  EXPECT_EQ(Save("merge.qgd"), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  object='Bad' has erroneous polygon 0\n"}));
  auto file = LoadScene(In("merge.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglscene_impexp& s = file->scene;
  ASSERT_EQ(s.geometry_list.Count(), 2u);
  ASSERT_EQ(s.material_list.Count(), 1u);  // A and B merged; Bad's copy had no patch
  EXPECT_EQ(Narrow(s.material_list[0]->name), "A");
  EXPECT_EQ(s.geometry_list[0].patch_list[0].material_id, 0);
  EXPECT_EQ(s.geometry_list[1].patch_list[0].material_id, 0);
  EXPECT_NE(History().find("saving 2 geometries and 1 materials\n"), std::string::npos);
}

TEST_F(save_test, instances_virtual_records_and_nested_copies) {
  doc_->AddObject(u"Early", kInstance);  // linked below, before its link is walked
  object& src = AddQuad(*doc_, u"Src", 1, 0, 0);
  AddChildQuad(src, u"Kid", 0, 1, 0);
  object& inst = doc_->AddObject(u"Inst", kInstance);
  inst.SetOffset(10, 0, 0);
  doc_->AddObject(u"Point_virtual", kInstance).SetOffset(0, 0, 4);
  doc_->AddObject(u"Marker_dummy_virtual", kNull).SetOffset(0, 3, 0);
  doc_->AddObject(u"Lost", kInstance);
  doc_->AddObject(u"Inst2", kInstance);
  object& holder = doc_->AddObject(u"Holder", kNull);
  holder.AddChild(u"HInst", kInstance);
  doc_->AddObject(u"Inst3", kInstance).SetOffset(0, 0, 20);
  doc_->FindObject(u"Early")->data.SetLink(1001, &src);
  inst.data.SetLink(1001, &src);
  doc_->FindObject(u"Point_virtual")->data.SetLink(1001, &src);
  doc_->FindObject(u"Inst2")->data.SetLink(1001, doc_->FindObject(u"Kid"));
  doc_->FindObject(u"HInst")->data.SetLink(1001, &src);
  doc_->FindObject(u"Inst3")->data.SetLink(1001, &holder);

  EXPECT_EQ(Save("inst.qgd", 0.01), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  unable to resolve instance ='Src'\n",
                                               "ERROR:  instance for 'Lost' not found\n"}));
  auto file = LoadScene(In("inst.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglscene_impexp& s = file->scene;
  ASSERT_EQ(s.geometry_list.Count(), 2u);
  EXPECT_EQ(Narrow(s.geometry_list[0].name), "Src");
  EXPECT_EQ(Narrow(s.geometry_list[1].name), "Kid");

  struct ref_row {
    const char* name;
    int32_t ref_id;
    const char* ref_name;
    double x, y, z;  // translation in the file (metres, y and z exchanged)
  };
  // W = S x L^-1 x I: the source's place relative to its link, then the instance's.
  const ref_row expected[] = {
      {"Inst", 1000, "Src", 10, 0, 0},    {"Kid", 1001, "Kid", 10, 0, 1},
      {"Inst2", 1001, "Kid", 0, 0, 0},    {"HInst", 1000, "Src", 0, 0, 0},
      {"Kid", 1001, "Kid", 0, 0, 1},      {"Inst3", -1, "Holder", 0, 20, 0},
      {"HInst", 1000, "Src", 0, 20, 0},   {"Kid", 1001, "Kid", 0, 20, 1},
  };
  ASSERT_EQ(s.reference_geometry_list.Count(), std::size(expected));
  for (size_t r = 0; r < std::size(expected); ++r) {
    const tmxglgeometry_reference_impexp& ref = s.reference_geometry_list[r];
    EXPECT_EQ(Narrow(ref.name), expected[r].name) << r;
    EXPECT_EQ(ref.ref_id, expected[r].ref_id) << r;
    EXPECT_EQ(Narrow(ref.ref_name), expected[r].ref_name) << r;
    EXPECT_NEAR(ref.matrix.m[12], expected[r].x * 0.01, 1e-12) << r;
    EXPECT_NEAR(ref.matrix.m[13], expected[r].y * 0.01, 1e-12) << r;
    EXPECT_NEAR(ref.matrix.m[14], expected[r].z * 0.01, 1e-12) << r;
  }
  ASSERT_EQ(s.virtual_geometry_list.Count(), 2u);
  EXPECT_EQ(Narrow(s.virtual_geometry_list[0].name), "Point_virtual");
  EXPECT_NEAR(s.virtual_geometry_list[0].matrix.m[13], 0.04, 1e-12);
  EXPECT_EQ(Narrow(s.virtual_geometry_list[1].name), "Marker_dummy_virtual");
  EXPECT_NEAR(s.virtual_geometry_list[1].matrix.m[14], 0.03, 1e-12);
}

TEST_F(save_test, selected_child_exports_its_subtree_only) {
  object& parent = AddQuad(*doc_, u"Parent");
  object& child = AddChildQuad(parent, u"Child");
  AddChildQuad(child, u"Grandchild");
  AddQuad(*doc_, u"Other");
  doc_->selection.push_back(&child);

  EXPECT_EQ(Save("sel.qgd"), 0);
  auto file = LoadScene(In("sel.qgd"));
  ASSERT_TRUE(file->loaded);
  std::vector<std::string> names;
  for (const auto& g : file->scene.geometry_list) names.push_back(Narrow(g.name));
  EXPECT_EQ(names, (std::vector<std::string>{"Child", "Grandchild"}));
}

// A file "part.c4d" with a material whose reflection layer names its texture
// through a shader of that file, a quad and an instance of the quad.
void BuildPart(document& part) {
  c4dstandin::material& m = part.AddMaterial(u"PartMat");
  m.layers.push_back({0, true, u"Reflection"});
  c4dstandin::shader& shader = part.AddShader(u"Bitmap");
  shader.data.SetFilename(1000, u"C:\\p\\Chrome.png");
  m.data.SetLink(524355, &shader);
  object& quad = AddQuad(part, u"Part", 1, 0, 0);
  AddUvw(quad);
  quad.AddTag(kTagTexture, u"Texture").texture_material = &m;
  object& inst = part.AddObject(u"PartInst", kInstance);
  inst.SetOffset(5, 0, 0);
  inst.data.SetLink(1001, &quad);
}

TEST_F(save_test, reference_files_placed_duplicate_missing_and_cycle) {
  host_->RegisterFile(u"part.c4d", BuildPart);
  host_->RegisterFile(u"loop.c4d", [](document& loop) {
    AddQuad(loop, u"LoopBox");
    loop.AddObject(u"LoopRef", kReference).data.SetFilename(1000, u"loop.c4d");
  });
  object& ref = doc_->AddObject(u"Ref", kReference);
  ref.SetOffset(0, 0, 50);
  ref.data.SetFilename(1000, u"part.c4d");
  doc_->AddObject(u"Ref2", kReference).data.SetFilename(1000, u"part.c4d");
  doc_->AddObject(u"Missing", kReference).data.SetFilename(1000, u"nope.c4d");
  doc_->AddObject(u"Loop", kReference).data.SetFilename(1000, u"loop.c4d");
  object& use = doc_->AddObject(u"UseRef", kInstance);  // an instance of the reference object
  use.SetOffset(0, 0, 80);
  use.data.SetLink(1001, &ref);

  EXPECT_EQ(Save("ref.qgd"), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{
                         "ERROR:  duplicate xref found. please use instance's to clone xref's.\n",
                         "ERROR:  unable to load xref file 'nope.c4d'\n",
                         "ERROR:  duplicate xref found. please use instance's to clone xref's.\n"}));
  auto file = LoadScene(In("ref.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglscene_impexp& s = file->scene;
  ASSERT_EQ(s.geometry_list.Count(), 2u);
  EXPECT_EQ(Narrow(s.geometry_list[0].name), "Part");
  // G x R: the file's own place, then the reference object's.
  EXPECT_EQ(s.geometry_list[0].matrix.m[12], 1);
  EXPECT_EQ(s.geometry_list[0].matrix.m[13], 50);
  EXPECT_EQ(s.geometry_list[0].matrix.m[14], 0);
  EXPECT_EQ(Narrow(s.geometry_list[1].name), "LoopBox");

  // The layer texture resolved in the file's own document.
  ASSERT_EQ(s.material_list.Count(), 2u);
  ASSERT_EQ(s.material_list[0]->texture_list.Count(), 1u);
  EXPECT_EQ(Narrow(s.material_list[0]->texture_list[0].channel), "reflection");
  EXPECT_EQ(Narrow(s.material_list[0]->texture_list[0].name), "chrome");

  // The instance inside the file moves with the reference object; so does an
  // instance of the reference object itself.
  ASSERT_EQ(s.reference_geometry_list.Count(), 2u);
  EXPECT_EQ(Narrow(s.reference_geometry_list[0].name), "PartInst");
  EXPECT_EQ(s.reference_geometry_list[0].ref_id, 1000);
  EXPECT_DOUBLE_EQ(s.reference_geometry_list[0].matrix.m[12], 5);
  EXPECT_DOUBLE_EQ(s.reference_geometry_list[0].matrix.m[13], 50);
  EXPECT_EQ(Narrow(s.reference_geometry_list[1].name), "UseRef");
  EXPECT_DOUBLE_EQ(s.reference_geometry_list[1].matrix.m[12], 1);
  EXPECT_DOUBLE_EQ(s.reference_geometry_list[1].matrix.m[13], 80);
  EXPECT_EQ(s.reference_geometry_list[1].ref_id, 1000);
}

TEST_F(save_test, swiss_runway_object_gets_combined_terrain_materials) {
  c4dstandin::material& ground = doc_->AddMaterial(u"Ground");
  ground.AddChannel(0, true).data.SetText(1002, u"grass.png");
  ground.AddChannel(1, true).data.SetText(1002, u"dirt.png");
  c4dstandin::material& decal = doc_->AddMaterial(u"Decal");
  decal.AddChannel(0, true).data.SetText(1002, u"marks.png");
  object& o = doc_->AddObject(u"Strip__SWISS__Runway", kPolygon);
  o.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  o.polygons = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  o.AddTag(kTagSelection, u"Field__ground").segments = {{0, 1}};
  o.AddTag(kTagSelection, u"Line__decal").segments = {{1, 1}};
  AddUvw(o);
  for (const char16_t* layer : {u"field__ground", u"field__ground"}) {
    tag& t = o.AddTag(kTagTexture, u"Texture");
    t.texture_material = &ground;
    t.data.SetText(1006, layer);
  }
  tag& d = o.AddTag(kTagTexture, u"Texture");
  d.texture_material = &decal;
  d.data.SetText(1006, u"line__decal");

  EXPECT_EQ(Save("runway.qgd"), 0);
  EXPECT_TRUE(errors_.empty());
  auto file = LoadScene(In("runway.qgd"));
  ASSERT_TRUE(file->loaded);
  const tmxglscene_impexp& s = file->scene;
  std::vector<std::string> shaders;
  for (const tmxglmaterial_impexp* m : s.material_list) shaders.push_back(Narrow(m->shader_hint));
  // field__ground keeps polygon 0; line__decal is all on the ground and goes;
  // line__00__decal takes polygon 1; the left-over polygon 2 gets a plain terrain.
  // The decal's own copy went with its selection; the ground's, the combined
  // and the left-over's stay in the order they were made.
  EXPECT_EQ(shaders, (std::vector<std::string>{"terrain_rwy_t1g1r0d0d1", "terrain_rwy_t1g1r0d0d1",
                                               "terrain_rwy_t1g0r0d0d0"}));
  ASSERT_EQ(s.geometry_list[0].patch_list.Count(), 3u);
  EXPECT_EQ(s.geometry_list[0].patch_list[0].material_id, 0);
  EXPECT_EQ(s.geometry_list[0].patch_list[1].material_id, 2);
  EXPECT_EQ(s.geometry_list[0].patch_list[2].material_id, 1);
  std::vector<std::string> combined;
  for (const auto& e : s.material_list[1]->texture_list) combined.push_back(Narrow(e.channel) + "=" + Narrow(e.name));
  EXPECT_EQ(combined, (std::vector<std::string>{"diffuse=grass", "diffuse1=dirt", "decal_diffuse=marks"}));
}

TEST_F(save_test, text_twin_and_file_names) {
  AddQuad(*doc_, u"Quad");
  EXPECT_EQ(Save("scene.qgd", 1.0, true), 0);
  EXPECT_TRUE(Exists("scene.qgd"));
  const std::string twin = orvex_test::ReadText(In("scene.qgd.txt"));
  EXPECT_EQ(twin.rfind("<[file][][]\n    <[tmxglscene_impexp][][]\n", 0), 0u);
  EXPECT_NE(twin.find("                <[string8][name][Quad]>\n"), std::string::npos);
  EXPECT_NE(twin.find("                <[string8][name][material]>\n"), std::string::npos);
  // Saved again with the twin switched off, the earlier twin does not stay
  // beside the new file.
  EXPECT_EQ(Save("scene.qgd"), 0);
  EXPECT_TRUE(Exists("scene.qgd"));
  EXPECT_FALSE(Exists("scene.qgd.txt"));

  // Whatever the last four units are, they give way to ".qgd".
  EXPECT_EQ(Save("other.xyz"), 0);
  EXPECT_TRUE(Exists("other.qgd"));
  EXPECT_FALSE(Exists("other.qgd.txt"));
}

TEST_F(save_test, results_before_anything_is_done) {
  AddQuad(*doc_, u"Quad");
  {
    c4d_orvex_export_context context;
    const c4d_host_filename file = c4d_host_filename::FromString(c4d_host_string::FromText8("a.qgd"));
    EXPECT_EQ(c4d_orvex_export::ExportGeometry(context, file.Get(), Handle(*doc_), 2, 1.0), 0);
    EXPECT_EQ(context.document, nullptr);  // flags tested before the document is set
    EXPECT_EQ(c4d_orvex_export::ExportGeometry(context, file.Get(), nullptr, 1, 1.0), C4DHOST_FILEERROR_INVALID);
    EXPECT_EQ(c4d_orvex_export::ExportGeometry(context, nullptr, Handle(*doc_), 1, 1.0), C4DHOST_FILEERROR_INVALID);
    EXPECT_EQ(c4d_orvex_export::ExportPlace(context, file.Get(), Handle(*doc_), 0), 0);
  }
  EXPECT_EQ(Save(".qgd"), C4DHOST_FILEERROR_INVALID);  // nothing before the suffix
  EXPECT_EQ(Save(""), C4DHOST_FILEERROR_INVALID);
  host_->Options().no_save_object = true;
  EXPECT_EQ(Save("a.qgd"), C4DHOST_FILEERROR_INVALID);
  EXPECT_TRUE(host_->ConsoleLines().empty());
  EXPECT_FALSE(Exists("a.qgd"));
}

TEST_F(save_test, only_virtual_geometries_write_a_file_without_geometries) {
  doc_->AddObject(u"Eye_dummy_virtual", kNull);
  EXPECT_EQ(Save("virtual.qgd"), 0);
  EXPECT_TRUE(errors_.empty());
  auto file = LoadScene(In("virtual.qgd"));
  ASSERT_TRUE(file->loaded);
  EXPECT_EQ(file->scene.geometry_list.Count(), 0u);
  EXPECT_EQ(file->scene.virtual_geometry_list.Count(), 1u);
  EXPECT_EQ(History().find("GeometryList"), std::string::npos);
}

TEST_F(save_test, nothing_to_export_and_failed_write_are_reported) {
  doc_->AddObject(u"Empty", kNull);
  EXPECT_EQ(Save("empty.qgd"), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{"WARNING:  nothing to export, 'empty.qgd' not written\n"}));
  EXPECT_FALSE(Exists("empty.qgd"));

  AddQuad(*doc_, u"Quad");
  EXPECT_EQ(Save("missing/out.qgd", 1.0, true), C4DHOST_FILEERROR_WRITE);
  // The text twin is written only beside a geometry file that was written.
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  unable to write 'missing/out.qgd'\n"}));
  const std::u16string expected_dialog =
      u"Errors were found\nPLEASE FIX THEM\n\nFor a list of errors look at tm-c4d.log or the C4D console window.";
  EXPECT_EQ(Dialogs(c4dstandin::event::type::dialog),
            (std::vector<std::u16string>{expected_dialog, expected_dialog}));
  const std::vector<std::string> console = host_->ConsoleLines();
  EXPECT_NE(std::find(console.begin(), console.end(), "Errors = 1\n"), console.end());
}

// A geometry file that cannot be written leaves the folder as it was: the
// text twin of the earlier save still describes the geometry file beside it.
TEST_F(save_test, failed_geometry_write_keeps_the_earlier_text_twin) {
  AddQuad(*doc_, u"Quad");
  std::filesystem::create_directory(dir_ / "out.qgd");  // stands where the file must go
  std::ofstream(dir_ / "out.qgd.txt") << "earlier twin\n";
  EXPECT_EQ(Save("out.qgd", 1.0, true), C4DHOST_FILEERROR_WRITE);
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  unable to write 'out.qgd'\n"}));
  EXPECT_EQ(orvex_test::ReadText(In("out.qgd.txt")), "earlier twin\n");
}

// Every level holds two instances of the level below, so copies double with
// each level: the save stops at its copy limit, names the first instance that
// would pass it, and writes the copies made before it.
TEST_F(save_test, instance_copies_stop_at_the_limit) {
  object* below = &AddQuad(*doc_, u"L0");
  for (int k = 1; k <= 8; ++k) {
    object& level = doc_->AddObject(c4dstandin::Latin1("L" + std::to_string(k)), kNull);
    level.AddChild(c4dstandin::Latin1("A" + std::to_string(k)), kInstance).data.SetLink(1001, below);
    level.AddChild(c4dstandin::Latin1("B" + std::to_string(k)), kInstance).data.SetLink(1001, below);
    below = &level;
  }
  // Copies per level: 2, 6, 14, 30, then A5 makes 31 (83 in all) and B5
  // would pass 100; A6 and B6 (32 each) are refused too, and the instances of
  // the levels above, now small again, still fit: 2 x 1, then 2 x 3.
  max_instance_copies_ = 100;
  EXPECT_EQ(Save("copies.qgd"), 0);
  EXPECT_EQ(errors_, (std::vector<std::string>{
                         "ERROR:  instance 'B5' not exported: the scene would hold more than 100 instance copies\n"}));
  EXPECT_NE(History().find("ERROR:  instance 'A6' not exported"), std::string::npos);
  auto file = LoadScene(In("copies.qgd"));
  ASSERT_TRUE(file->loaded);
  EXPECT_EQ(file->scene.reference_geometry_list.Count(), 91u);
}

}  // namespace
}  // namespace c4d_export_test
