/*
 * Tests how texture descriptors are parsed, found, shared and bound while geometry loads.
 * ParseTypeNames turns the type and target names into codes and widens three-byte pixels to four.
 * FindDescriptorFile maps a texture name to a .ttx file in the current folder. GetShared loads
 * that descriptor once into tmtexture_registry and hands out shared references until each one is
 * released. tmxglscene_impexp::Load binds material entries to those textures and turns patch ids
 * into material pointers. Each check reads the in-memory log since the last MarkLog, so the exact
 * error and warning lines are part of what is tested.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "models/tmprofile.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "tests/ac3d_import/import_test_support.h"
#include "tests/support/log_in_memory_env.h"

namespace {

using orvex_ac3d_import_test::HasLine;
using orvex_ac3d_import_test::LogDump;
using orvex_ac3d_import_test::LogLines;
using orvex_ac3d_import_test::MarkLog;
using orvex_test::Narrow;

// One ParseTypeNames row: the names given, the codes expected back, and whether the
// unknown-typename error must be logged.
struct type_case {
  const char* type;
  const char* target;
  int32_t type_code;
  int32_t target_code;
  bool unknown;
};

TEST(ParseTypeNames, Table) {
  // Names must match exactly, including letter case and trailing blanks. Legacy names map to
  // current codes, for example type_alpha and type_1d_red to 0 like type_r. An unknown type falls
  // back to 2, the code of type_rgba. An empty or unknown target gives 0.
  const type_case cases[] = {
      // current names, every recognised one of both tables
      {"type_r", "target_2d", 0, 0, false},
      {"type_rg", "target_3d", 1, 1, false},
      {"type_rgba", "target_cubemap", 2, 2, false},
      {"type_rgb_32f", "target_2d_array", 5, 3, false},
      {"type_rgba_32f", "target_1d", 6, 4, false},
      {"type_rgba_16f", "target_buffer", 9, 5, false},
      {"type_rgb_s3tc_dxt1", "", 10, 0, false},
      {"type_rgba_s3tc_dxt3", "", 11, 0, false},
      {"type_rgba_s3tc_dxt5", "", 12, 0, false},
      {"type_rgba_s3tc_dxt1", "", 13, 0, false},
      {"type_r_rgtc1", "", 14, 0, false},
      {"type_rg_rgtc2", "", 15, 0, false},
      {"type_rgb_pvrtc_4bppv1", "", 16, 0, false},
      {"type_rgba_pvrtc_4bppv1", "", 17, 0, false},
      {"type_rgb_pvrtc_2bppv1", "", 18, 0, false},
      {"type_rgba_pvrtc_2bppv1", "", 19, 0, false},
      {"type_rgb_etc1", "", 20, 0, false},
      {"type_rgb_etc2", "", 21, 0, false},
      {"type_rgba_etc2", "", 22, 0, false},
      {"type_depthmap", "", 23, 0, false},
      {"type_buffer", "", 26, 0, false},
      // current names this reader does not know
      {"type_r_32f", "", 2, 0, true},
      {"type_rg_32f", "", 2, 0, true},
      {"type_r_16f", "", 2, 0, true},
      {"type_rg_16f", "", 2, 0, true},
      {"type_depthmap_stencil", "", 2, 0, true},
      {"type_r_8ui", "", 2, 0, true},
      // legacy names
      {"type_alpha", "", 0, 0, false},
      {"type_1d_red", "", 0, 0, false},
      {"type_1d_comp_s3tc_dxt1_rgb", "", 10, 0, false},
      {"type_1d_comp_s3tc_dxt3_rgba", "", 11, 0, false},
      {"type_1d_comp_s3tc_dxt5_rgba", "", 12, 0, false},
      {"type_1d_comp_s3tc_dxt1_rgba", "", 13, 0, false},
      {"type_1d_depthmap", "", 23, 0, false},
      {"type_1d_comp_rg_rgtc2", "", 15, 0, false},
      {"type_1d_comp_red_rgtc1", "", 14, 0, false},
      {"type_1d_comp_rgb_pvrtc_4bppv1", "", 16, 0, false},
      {"type_1d_comp_rgba_pvrtc_4bppv1", "", 17, 0, false},
      {"type_1d_comp_rgb_pvrtc_2bppv1", "", 18, 0, false},
      {"type_1d_comp_rgba_pvrtc_2bppv1", "", 19, 0, false},
      {"type_1d_comp_etc1_rgb", "", 20, 0, false},
      {"type_1d_comp_etc2_rgb", "", 21, 0, false},
      {"type_1d_comp_etc2_rgba", "", 22, 0, false},
      {"type_1d_buffer", "", 26, 0, false},
      {"type_1d_rgb_32f", "", 5, 0, false},
      {"type_1d_rgba_16f", "", 9, 0, false},
      {"type_1d_rgba_32f", "", 6, 0, false},
      // letter case and near misses
      {"TYPE_RGBA", "TARGET_CUBEMAP", 2, 0, true},
      {"Type_1d_red", "", 2, 0, true},
      {"type_1d_red ", "target_cubemap ", 2, 0, true},
      {"", "target_nothing", 2, 0, true},
  };
  for (const type_case& c : cases) {
    SCOPED_TRACE(c.type);
    tmlog::SetFileName(tmstring());
    tmtexturevalue value;
    value.type = tmstring(c.type);
    value.target = tmstring(c.target);
    value.texture_name = tmstring("wall");
    value.type_code = 7;  // codes from a file are never trusted
    value.target_code = 4;
    // The history is taken before the call so that only the lines this call adds are searched.
    const std::string before = orvex_test::HistoryNarrow();
    tmtexturevalue::ParseTypeNames(value);
    EXPECT_EQ(value.type_code, c.type_code);
    EXPECT_EQ(value.target_code, c.target_code);
    EXPECT_EQ(Narrow(value.type), c.type);  // the texts stay as read
    EXPECT_EQ(Narrow(value.target), c.target);
    const std::string added = orvex_test::HistoryNarrow().substr(before.size());
    // An unknown type logs this line with the texture's name; the two blanks after ERROR: are part
    // of the expected text.
    const std::string line = std::string("ERROR:  (unknown typename '") + c.type + "' for texture 'wall')\n";
    EXPECT_EQ(added.find(line) != std::string::npos, c.unknown) << added;
    // A recognised type adds nothing to the log, and an empty target stays silent as well.
    if (!c.unknown) {
      EXPECT_TRUE(added.empty()) << added;
    }
  }
}

TEST(ParseTypeNames, RgbIsWidenedToFourBytesAPixel) {
  MarkLog();
  tmtexturevalue value;
  value.type = tmstring("type_rgb");
  value.texture_name = tmstring("brick");
  value.width = 2;
  value.height = 2;
  // A 2 by 2 type_rgb image takes 3 bytes a pixel, so 12 bytes.
  for (uint8_t b = 1; b <= 12; ++b) value.data.PushBack(b);
  // A 255 is appended after each triple, giving 16 bytes; the code becomes 2 while the type text
  // stays type_rgb.
  tmtexturevalue::ParseTypeNames(value);
  EXPECT_EQ(value.type_code, 2);
  EXPECT_EQ(Narrow(value.type), "type_rgb");
  EXPECT_EQ(orvex_test::VectorOf(value.data),
            (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
  EXPECT_EQ(value.width, 2);
  EXPECT_TRUE(LogLines().empty());
}

TEST(ParseTypeNames, RgbWithAnIncompletePixelDropsItWithAWarning) {
  // Worked cases: 1 byte holds no whole pixel, so 0 are kept; 5 bytes hold one pixel plus 2
  // leftover, so 3 bytes widen to 4; 8 bytes hold two pixels plus 2 leftover, so 6 widen to 8. The
  // warning names length % 3, the number of bytes dropped.
  for (const auto& [length, kept] : std::vector<std::pair<int, int>>{{1, 0}, {5, 4}, {8, 8}}) {
    // Each length sets a new mark so that HasLine sees only its own warning.
    MarkLog();
    tmtexturevalue value;
    value.type = tmstring("type_rgb");
    value.texture_name = tmstring("brick");
    for (int b = 0; b < length; ++b) value.data.PushBack(static_cast<uint8_t>(b + 1));
    tmtexturevalue::ParseTypeNames(value);
    EXPECT_EQ(value.data.Count(), uint64_t(kept)) << length;
    EXPECT_TRUE(HasLine("tmxgl|(warning: texture 'brick': type_rgb data ends in " + std::to_string(length % 3) +
                        " bytes that are no whole pixel; dropped)"))
        << LogDump();
  }
}

// ---------------------------------------------------------------------------
// Descriptor files in a scratch current folder

class descriptor_test : public orvex_ac3d_import_test::scratch_cwd_test {
 protected:
  // The importer runs in the AC3D plug-in, whose start-up sets this profile.
  void SetUp() override {
    // The base SetUp moves into the scratch folder and marks the log before the profile is set.
    scratch_cwd_test::SetUp();
    tmprofile::Set(tmhost_profile::ac3d);
  }
  // Writes a descriptor at path with 12 data bytes whatever width and height say, in text form
  // when text is set and in binary form otherwise, after creating any parent folders.
  void WriteDescriptor(const std::string& path, int32_t width, int32_t height, const char* type = "type_rgba",
                       bool text = false) {
    tmtexturevalue value;
    value.width = width;
    value.height = height;
    value.type = tmstring(type);
    for (int i = 0; i < 4 * 3; ++i) value.data.PushBack(static_cast<uint8_t>(i));
    // A bare file name has an empty parent path, so the current folder "." is passed instead.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(path).parent_path());
    tm2file file;
    const bool saved = text ? tm2file::SaveText(tmstring(path.c_str()), tm2typeinfo<tmtexturevalue>::Instance(), &value)
                            : file.SaveBinary(tmstring(path.c_str()), tm2typeinfo<tmtexturevalue>::Instance(),
                                              &value, false, tmstring());
    // An ASSERT inside a helper only returns from the helper; the calling test carries on after a
    // failed save.
    ASSERT_TRUE(saved) << path;
  }
};

TEST_F(descriptor_test, NamingRule) {
  WriteDescriptor("wall.ttx", 4, 4);
  WriteDescriptor("wall_color.ttx", 4, 4);
  WriteDescriptor("wall.jpeg.ttx", 4, 4);
  // An empty file with a descriptor's name, showing that a size of zero counts as absent.
  std::ofstream("empty.ttx").close();
  // A folder with a descriptor's name, which must not be taken for a descriptor.
  std::filesystem::create_directory("folder.ttx");
  // The cases show the naming rule. When the fourth unit from the end is a dot, as in wall.bmp,
  // that extension is swapped for .ttx; otherwise .ttx is appended, as for wall_color and
  // wall.jpeg. A name of four units or fewer is refused with the output left as it was. Any other
  // miss writes the name itself back.
  const struct {
    const char* name;
    bool found;
    const char* descriptor;  // after the call; starts as "before"
  } cases[] = {
      {"wall.bmp", true, "wall.ttx"},
      {"wall_color", true, "wall_color.ttx"},
      {"wall.jpeg", true, "wall.jpeg.ttx"},
      {"wall.ttx", true, "wall.ttx"},
      {"other.bmp", false, "other.bmp"},
      {"empty.bmp", false, "empty.bmp"},    // size 0 counts as missing
      {"folder.bmp", false, "folder.bmp"},  // a folder is no descriptor
      {"a.bm", false, "before"},            // 4 units: the output is not touched
      {"", false, "before"},
  };
  for (const auto& c : cases) {
    // Reset for each case, so an unchanged "before" proves the call did not write the output.
    tmstring descriptor("before");
    EXPECT_EQ(tmtexturevalue::FindDescriptorFile(tmstring(c.name), descriptor), c.found) << c.name;
    EXPECT_EQ(Narrow(descriptor), c.descriptor) << c.name;
  }
}

TEST_F(descriptor_test, SharedTextureIsMadeOnceAndFoundAgain) {
  WriteDescriptor("wall_color.ttx", 8, 4, "type_rgb");
  // The arguments after the name are clamp_s, clamp_t and uvscaling; this first call loads
  // wall_color.ttx and registers the result.
  tmtexture_ref first = tmtexturevalue::GetShared(tmstring("wall_color"), 0, 1, 2.5f);
  ASSERT_FALSE(first.IsEmpty()) << LogDump();
  EXPECT_EQ(Narrow(first->source_name), "wall_color.ttx");
  EXPECT_EQ(Narrow(first->texture_name), "wall_color");
  EXPECT_EQ(first->spare_float, 16.0f);
  EXPECT_EQ(first->clamp_s, 0);
  EXPECT_EQ(first->clamp_t, 1);
  EXPECT_EQ(first->uvscaling, 2.5f);
  EXPECT_EQ(first->width, 8);
  EXPECT_EQ(first->height, 4);
  EXPECT_EQ(first->type_code, 2);
  EXPECT_EQ(first->data.Count(), 16u);  // widened from 12

  // A second lookup shares the value, whatever the clamps and scaling asked.
  tmtexture_ref second = tmtexturevalue::GetShared(tmstring("wall_color.bmp"), 1, 0, 1.0f);
  // wall_color.bmp resolves to the same descriptor, so UseCount counts both holders and the
  // registry keeps a single entry.
  EXPECT_TRUE(second.SameAs(first));
  EXPECT_EQ(first.UseCount(), 2);
  EXPECT_EQ(tmtexture_registry::GetCount(), 1u);

  // Letter case of the registry key is ignored; a longer name is another key.
  WriteDescriptor("WALL_COLOR.ttx", 2, 2);
  // WALL_COLOR.ttx was just written as a separate descriptor, yet the registry key ignores case
  // and returns the texture already held.
  tmtexture_ref upper = tmtexturevalue::GetShared(tmstring("WALL_COLOR.TTX"), 1, 1, 1.0f);
  EXPECT_TRUE(upper.SameAs(first));
  WriteDescriptor("wall_color.ttx2.ttx", 2, 2);
  // wall_color.ttx2 has no dot fourth from the end, so .ttx is appended and the 2 by 2
  // wall_color.ttx2.ttx is loaded under another key.
  tmtexture_ref longer = tmtexturevalue::GetShared(tmstring("wall_color.ttx2"), 1, 1, 1.0f);
  ASSERT_FALSE(longer.IsEmpty());
  EXPECT_FALSE(longer.SameAs(first));
  EXPECT_EQ(longer->width, 2);

  // Once every holder is gone the texture is loaded anew.
  tmtexturevalue::ReleaseShared(first);
  tmtexturevalue::ReleaseShared(second);
  tmtexturevalue::ReleaseShared(upper);
  // The three releases drop every holder of wall_color; the one entry left is the texture that
  // longer still holds.
  EXPECT_EQ(tmtexture_registry::GetCount(), 1u);
  // This is a fresh load: clamp_s is now 1, as this call asks, not the 0 from the first load.
  tmtexture_ref again = tmtexturevalue::GetShared(tmstring("wall_color"), 1, 1, 1.0f);
  ASSERT_FALSE(again.IsEmpty());
  EXPECT_EQ(again->clamp_s, 1);
  EXPECT_TRUE(LogLines().empty()) << LogDump();
}

TEST_F(descriptor_test, SeparatorsAreNormalised) {
  // Written in text form beneath nested folders, so this covers both a text descriptor and a path
  // with separators.
  WriteDescriptor("a/b/c.ttx", 2, 2, "type_rgba", true);
  tmtexture_ref plain = tmtexturevalue::GetShared(tmstring("a/b/c.bmp"), 1, 1, 1.0f);
  ASSERT_FALSE(plain.IsEmpty()) << LogDump();
  EXPECT_EQ(Narrow(plain->source_name), "a/b/c.ttx");
  // Doubled slashes and backslashes are reduced to single slashes before the lookup, so this name
  // and the next reach the registered a/b/c texture.
  tmtexture_ref mixed = tmtexturevalue::GetShared(tmstring("a//b\\c.bmp"), 1, 1, 1.0f);
  EXPECT_TRUE(mixed.SameAs(plain));
  tmtexture_ref runs = tmtexturevalue::GetShared(tmstring("a\\/\\b///c.bmp"), 1, 1, 1.0f);
  EXPECT_TRUE(runs.SameAs(plain));

  // A network start keeps two backslashes; the rest is normalised.
  for (const char* path : {"//nohost//share\\x.bmp", "\\\\nohost\\share/x.bmp"}) {
    // Each path sets its own mark because both report the same line.
    MarkLog();
    EXPECT_TRUE(tmtexturevalue::GetShared(tmstring(path), 1, 1, 1.0f).IsEmpty());
    // Both spellings are logged in one form: two leading backslashes, then single slashes. No such
    // share exists, so the load fails.
    EXPECT_TRUE(HasLine("tmfile_properties|ERROR:  failed to load texture '\\\\nohost/share/x.bmp'")) << LogDump();
  }
}

TEST_F(descriptor_test, FailuresAreLogged) {
  // No descriptor: one line, with the normalised name.
  EXPECT_TRUE(tmtexturevalue::GetShared(tmstring("sub\\\\missing.bmp"), 1, 1, 1.0f).IsEmpty());
  // The whole log since SetUp's mark is compared, so the miss adds exactly one line, with the
  // doubled backslash reduced to one slash.
  EXPECT_EQ(LogLines(), std::vector<std::string>{"tmfile_properties|ERROR:  failed to load texture 'sub/missing.bmp'"});

  // Four units or fewer never find a descriptor and say nothing.
  MarkLog();
  // a.bm has only four units, so no descriptor name is formed and no failure line is written.
  EXPECT_TRUE(tmtexturevalue::GetShared(tmstring("a.bm"), 1, 1, 1.0f).IsEmpty());
  EXPECT_TRUE(LogLines().empty());

  // Width or height 0, and a file that is no property file: the descriptor
  // load's line, then the lookup's, and nothing enters the registry.
  WriteDescriptor("zero.ttx", 0, 4);
  WriteDescriptor("flat.ttx", 4, -1);
  // Plain text that is no property file, so the descriptor load itself fails.
  std::ofstream("junk.ttx") << "this is no property file";
  for (const std::string name : {"zero", "flat", "junk"}) {
    // Counted before the call, so the two lines this lookup adds are the last two.
    const size_t lines_before = LogLines().size();
    // name.png maps to name.ttx by swapping its extension.
    EXPECT_TRUE(tmtexturevalue::GetShared(tmstring((name + ".png").c_str()), 1, 1, 1.0f).IsEmpty());
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), lines_before + 2) << LogDump();
    EXPECT_EQ(lines[lines.size() - 2], "tmfile_properties|ERROR:  (failed to load texture '" + name + ".ttx')");
    EXPECT_EQ(lines.back(), "tmxgl|ERROR:  failed to load texture '" + name + ".ttx' (-1)");
  }
  // None of the failed loads leaves an entry behind.
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

// ---------------------------------------------------------------------------
// Geometry files

void DeleteMaterials(tmxglscene_impexp& scene) {
  // The scene's material list holds raw pointers, so each material is deleted before Clear empties
  // the scene; in the geometry test this is what lets the registry count fall to 0.
  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  scene.Clear();
}

// One material texture entry with its channel, texture name, repeat flags and uv scaling.
tm_tmtexture_index_pair_impexp Entry(const char* channel, const char* name, bool repeat_s, bool repeat_t,
                                     float uvscaling) {
  tm_tmtexture_index_pair_impexp entry;
  entry.channel = tmstring(channel);
  entry.name = tmstring(name);
  entry.repeat_s = repeat_s;
  entry.repeat_t = repeat_t;
  entry.uvscaling = uvscaling;
  return entry;
}

// One triangle patch for a material id: three vertices of three values, with only slot 0 sized,
// the other seven slots given offset -1, and indices 0, 1, 2.
tmxglpatch_impexp Patch(int32_t material_id) {
  tmxglpatch_impexp patch;
  patch.num_vertices = 3;
  patch.num_faces = 1;
  patch.vertex_format_size = 3;
  patch.vertex_attrib_size[0] = 3;
  for (int s = 1; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
  for (int i = 0; i < 9; ++i) patch.vertex_list.PushBack(i);
  for (uint32_t i = 0; i < 3; ++i) patch.index_list.PushBack(i);
  patch.material_id = material_id;
  return patch;
}

// Two materials: "brick" with a bound wall_color (twice), a missing texture
// and a short name; "plain" without textures. Patches name materials 0, 1, 2
// (one past the list) and -1.
void SaveExample(const std::string& path) {
  tmxglscene_impexp scene;
  auto* brick = new tmxglmaterial_impexp(tmstring("brick"));
  brick->texture_list.PushBackMove(Entry("diffuse", "wall_color", true, false, 2.0f));
  brick->texture_list.PushBackMove(Entry("normal", "wall_missing", true, true, 1.0f));
  // w.c has only four units, so no descriptor is ever formed for it.
  brick->texture_list.PushBackMove(Entry("specular", "w.c", true, true, 1.0f));
  // A second wall_color entry with other repeat flags and scaling, to check that it shares the
  // first entry's texture.
  brick->texture_list.PushBackMove(Entry("light", "wall_color", false, true, 0.5f));
  scene.material_list.PushBack(brick);
  scene.material_list.PushBack(new tmxglmaterial_impexp(tmstring("plain")));
  tmxglgeometry_impexp geometry;
  geometry.name = tmstring("hull");
  // Ids 2 and -1 fall outside the two-material list.
  for (int32_t id : {0, 1, 2, -1}) geometry.AppendPatch(Patch(id));
  scene.AppendGeometry(std::move(geometry));
  // Save writes material ids from the pointers; the ids above are wanted as
  // they are, so the text form is written directly.
  ASSERT_TRUE(tm2file::SaveText(tmstring(path.c_str()), tm2typeinfo<tmxglscene_impexp>::Instance(), &scene));
  DeleteMaterials(scene);
}

TEST_F(descriptor_test, GeometryLoadBindsTexturesAndMaterials) {
  WriteDescriptor("wall_color.ttx", 4, 4);
  SaveExample("model.qgd");
  // Load reads the text file, gets each entry's texture through the shared registry, and turns
  // patch ids into material pointers.
  tmxglscene_impexp scene = tmxglscene_impexp::Load(tmstring("model.qgd"));
  ASSERT_EQ(scene.material_list.Count(), 2u) << LogDump();
  ASSERT_EQ(scene.geometry_list.Count(), 1u);
  const tmxglmaterial_impexp& brick = *scene.material_list[0];
  ASSERT_EQ(brick.texture_list.Count(), 4u);
  const tm_tmtexture_index_pair_impexp& diffuse = brick.texture_list[0];
  ASSERT_FALSE(diffuse.texture.IsEmpty());
  EXPECT_EQ(Narrow(diffuse.texture->source_name), "wall_color.ttx");
  // The clamps are the negated repeat flags; the entry itself is unchanged.
  EXPECT_EQ(diffuse.texture->clamp_s, 0);
  EXPECT_EQ(diffuse.texture->clamp_t, 1);
  // The texture takes the first entry's uvscaling of 2.0.
  EXPECT_EQ(diffuse.texture->uvscaling, 2.0f);
  EXPECT_EQ(Narrow(diffuse.name), "wall_color");
  EXPECT_TRUE(diffuse.repeat_s);
  EXPECT_FALSE(diffuse.repeat_t);
  EXPECT_EQ(diffuse.uvscaling, 2.0f);
  // wall_missing has no descriptor and w.c is too short, so both entries stay unbound.
  EXPECT_TRUE(brick.texture_list[1].texture.IsEmpty());
  EXPECT_TRUE(brick.texture_list[2].texture.IsEmpty());
  // The same name shares the texture made for the first entry.
  EXPECT_TRUE(brick.texture_list[3].texture.SameAs(diffuse.texture));
  // The entry keeps its own 0.5 even though the shared texture carries 2.0 from the first entry.
  EXPECT_EQ(brick.texture_list[3].uvscaling, 0.5f);

  const tmslist<tmxglpatch_impexp>& patches = scene.geometry_list[0].patch_list;
  ASSERT_EQ(patches.Count(), 4u);
  EXPECT_EQ(patches[0].material, scene.material_list[0]);
  EXPECT_EQ(patches[1].material, scene.material_list[1]);
  // Id 2 is one past the list and -1 is negative, so neither gets a material.
  EXPECT_EQ(patches[2].material, nullptr);
  EXPECT_EQ(patches[3].material, nullptr);
  // A missing descriptor is silent at the scene level (the short name too).
  EXPECT_TRUE(LogLines().empty()) << LogDump();

  // A later load while the first scene holds the texture shares it as well.
  tmxglscene_impexp again = tmxglscene_impexp::Load(tmstring("model.qgd"));
  ASSERT_EQ(again.material_list.Count(), 2u);
  EXPECT_TRUE(again.material_list[0]->texture_list[0].texture.SameAs(diffuse.texture));
  EXPECT_EQ(tmtexture_registry::GetCount(), 1u);
  DeleteMaterials(again);
  DeleteMaterials(scene);
  // Deleting both scenes' materials releases every reference, so the registry empties.
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

TEST_F(descriptor_test, GeometryThatDoesNotLoadGivesAnEmptyScene) {
  // A file that does not exist yields empty lists and two lines, one from the file loader and one
  // from the geometry loader.
  tmxglscene_impexp missing = tmxglscene_impexp::Load(tmstring("absent.qgd"));
  EXPECT_TRUE(missing.material_list.IsEmpty());
  EXPECT_TRUE(missing.geometry_list.IsEmpty());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "tmfile_properties|ERROR:  (tm2file::LoadFile failed. error loading file 'absent.qgd')",
                            "tmfile_properties|ERROR:  (error loading geometry 'absent.qgd')"}));

  // Wrong type in each form (a texture descriptor given as a geometry file),
  // and random bytes.
  WriteDescriptor("wall.ttx", 4, 4);
  WriteDescriptor("wall_text.ttx", 4, 4, "type_rgba", true);
  {
    tmtexturevalue value;
    value.width = value.height = 4;
    tm2file file;
    // A third form of the same descriptor: binary, with SaveBinary's flag set to true.
    ASSERT_TRUE(file.SaveBinary(tmstring("wall_packed.ttx"), tm2typeinfo<tmtexturevalue>::Instance(), &value, true,
                                tmstring()));
  }
  // Two leading control bytes followed by text, which no loader form accepts.
  std::ofstream("noise.qgd", std::ios::binary) << std::string("\x01\x02garbage that is no property file at all");
  for (const char* path : {"wall.ttx", "wall_text.ttx", "wall_packed.ttx", "noise.qgd"}) {
    // Each path sets its own mark; only the geometry loader's closing line is checked.
    MarkLog();
    tmxglscene_impexp scene = tmxglscene_impexp::Load(tmstring(path));
    EXPECT_TRUE(scene.material_list.IsEmpty()) << path;
    EXPECT_TRUE(scene.geometry_list.IsEmpty()) << path;
    EXPECT_TRUE(HasLine(std::string("tmfile_properties|ERROR:  (error loading geometry '") + path + "')"))
        << LogDump();
  }

  // The geometry writer's own (compressed) form loads.
  tmxglscene_impexp written;
  written.material_list.PushBack(new tmxglmaterial_impexp(tmstring("m")));
  tmxglgeometry_impexp geometry;
  geometry.AppendPatch(Patch(0));
  geometry.patch_list[0].material = written.material_list[0];
  written.AppendGeometry(std::move(geometry));
  ASSERT_TRUE(written.Save(tmstring("packed.qgd"), tmstring()));
  // The materials are freed right after saving, so the loaded scene below holds new ones.
  DeleteMaterials(written);
  tmxglscene_impexp loaded = tmxglscene_impexp::Load(tmstring("packed.qgd"));
  ASSERT_EQ(loaded.material_list.Count(), 1u) << LogDump();
  ASSERT_EQ(loaded.geometry_list.Count(), 1u);
  // The loaded patch's material id has been turned back into a pointer to the loaded material.
  EXPECT_EQ(loaded.geometry_list[0].patch_list[0].material, loaded.material_list[0]);
  DeleteMaterials(loaded);
}

}  // namespace
