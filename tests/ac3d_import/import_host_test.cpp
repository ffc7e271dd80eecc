// Imports through the stand-in modeller with the real plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tmsysfile.h"
#include "tests/ac3d_import/import_host_support.h"

namespace {

using namespace orvex_ac3d_import_test;
using ac3d_standin::standin;

// Returns the data text of the palette entry at an index, or "(null)" when that material's data
// was never set, so a test can tell an unset text from an empty one. at() turns an index past the
// palette into an exception rather than a read out of range.
std::string DataOf(int palette_index) {
  const ac_material* m = standin().document->palette.at(static_cast<size_t>(palette_index));
  return m->data ? *m->data : "(null)";
}

// Lists a group's child names in order, with "(null)" for a child whose name is unset, so a failed
// comparison shows where the names went wrong.
std::vector<std::string> ChildNames(const ac_object* group) {
  std::vector<std::string> names;
  for (const ac_object* child : group->children) names.push_back(child->name.value_or("(null)"));
  return names;
}

// Adds nothing of its own: each test gets the scratch folder, a reset host and the loaded plug-in
// from import_host_test, and teardown fails the test if the host recorded any violations.
class import_test : public import_host_test {};

TEST_F(import_test, MaterialsObjectsProgressAndStatus) {
  {
    // The builder lives in its own block so its materials are deleted and the file is fully
    // written before the import reads it.
    scene_builder b;
    tmxglmaterial_impexp* glass = b.Material("glassy", "glass");
    glass->texture_list.PushBackMove(MakeEntry("diffuse", "wall_color"));
    glass->texture_list.PushBackMove(MakeEntry("normal", "wall_normal"));
    glass->texture_list.PushBackMove(MakeEntry("specular", "shiny"));
    tmxglmaterial_impexp* plain = b.Material("plain");
    tmxglmaterial_impexp* scaled = b.Material("scaled");
    // The expected data below shows which scalings are written: 2 and 0.1 give uvscaling tags,
    // while 1 and 1.000001 give none. The float 0.1 is printed as 0.100000001490116 once widened
    // to double.
    scaled->texture_list.PushBackMove(MakeEntry("diffuse", "wall_color", 2.0f));
    scaled->texture_list.PushBackMove(MakeEntry("normal", "bricks", 0.1f));
    scaled->texture_list.PushBackMove(MakeEntry("light", "x", 1.000001f));
    // No "diffuse": no map tags, but uv scalings still.
    tmxglmaterial_impexp* bare = b.Material("bare");
    bare->texture_list.PushBackMove(MakeEntry("specular", "shiny", 0.5f));

    tmxglgeometry_impexp& hull = b.Geometry("hull");
    // Twelve one-triangle patches on one geometry become twelve children, numbered hull_01 to
    // hull_12 with two digits.
    for (int k = 0; k < 12; ++k) hull.AppendPatch(MakePatch(glass, 1));
    // A geometry with a single patch keeps its bare name.
    b.Geometry("single").AppendPatch(MakePatch(plain, 2));
    // The expected child names have no "lost" entry: a patch without a material makes no object.
    b.Geometry("lost").AppendPatch(MakePatch(nullptr, 1));  // written with material_id -1
    tmxglgeometry_impexp& mixed = b.Geometry("mixed");
    mixed.AppendPatch(MakePatch(scaled, 1));
    // The second patch of "mixed" uses format 6, so it carries no uv in the file.
    mixed.AppendPatch(MakePatch(bare, 1, false));
    ASSERT_TRUE(b.Save("model.qgd"));
  }
  ac_object* group = Import("model.qgd");
  ASSERT_NE(group, nullptr);

  // Four materials give four palette entries in file order from index 0, because Reset leaves the
  // palette empty.
  ASSERT_EQ(standin().document->palette.size(), 4u);
  EXPECT_EQ(*standin().document->palette[0]->name, "glassy");
  EXPECT_EQ(DataOf(0), "<[shader][hint][glass]>\n<[map][specular][shiny]>");
  EXPECT_EQ(DataOf(1), "(null)");  // an empty text is never set
  EXPECT_EQ(DataOf(2),
            "<[map][normal][bricks]>\n<[map][light][x]>\n<[uvscaling][diffuse][2]>\n"
            "<[uvscaling][normal][0.100000001490116]>");
  EXPECT_EQ(DataOf(3), "<[uvscaling][specular][0.5]>");

  // There are twelve hull children, then single, then the two mixed children; "lost" is absent.
  const std::vector<std::string> expected_names = {"hull_01", "hull_02", "hull_03", "hull_04", "hull_05",
                                                   "hull_06", "hull_07", "hull_08", "hull_09", "hull_10",
                                                   "hull_11", "hull_12", "single",  "mixed_01", "mixed_02"};
  EXPECT_EQ(ChildNames(group), expected_names);
  // Index 12 is "single", the first child after the twelve hull children.
  const ac_object* single = group->children[12];
  EXPECT_EQ(single->crease, 85.0f);
  EXPECT_EQ(single->shading, 1);
  EXPECT_EQ(single->normals_recomputed, 1);
  EXPECT_EQ(single->texture, -1);  // no wall_color.bmp beside the file
  ASSERT_EQ(single->surfaces.size(), 2u);
  // Palette index 1 is "plain", the second material saved.
  EXPECT_EQ(single->surfaces[0]->head.palette_index, 1);
  EXPECT_FALSE(single->surfaces[0]->twosided);

  // Exchange (x, y, z) becomes host (y, z, x); v becomes 1 - v. The first
  // triangle's corners are (0,0,0), (1,0,0), (0,1,0) with uv (0,0), (1,0), (0,1).
  const ac3d_standin::surface_record& s = *single->surfaces[0];
  ASSERT_EQ(s.refs.size(), 3u);
  // Traced: refs[1] is file corner (1,0,0), which becomes (0,0,1); refs[2] is (0,1,0), which
  // becomes (1,0,0). The uv (0,0), (1,0), (0,1) become (0,1), (1,1), (0,0).
  const ac_vertex* v1 = s.refs[1]->vertex;
  EXPECT_EQ(std::vector<float>({v1->x, v1->y, v1->z}), std::vector<float>({0, 0, 1}));
  const ac_vertex* v2 = s.refs[2]->vertex;
  EXPECT_EQ(std::vector<float>({v2->x, v2->y, v2->z}), std::vector<float>({1, 0, 0}));
  EXPECT_EQ(std::vector<float>({s.refs[0]->u, s.refs[0]->v, s.refs[1]->u, s.refs[1]->v, s.refs[2]->u, s.refs[2]->v}),
            std::vector<float>({0, 1, 1, 1, 0, 0}));
  // The untextured patch: u = v = 0 reach the host as (0, 1).
  const ac3d_standin::surface_record& untextured = *group->children[14]->surfaces[0];
  for (const auto& ref : untextured.refs) EXPECT_EQ(std::vector<float>({ref->u, ref->v}), std::vector<float>({0, 1}));

  // Selection, view calls, progress per geometry, status line.
  EXPECT_EQ(standin().selection.size(), expected_names.size());
  // The view is fitted and redrawn once per import, not once per object.
  EXPECT_EQ(standin().fit_calls, 1);
  EXPECT_EQ(standin().redraw_calls, 1);
  // There are four geometries in the file, so progress moves in steps of 25 up to 100, then goes
  // back to 0.
  EXPECT_EQ(standin().progress, (std::vector<int>{25, 50, 75, 100, 0}));
  // Worked: vertices 48 = 36 from hull + 6 from single + 6 from mixed, and faces 16 = 12 + 2 + 2,
  // so "lost" adds neither. objects=4 matches the four geometries in the file.
  EXPECT_EQ(standin().messages,
            (std::vector<std::string>{"loading file...",
                                      "filename=model.qgd  objects=4  vertices=48  faces=16  textures=0"}));

  // PluginLog splits each line into "tag|text". A data text that spans several lines is logged as
  // several tagged lines, as the expected list shows.
  const std::vector<std::string> log = PluginLog();
  const std::vector<std::string> expected_log = {
      "orvex_ac3d_to_qgd|importing qgd file = model.qgd",
      "tmmodule|  4 materials:",
      "orvex_ac3d_to_qgd|  material_name='glassy' -> data='<[shader][hint][glass]>",
      "orvex_ac3d_to_qgd|<[map][specular][shiny]>'",
      "orvex_ac3d_to_qgd|  material_name='plain' -> data=''",
      "orvex_ac3d_to_qgd|  material_name='scaled' -> data='<[map][normal][bricks]>",
      "orvex_ac3d_to_qgd|<[map][light][x]>",
      "orvex_ac3d_to_qgd|<[uvscaling][diffuse][2]>",
      "orvex_ac3d_to_qgd|<[uvscaling][normal][0.100000001490116]>'",
      "orvex_ac3d_to_qgd|  material_name='bare' -> data='<[uvscaling][specular][0.5]>'",
      "orvex_ac3d_to_qgd|hull: (patch=1 of 12) (nv=3) (nf=1) (ni=3) (vfs=8) (matindex=0)",
  };
  // This guards the slice below, so a short log fails with its full text shown instead of reading
  // past the end.
  ASSERT_GE(log.size(), expected_log.size()) << PluginLogText();
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected_log.size()), expected_log)
      << PluginLogText();
  // The later patch lines are checked only for presence; their exact place in the log is not
  // pinned here.
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|hull: (patch=12 of 12) (nv=3) (nf=1) (ni=3) (vfs=8) (matindex=0)"));
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|single: (patch=1 of 1) (nv=6) (nf=2) (ni=6) (vfs=8) (matindex=1)"));
  // The missing material of "lost" is reported under the tmfile_properties tag, not the plug-in's
  // own.
  EXPECT_TRUE(PluginLogHas("tmfile_properties|ERROR:  (material for 'lost' not found)")) << PluginLogText();
  // vfs=6 is the untextured patch, and matindex=3 is "bare", the fourth material.
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|mixed: (patch=2 of 2) (nv=3) (nf=1) (ni=3) (vfs=6) (matindex=3)"));
  // The closing line repeats the totals of the status message.
  EXPECT_EQ(log.back(), "orvex_ac3d_to_qgd|import finished:  objects=4  vertices=48  faces=16  textures=0");
}

// The diffuse texture name is matched to a .bmp in the imported file's folder. It is added to the
// host under a path relative to the current folder, with the file's folder in front.
TEST_F(import_test, DiffuseBitmapBesideTheFileIsAttached) {
  std::filesystem::create_directory("sub");
  {
    scene_builder b;
    tmxglmaterial_impexp* m = b.Material("m");
    m->texture_list.PushBackMove(MakeEntry("diffuse", "wall_color"));
    b.Geometry("a").AppendPatch(MakePatch(m, 1));
    b.Geometry("b").AppendPatch(MakePatch(m, 1));
    ASSERT_TRUE(b.Save("sub/model.qgd"));
  }
  // The two bytes only create the file; the expectations below show the importer attaches it.
  std::ofstream("sub/wall_color.bmp") << "BM";
  standin().document->textures.push_back("earlier.bmp");  // the count is the host's total
  ac_object* group = Import("sub/model.qgd");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->children.size(), 2u);
  for (const ac_object* child : group->children) {
    // Both children use index 1, so the bitmap is added once and shared. It lands after the one
    // texture already present.
    ASSERT_EQ(child->texture, 1);
  }
  EXPECT_EQ(standin().document->textures[1], "sub/wall_color.bmp");
  // textures=2 counts the earlier texture as well as the new one.
  EXPECT_EQ(standin().messages.back(), "filename=sub/model.qgd  objects=2  vertices=6  faces=2  textures=2");
}

// The plug-in receives the file name as a native (UTF-8 here) path, and bitmaps are looked for in
// that same folder.
TEST_F(import_test, FileNameIsANativePath) {
  const std::string folder = "sous_\xC3\xA9";  // UTF-8 "sous_é"
  std::filesystem::create_directory(folder);
  {
    scene_builder b;
    tmxglmaterial_impexp* m = b.Material("m");
    m->texture_list.PushBackMove(MakeEntry("diffuse", "wall_color"));
    b.Geometry("a").AppendPatch(MakePatch(m, 1));
    // The scene saves through a path converted from the native name, so the file lands in the
    // folder created above and not in a differently encoded one.
    tmstring path = tmsysfile::FromNativeName(folder.data(), folder.size());
    path.AppendLiteral("/model.qgd");
    ASSERT_TRUE(b.scene.Save(path, tmstring()));
  }
  std::ofstream(folder + "/wall_color.bmp") << "BM";
  ac_object* group = Import(folder + "/model.qgd");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->children.size(), 1u);
  // No textures existed before, so the bitmap gets index 0.
  EXPECT_EQ(group->children[0]->texture, 0);
  ASSERT_EQ(standin().document->textures.size(), 1u);
  EXPECT_EQ(standin().document->textures[0], folder + "/wall_color.bmp");
  // In the log, the two-byte character of the folder name appears as a single '?'.
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|importing qgd file = sous_?/model.qgd")) << PluginLogText();
}

// Three triangles give nine corners, none shared. The host is made to return no vertex for one
// index, and only the triangle that uses it is lost.
TEST_F(import_test, MissingHostVertexDropsItsTriangle) {
  {
    scene_builder b;
    b.Geometry("kept").AppendPatch(MakePatch(b.Material("first"), 3));
    ASSERT_TRUE(b.Save("model.qgd"));
  }
  // The index counts from 0. Triangle 0 uses host vertices 0-2 and triangle 1 uses 3-5.
  standin().faults.null_vertex_index = 4;
  ac_object* group = Import("model.qgd");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(ChildNames(group), std::vector<std::string>{"kept"});
  // No corners merge (their uv differ), so host vertex 4 is the second corner
  // of triangle 1: that triangle is missing, the other two stay.
  const ac_object* kept = group->children[0];
  // All nine vertices are still created; only the surface that needs the missing one is left out.
  EXPECT_EQ(kept->vertices.size(), 9u);
  EXPECT_EQ(kept->surfaces.size(), 2u);
  EXPECT_TRUE(PluginLogHas("tmedc|ERROR:  (vertex NULL for index=4)")) << PluginLogText();
  // The status line counts the file's 3 faces, not the 2 surfaces the host ended up with.
  EXPECT_EQ(standin().messages.back(), "filename=model.qgd  objects=1  vertices=9  faces=3  textures=0");
}

// Materials past what the palette holds: the host refuses them (here after
// two), or the palette reaches its last index; either way the surfaces of the
// remaining materials take the last material kept, with one warning.
TEST_F(import_test, MaterialsPastAFullPaletteTakeTheLastOneKept) {
  // In each case, last_kept is the palette index every later material falls back to, and past is
  // how many materials fell back.
  struct palette_case {
    const char* what;
    int capacity;          // the host's refusal point, -1 for none
    int earlier;           // materials already in the palette
    uint32_t materials;    // in the file
    int last_kept;
    uint32_t past;
  };
  const int kLimit = AC3D_PALETTE_SIZE;
  // Traced: in case 1 the host refuses at 2, so m0 goes to 0, m1 to 1, and m2 and m3 fall back to
  // 1 (past 2). In case 3, m1 already reaches kLimit - 1, so m2 and m3 fall back to it.
  const std::vector<palette_case> cases = {
      {"the host refuses the third", 2, 0, 4, 1, 2},
      {"nothing to refuse", -1, 0, 3, 2, 0},
      {"the palette reaches its last index", -1, kLimit - 2, 4, kLimit - 1, 2},
  };
  for (const palette_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Host state and the plug-in's log are cleared per case, so a warning found belongs to this
    // case alone.
    ac3d_standin::Reset();
    std::filesystem::remove("tm.log");
    // These entries make the palette start already partly full.
    for (int i = 0; i < c.earlier; ++i) standin().document->palette.push_back(standin().document->NewMaterial());
    // -1 means the host never refuses, as the field comment says.
    standin().faults.palette_capacity = c.capacity;
    {
      scene_builder b;
      for (uint32_t m = 0; m < c.materials; ++m) {
        tmxglmaterial_impexp* material = b.Material("m" + std::to_string(m));
        b.Geometry("g" + std::to_string(m)).AppendPatch(MakePatch(material, 1));
      }
      ASSERT_TRUE(b.Save("model.qgd"));
    }
    ac_object* group = Import("model.qgd");
    ASSERT_NE(group, nullptr);
    // A palette within the limit is one the host's ".ac" files can hold again.
    const size_t palette = standin().document->palette.size();
    EXPECT_EQ(palette, size_t(c.last_kept) + 1);
    EXPECT_LE(palette, size_t(kLimit));
    ASSERT_EQ(group->children.size(), c.materials);
    for (uint32_t m = 0; m < c.materials; ++m) {
      // Example: case 1 with m = 3 gives min(0 + 3, 1) = 1, the last material kept.
      const int expected = std::min<int>(c.earlier + int(m), c.last_kept);
      EXPECT_EQ(group->children[m]->surfaces[0]->head.palette_index, expected) << m;
    }
    const std::string warning = "orvex_ac3d_to_qgd|(warning: the palette is full: the surfaces of the last " +
                                std::to_string(c.past) + " materials take palette material " +
                                std::to_string(c.last_kept) + ")";
    // The warning must appear exactly when some material fell back; case 2 checks that it is
    // absent.
    EXPECT_EQ(PluginLogHas(warning), c.past != 0) << PluginLogText();
  }
}

// A file that does not load gives its error lines and no object: the host
// shows its own failure and the user's scene stays as it was. A file that
// loads with nothing in it is still a success.
TEST_F(import_test, FileThatDoesNotLoadGivesNoObject) {
  // A file of plain text that the reader cannot load.
  std::ofstream("broken.qgd", std::ios::binary) << "not a geometry file at all";
  {
    scene_builder b;
    // A builder with no materials and no geometries still saves a valid, empty geometry file.
    ASSERT_TRUE(b.Save("empty.qgd"));
  }
  struct load_case {
    std::string file;
    std::string first_error;  // the reader's line; the second is always the same
  };
  const std::vector<load_case> cases = {
      {"absent.qgd", "tmfile_properties|ERROR:  (tm2file::LoadFile failed. error loading file 'absent.qgd')"},
      {"broken.qgd", ""},
  };
  for (const load_case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from a fresh host and log, so the counts below belong to this file alone.
    ac3d_standin::Reset();
    std::filesystem::remove("tm.log");
    // An object the user already has.
    ac_object* own = standin().document->NewObject(ac3d_standin::object_kind::poly);
    own->parent = standin().document->world;
    standin().document->world->children.push_back(own);
    const size_t objects_before = standin().document->objects.size();
    // Import's own EXPECT_TRUE passes here, so the plug-in call itself still reports success. The
    // failure shows only as a null group and the host's failure count.
    EXPECT_EQ(Import(c.file), nullptr);
    EXPECT_EQ(standin().failed_imports, 1);
    EXPECT_EQ(standin().document->world->children, std::vector<ac_object*>{own});
    EXPECT_EQ(standin().document->objects.size(), objects_before);
    EXPECT_TRUE(standin().document->palette.empty());
    EXPECT_TRUE(standin().selection.empty());
    // Only the first message is shown: no status line and no progress.
    EXPECT_EQ(standin().messages, std::vector<std::string>{"loading file..."});
    EXPECT_TRUE(standin().progress.empty());
    std::vector<std::string> errors;
    // Error lines are picked out by the "|ERROR:  " marker with its two spaces, as the logger
    // writes it.
    for (const std::string& line : PluginLog()) {
      if (line.find("|ERROR:  ") != std::string::npos) errors.push_back(line);
    }
    ASSERT_EQ(errors.size(), 2u) << PluginLogText();
    // The broken file's first error line is not pinned; only the error count and the second line
    // are checked.
    if (!c.first_error.empty()) {
      EXPECT_EQ(errors[0], c.first_error);
    }
    EXPECT_EQ(errors[1], "tmfile_properties|ERROR:  (error loading geometry '" + c.file + "')");
    // A failed load never reaches the closing log line.
    EXPECT_EQ(PluginLogText().find("import finished"), std::string::npos) << PluginLogText();
  }

  // Reset clears failed_imports from the last failing case before the empty import.
  ac3d_standin::Reset();
  ac_object* group = Import("empty.qgd");
  ASSERT_NE(group, nullptr);
  // An empty file still yields a group. It is attached to the world and not counted as a failure.
  EXPECT_TRUE(group->children.empty());
  EXPECT_EQ(standin().failed_imports, 0);
  EXPECT_EQ(standin().document->world->children, std::vector<ac_object*>{group});
  EXPECT_EQ(standin().messages.back(), "filename=empty.qgd  objects=0  vertices=0  faces=0  textures=0");
}

// Patch 1 is intact, patch 2 has no format, patch 3 has bad indices, and patch 4 claims huge
// counts. Children keep their patch numbers, so the gap at hull_02 shows the skipped patch.
TEST_F(import_test, DamagedPatchesAreSalvagedOrSkipped) {
  {
    scene_builder b;
    tmxglmaterial_impexp* m = b.Material("m");
    tmxglgeometry_impexp& g = b.Geometry("hull");
    g.AppendPatch(MakePatch(m, 2));
    tmxglpatch_impexp no_format = MakePatch(m, 1);
    no_format.vertex_format_size = 0;
    g.AppendPatch(std::move(no_format));
    tmxglpatch_impexp bad_index = MakePatch(m, 3);
    // Index 4 lies in triangle 1 and index 8 in triangle 2. 9 equals the vertex count, one past
    // the last valid index, so both triangles are dropped and one surface remains.
    bad_index.index_list[4] = 1000;
    bad_index.index_list[8] = 9;
    g.AppendPatch(std::move(bad_index));
    tmxglpatch_impexp huge = MakePatch(m, 1);
    // The counts claim far more than the lists hold. The log line below still shows nv=3 but nf as
    // stored, and one surface is made.
    huge.num_vertices = 0xffffffffu;
    huge.num_faces = 0xffffffffu;
    g.AppendPatch(std::move(huge));
    ASSERT_TRUE(b.Save("model.qgd"));
  }
  ac_object* group = Import("model.qgd");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(ChildNames(group), (std::vector<std::string>{"hull_01", "hull_03", "hull_04"}));
  EXPECT_EQ(group->children[1]->surfaces.size(), 1u);
  EXPECT_EQ(group->children[2]->surfaces.size(), 1u);
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|ERROR:  (damaged patch 2 of geometry 'hull')")) << PluginLogText();
  EXPECT_TRUE(PluginLogHas(
      "orvex_ac3d_to_qgd|ERROR:  (2 triangles with an index past the 9 vertices dropped from patch 3 of geometry "
      "'hull')"))
      << PluginLogText();
  EXPECT_TRUE(PluginLogHas(
      "orvex_ac3d_to_qgd|hull: (patch=4 of 4) (nv=3) (nf=4294967295) (ni=3) (vfs=8) (matindex=0)"));
  // Worked: vertices 18 = 6 + 9 + 3 from the three patches kept, without the damaged patch's 3.
  // Faces 4 = 2 + 1 + 1.
  EXPECT_EQ(standin().messages.back(), "filename=model.qgd  objects=1  vertices=18  faces=4  textures=0");
}

// Names are cut to 255 characters and data texts to 511. The warnings quote the full name, with
// its last character shown as '?'.
TEST_F(import_test, TextsCutAtTheHostsLimitsAreReported) {
  const std::string long_name(300, 'n');
  const std::string long_hint(600, 'h');
  {
    scene_builder b;
    tmxglmaterial_impexp* m = b.Material(long_name, long_hint);
    m->name.AppendWideChar(u'\u00e9');  // a unit above 127 reaches the host as '?'
    // The byte after the 280 'g's falls past the cut, so the host keeps only 255 'g's.
    b.Geometry(std::string(280, 'g') + "\xe9").AppendPatch(MakePatch(m, 1));
    ASSERT_TRUE(b.Save("model.qgd"));
  }
  ASSERT_NE(Import("model.qgd"), nullptr);
  const ac_material* material = standin().document->palette.at(0);
  EXPECT_EQ(*material->name, long_name.substr(0, 255));
  // The data text begins with the hint tag, so the cut falls inside the hint and no closing
  // brackets remain.
  EXPECT_EQ(*material->data, ("<[shader][hint][" + long_hint).substr(0, 511));
  // The world's first child is the import group, and the group's first child is the object made
  // from the geometry.
  EXPECT_EQ(*standin().document->world->children.at(0)->children.at(0)->name, std::string(255, 'g'));
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|(warning: the name of material '" + long_name +
                           "?' is cut to 255 characters)"))
      << PluginLogText();
  EXPECT_TRUE(PluginLogHas("orvex_ac3d_to_qgd|(warning: the data text of material '" + long_name +
                           "?' is cut to 511 characters)"));
}

}  // namespace
