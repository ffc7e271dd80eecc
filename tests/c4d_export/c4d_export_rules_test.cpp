// Rules of the Cinema 4D export that need no host: the matrix conversion, the
// texture base name and bump rename, the uv scaling rules and the runway
// terrain selections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tmlog.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "project_plugin_cinema4d/source/c4d_orvex_runway.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Narrow;

// The 12 host values are offset, a1, a2, a3. The rows come out as a1, a3, a2, offset, each with y
// and z exchanged and 0 or 1 in the last column. For example, a1 (4, 5, 6) becomes (4, 6, 5, 0)
// and offset (1, 2, 3) becomes (1, 3, 2, 1).
TEST(c4d_export_matrix, rows_are_x_z_y_axes_with_y_and_z_exchanged) {
  // offset, a1, a2, a3
  const double host[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const tmmatrix4d m = c4d_orvex_export::ConvertMatrix(host);
  const double expected[16] = {4, 6, 5, 0, 10, 12, 11, 0, 7, 9, 8, 0, 1, 3, 2, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
}

TEST(c4d_export_matrix, host_point_maps_to_exchanged_point) {
  // A host object rotated 90 degrees about host y (x axis -> -z, z axis -> x),
  // offset (10, 20, 30). Its local point (1, 0, 0) sits at host (10, 20, 29),
  // which is (10, 29, 20) with y and z exchanged.
  const double host[12] = {10, 20, 30, 0, 0, -1, 0, 1, 0, 1, 0, 0};
  const tmmatrix4d m = c4d_orvex_export::ConvertMatrix(host);
  // Traced: a1 (0, 0, -1) exchanges to (0, -1, 0), and offset (10, 20, 30) exchanges to (10, 30,
  // 20). Their sum is (10, 29, 20).
  const tmvector3d p = m.TransformPoint(tmvector3d{1, 0, 0});  // local (x, z, y) = (1, 0, 0)
  EXPECT_DOUBLE_EQ(p.x, 10);
  EXPECT_DOUBLE_EQ(p.y, 29);
  EXPECT_DOUBLE_EQ(p.z, 20);
}

// The rows show that the base name is cut after the last '/' or '\' and before the last '.'. A
// separator or a '.' at the very start of the path or name is not taken as a cut, and a path
// ending in a separator gives the empty name.
TEST(c4d_export_texture_name, base_name_table) {
  struct row {
    const char* path;
    const char* base;
  } rows[] = {
      {"C:\\Tex\\Brick.DDS", "Brick"},
      {"tex/wall.final.png", "wall.final"},
      {"C:/a\\b/c.tga", "c"},
      {"plain", "plain"},
      {".hidden", ".hidden"},      // a '.' in the first unit stays
      {"/root.png", "/root"},      // a separator in the first unit stays
      {"dir/.dds", ".dds"},
      {"dir/", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Narrow(c4d_orvex_export::TextureBaseName(tmstring(r.path))), r.base) << r.path;
  }
}

// Only the file-name part past the last separator is searched, and only its first "_bump". When
// that one starts the name, nothing is renamed and later matches are not tried.
TEST(c4d_export_texture_name, bump_renamed_in_file_name_only) {
  struct row {
    const char* path;
    const char* renamed;
  } rows[] = {
      {"wall_bump.png", "wall_normal.png"},
      {"C:\\tex\\wall_bump.png", "C:\\tex\\wall_normal.png"},
      {"C:\\x_bump\\wall.png", "C:\\x_bump\\wall.png"},          // a folder is never rewritten
      {"C:\\x_bump\\wall_bump.png", "C:\\x_bump\\wall_normal.png"},
      {"_bump.png", "_bump.png"},                                // position 0 is not renamed
      {"tex/_bump_bump.png", "tex/_bump_bump.png"},              // the first "_bump" decides
  };
  for (const row& r : rows) {
    EXPECT_EQ(Narrow(c4d_orvex_export::BumpPathToNormal(tmstring(r.path))), r.renamed) << r.path;
  }
}

TEST(c4d_export_uv_scaling, channel_and_layer_rules) {
  // Above 1 the result is (v - 1) × 100, so 1.5 gives 50. A result as small as 0.05 (from 1.0005)
  // gives 1.0, while 0.1 (from 1.001) is kept. Values of 1 or below give 1.0.
  EXPECT_EQ(c4d_orvex_export::ChannelUvScaling(1.5), 50.0);
  EXPECT_EQ(c4d_orvex_export::ChannelUvScaling(1.0005), 1.0);
  EXPECT_EQ(c4d_orvex_export::ChannelUvScaling(0.2), 1.0);
  EXPECT_EQ(c4d_orvex_export::ChannelUvScaling(0.0), 1.0);
  EXPECT_EQ(c4d_orvex_export::ChannelUvScaling(1.001), (1.001 - 1.0) * 100.0);
  // A layer counts from 0: w = v + 1, then the channel rule.
  EXPECT_EQ(c4d_orvex_export::LayerUvScaling(0.5), 50.0);
  // 0.4 + 1 - 1 is not exactly 0.4 in double, so the exact check rebuilds the same sum. The float
  // casts below show that 0.4 and 0.6 still round to 40 and 60.
  EXPECT_EQ(c4d_orvex_export::LayerUvScaling(0.4), ((0.4 + 1.0) - 1.0) * 100.0);
  EXPECT_GT(c4d_orvex_export::LayerUvScaling(0.6), 50.0);
  EXPECT_EQ(static_cast<float>(c4d_orvex_export::LayerUvScaling(0.4)), 40.0f);
  EXPECT_EQ(static_cast<float>(c4d_orvex_export::LayerUvScaling(0.6)), 60.0f);
  EXPECT_EQ(c4d_orvex_export::LayerUvScaling(0.0), 1.0);
}

// --- runway terrain selections -------------------------------------------------------

tmtexture_ref Texture(const char* name) {
  // The name is passed as both name arguments, and Channels reads texture_name back.
  tmtexturevalue value(1, 0, 0, 1.0f, 0, 1.0f, tmstring(name), tmstring(name));
  return tmtexturevalue::CreateShared(value);
}

// The entries become channel textures in the given order. uniform adds one fixed uniform "u" =
// 0.5, so tests can see whether uniforms were kept, copied or cleared.
tmxglmaterial_impexp* Material(c4d_orvex_export_context& context, const char* name,
                               std::vector<std::pair<const char*, const char*>> entries, bool uniform = false) {
  tmxglmaterial_impexp* material = c4d_orvex_export::NewMaterial(context, tmstring(name));
  for (const auto& [channel, texture] : entries) {
    tmtexture_ref ref = Texture(texture);
    material->SetTexture(tmstring(channel), ref);
  }
  if (uniform) {
    tm_shader_fixed_uniform_impexp* u = material->uniform_list.PushBackDefault();
    u->uniform_name = tmstring("u");
    u->value_list.PushBack(0.5f);
  }
  return material;
}

c4d_orvex_selection Selection(const char* name, std::vector<uint64_t> polygons, int layers,
                              tmxglmaterial_impexp* material) {
  c4d_orvex_selection selection;
  selection.name = tmstring(name);
  for (uint64_t p : polygons) selection.polygons.PushBack(p);
  // Layers are told apart by their (fake) UVW tag handle.
  for (int i = 0; i < layers; ++i) {
    c4d_orvex_layer layer;
    // The handle is 0x1000 × (i + 1) plus the name's first character. This makes layers distinct
    // within a selection and across selections whose names start with different letters; the tests
    // only compare these handles.
    layer.uvw_tag = c4d_tag(reinterpret_cast<c4dhost_tag>(static_cast<uintptr_t>(0x1000 * (i + 1)) +
                                                          static_cast<uintptr_t>(name[0])));
    selection.layers.PushBack(layer);
  }
  selection.material = material;
  return selection;
}

std::vector<uint64_t> Polygons(const c4d_orvex_selection& selection) {
  return std::vector<uint64_t>(selection.polygons.begin(), selection.polygons.end());
}

std::vector<std::string> Channels(const tmxglmaterial_impexp& material) {
  std::vector<std::string> out;
  for (const auto& entry : material.texture_list) {
    out.push_back(Narrow(entry.channel) + "=" + Narrow(entry.texture->texture_name));
  }
  return out;
}

std::vector<std::string> Errors(const c4d_orvex_export_context& context) {
  std::vector<std::string> out;
  for (const tmstring& e : context.errors) out.push_back(Narrow(e));
  return out;
}

// Every occurrence of 1 and 5 is dropped, the order of the rest is kept, and 42 is absent and
// ignored.
TEST(c4d_export_runway, remove_polygons_drops_every_occurrence_and_keeps_order) {
  c4d_orvex_selection selection = Selection("s", {5, 1, 7, 1, 3, 5, 9}, 0, nullptr);
  tmslist<uint64_t> remove;
  remove.PushBack(1);
  remove.PushBack(5);
  remove.PushBack(42);
  c4d_orvex_export::RemovePolygons(selection, remove);
  EXPECT_EQ(Polygons(selection), (std::vector<uint64_t>{7, 3, 9}));
  EXPECT_NE(orvex_test::HistoryNarrow().find("list in 7 3 ->  3 3\n"), std::string::npos);
}

TEST(c4d_export_runway, decal_over_two_grounds_makes_two_combined_selections) {
  c4d_orvex_export_context context;
  tmslist<tmxglmaterial_impexp*> materials;
  tmxglmaterial_impexp* ground_two = Material(context, "g2", {{"diffuse", "ground"}, {"diffuse1", "dirt"}});
  tmxglmaterial_impexp* ground_three =
      Material(context, "g3", {{"diffuse", "rock"}, {"diffuse1", "sand"}, {"diffuse2", "gravel"}}, true);
  tmxglmaterial_impexp* decal = Material(context, "d", {{"diffuse", "marks"}}, true);
  tmxglmaterial_impexp* other = Material(context, "o", {{"diffuse", "grass"}}, true);

  tmslist<c4d_orvex_selection> list;
  // The decal shares {2, 1} with a__ground and {4} with b__ground. Polygon 9 lies on no ground,
  // which yields the one kept error.
  list.PushBackMove(Selection("a__ground", {0, 1, 2, 3}, 2, ground_two));
  list.PushBackMove(Selection("x__decal", {4, 2, 1, 9}, 1, decal));
  list.PushBackMove(Selection("b__ground", {4, 5}, 3, ground_three));
  list.PushBackMove(Selection("edge", {7}, 1, other));
  list.PushBackMove(Selection("fill", {8}, 0, nullptr));
  // The handles are read before combining, since the call rebuilds the list.
  const c4dhost_tag a0 = list[0].layers[0].uvw_tag.Get();
  const c4dhost_tag a1 = list[0].layers[1].uvw_tag.Get();
  const c4dhost_tag x0 = list[1].layers[0].uvw_tag.Get();
  const c4dhost_tag b0 = list[2].layers[0].uvw_tag.Get();

  c4d_orvex_export::CombineGroundDecals(context, list, materials);

  // The five originals remain, and one combined selection per touched ground is appended, numbered
  // 00 and 01 in ground order.
  ASSERT_EQ(list.Count(), 7u);
  EXPECT_EQ(Narrow(list[5].name), "x__00__decal");
  EXPECT_EQ(Narrow(list[6].name), "x__01__decal");
  // The common polygons in the decal's order.
  EXPECT_EQ(Polygons(list[5]), (std::vector<uint64_t>{2, 1}));
  EXPECT_EQ(Polygons(list[6]), (std::vector<uint64_t>{4}));
  EXPECT_EQ(Polygons(list[0]), (std::vector<uint64_t>{0, 3}));
  EXPECT_EQ(Polygons(list[1]), (std::vector<uint64_t>{9}));
  EXPECT_EQ(Polygons(list[2]), (std::vector<uint64_t>{5}));

  // Layers: ground's first, its second only with exactly two, then the decal's first.
  ASSERT_EQ(list[5].layers.Count(), 3u);
  EXPECT_EQ(list[5].layers[0].uvw_tag.Get(), a0);
  EXPECT_EQ(list[5].layers[1].uvw_tag.Get(), a1);
  EXPECT_EQ(list[5].layers[2].uvw_tag.Get(), x0);
  ASSERT_EQ(list[6].layers.Count(), 2u);
  EXPECT_EQ(list[6].layers[0].uvw_tag.Get(), b0);
  EXPECT_EQ(list[6].layers[1].uvw_tag.Get(), x0);

  // Combined materials: dirt only from a ground material with exactly two entries;
  // the decal's uniforms copied.
  const tmxglmaterial_impexp& c0 = *list[5].material;
  EXPECT_EQ(Narrow(c0.name), "terrain_rwy_t1g1r0d0d1");
  EXPECT_EQ(Narrow(c0.shader_hint), "terrain_rwy_t1g1r0d0d1");
  EXPECT_EQ(Channels(c0), (std::vector<std::string>{"diffuse=ground", "diffuse1=dirt", "decal_diffuse=marks"}));
  EXPECT_EQ(c0.uniform_list.Count(), 1u);
  // b__ground's material has three entries, so only its diffuse is taken, with no second ground
  // texture.
  EXPECT_EQ(Channels(*list[6].material), (std::vector<std::string>{"diffuse=rock", "decal_diffuse=marks"}));

  // Terrain shaders of the rest.
  EXPECT_EQ(Narrow(ground_two->shader_hint), "terrain_rwy_t1g1r0d0d1");
  EXPECT_EQ(Narrow(ground_three->shader_hint), "terrain_rwy_t1g1r1d0d1");
  // Ground materials lose their uniforms but keep their textures. A material that is neither
  // ground nor decal loses both.
  EXPECT_TRUE(ground_three->uniform_list.IsEmpty());
  EXPECT_EQ(ground_three->texture_list.Count(), 3u);
  EXPECT_TRUE(decal->shader_hint.IsEmpty());  // a decal keeps its material
  EXPECT_EQ(decal->uniform_list.Count(), 1u);
  EXPECT_EQ(Narrow(other->shader_hint), "terrain_rwy_t1g0r0d0d0");
  EXPECT_TRUE(other->texture_list.IsEmpty());
  EXPECT_TRUE(other->uniform_list.IsEmpty());
  // fill had no material and receives a fresh terrain one.
  ASSERT_NE(list[4].material, nullptr);
  EXPECT_EQ(Narrow(list[4].material->name), "terrain_rwy_t1g0r0d0d0");
  EXPECT_EQ(Narrow(list[4].material->shader_hint), "terrain_rwy_t1g0r0d0d0");

  // Three new materials went to the scene's list: two combined, one for "fill".
  ASSERT_EQ(materials.Count(), 3u);
  // The combined materials come first, in selection order, then fill's.
  EXPECT_EQ(materials[0], list[5].material);
  EXPECT_EQ(materials[1], list[6].material);
  EXPECT_EQ(materials[2], list[4].material);

  EXPECT_EQ(Errors(context), (std::vector<std::string>{
                                 "ERROR:  decal object='x__decal' has polygons with no grob material assignment!  "
                                 "polys left=1\n"}));
}

TEST(c4d_export_runway, decal_wholly_on_ground_is_removed_and_ground_keeps_the_rest) {
  c4d_orvex_export_context context;
  tmslist<tmxglmaterial_impexp*> materials;
  tmslist<c4d_orvex_selection> list;
  list.PushBackMove(Selection("rw__ground", {0, 1, 2}, 2,
                              Material(context, "g", {{"diffuse", "ground"}, {"diffuse1", "dirt"}})));
  list.PushBackMove(Selection("rw__decal", {1}, 1, Material(context, "d", {{"diffuse", "marks"}})));

  c4d_orvex_export::CombineGroundDecals(context, list, materials);

  ASSERT_EQ(list.Count(), 2u);
  // The decal lies wholly on the ground, so the original decal selection is removed. The ground
  // keeps 0 and 2, and only the combined selection stands for the decal.
  EXPECT_EQ(Narrow(list[0].name), "rw__ground");
  EXPECT_EQ(Polygons(list[0]), (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(Narrow(list[1].name), "rw__00__decal");
  EXPECT_TRUE(context.errors.IsEmpty());
  EXPECT_NE(orvex_test::HistoryNarrow().find("    REMOVING selection 'rw__decal'\n"), std::string::npos);
}

TEST(c4d_export_runway, missing_layers_and_materials_are_reported_not_crashed_on) {
  c4d_orvex_export_context context;
  tmslist<tmxglmaterial_impexp*> materials;
  tmslist<c4d_orvex_selection> list;
  // A ground with one layer and a decal without layers or material.
  list.PushBackMove(Selection("g__ground", {3, 4}, 1, Material(context, "g", {{"diffuse", "ground"}})));
  list.PushBackMove(Selection("d__decal", {4}, 0, nullptr));

  c4d_orvex_export::CombineGroundDecals(context, list, materials);

  ASSERT_EQ(list.Count(), 2u);
  const c4d_orvex_selection& combined = list[1];
  EXPECT_EQ(Narrow(combined.name), "d__00__decal");
  // The one-texture ground brings its single layer, and the decal adds none. With no decal
  // material there are no uniforms to copy, and the texture count is reported once.
  EXPECT_EQ(combined.layers.Count(), 1u);
  EXPECT_TRUE(combined.material->uniform_list.IsEmpty());
  EXPECT_EQ(Channels(*combined.material), (std::vector<std::string>{"diffuse=ground"}));
  EXPECT_EQ(Errors(context), (std::vector<std::string>{"ERROR:  ground material must have 2 or 3 textures only!\n"}));
}

TEST(c4d_export_runway, counter_is_two_digits_below_ten_and_per_decal) {
  c4d_orvex_export_context context;
  tmslist<tmxglmaterial_impexp*> materials;
  tmslist<c4d_orvex_selection> list;
  std::vector<uint64_t> decal_polygons;
  for (uint64_t g = 0; g < 11; ++g) {
    const std::string name = "g" + std::to_string(g) + "__ground";
    // Grounds without a material add no message; the only kept error is e__decal's.
    list.PushBackMove(Selection(name.c_str(), {g}, 2, nullptr));
    decal_polygons.push_back(g);
  }
  // d__decal covers all eleven grounds, so it makes eleven combined selections, 00 to 10. This
  // empties every ground and d__decal itself, and polygon 0 is then gone for e__decal.
  list.PushBackMove(Selection("d__decal", decal_polygons, 1, nullptr));
  list.PushBackMove(Selection("e__decal", {0}, 1, nullptr));

  c4d_orvex_export::CombineGroundDecals(context, list, materials);

  std::vector<std::string> names;
  for (const c4d_orvex_selection& s : list) names.push_back(Narrow(s.name));
  // The grounds and d__decal lost every polygon and are gone; e__decal found
  // nothing left to share and stays before the combined selections.
  const std::vector<std::string> expected = {"e__decal",     "d__00__decal", "d__01__decal", "d__02__decal",
                                             "d__03__decal", "d__04__decal", "d__05__decal", "d__06__decal",
                                             "d__07__decal", "d__08__decal", "d__09__decal", "d__10__decal"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Errors(context), (std::vector<std::string>{
                                 "ERROR:  decal object='e__decal' has polygons with no grob material assignment!  "
                                 "polys left=1\n"}));
}

TEST(c4d_export_runway, plain_runway_sets_shaders_without_combining) {
  c4d_orvex_export_context context;
  tmslist<tmxglmaterial_impexp*> materials;
  tmxglmaterial_impexp* decal = Material(context, "d", {{"diffuse", "marks"}}, true);
  tmxglmaterial_impexp* ground = Material(context, "g", {{"diffuse", "a"}, {"diffuse1", "b"}, {"x", "c"}}, true);
  tmslist<c4d_orvex_selection> list;
  list.PushBackMove(Selection("g__ground", {0, 1}, 3, ground));
  list.PushBackMove(Selection("d__decal", {1}, 1, decal));

  // No polygons move and no selection is combined. The three-entry ground only gets its shader
  // hint and loses its uniforms, the decal keeps its own, and no material is added to the list.
  c4d_orvex_export::SetTerrainMaterials(context, list, materials);

  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(Polygons(list[0]), (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(Polygons(list[1]), (std::vector<uint64_t>{1}));
  EXPECT_EQ(Narrow(ground->shader_hint), "terrain_rwy_t1g1r1d0d1");
  EXPECT_TRUE(ground->uniform_list.IsEmpty());
  EXPECT_EQ(decal->uniform_list.Count(), 1u);
  EXPECT_TRUE(materials.IsEmpty());
}

}  // namespace
