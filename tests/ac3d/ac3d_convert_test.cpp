// The plug-in's units linked into this program together with the stand-in
// host: material tags, object conversion into the exchange scene, host texts
// and the plug-in's allocation operators (which serve this whole program).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "ac3d/orvex_ac3d_to_qgd.h"
#include "hosts/ac3d/ac3d_standin.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_gtest_support.h"

// An impossible allocation must come back as null or bad_alloc, not end the
// sanitizer run.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  // AddressSanitizer calls this hook at start-up for default options; options in the ASAN_OPTIONS
  // environment variable are read afterwards and override it.
  return "allocator_may_return_null=1";
}

namespace {

using orvex_test::Narrow;

// Lets the tests pass plain string literals to SplitLines, the same splitter the tag parser is fed
// from.
tmslist<tmstring> Lines(const char* text) { return orvex_ac3d_to_qgd::SplitLines(tmstring(text)); }

// Each row gives a data text, a key, a subkey and the expected value. The rows pin these rules:
// keys match with their letter case ("Shader" and "Hint" find nothing); an empty value does not
// stop a later line from supplying one ("metal"); the angle brackets are optional ("bare"); an
// unclosed tag yields "" but a closed one on a later line is still found; two tags on one line are
// both readable; an absent subkey or empty text yields "".
TEST(ac3d_material_tags, TableOfDataTexts) {
  struct tag_case {
    const char* data;
    const char* key;
    const char* subkey;
    const char* value;
  };
  const tag_case cases[] = {
      {"<[shader][hint][glass]>\n<[map][normal][wall_n]>", "shader", "hint", "glass"},
      {"<[shader][hint][glass]>\n<[map][normal][wall_n]>", "map", "normal", "wall_n"},
      {"<[shader][hint][glass]>\n<[map][normal][wall_n]>", "map", "specular", ""},
      {"<[shader][hint][]>\r\n<[shader][hint][metal]>", "shader", "hint", "metal"},
      {"<[shader][hint][]>", "shader", "hint", ""},
      {"<[Shader][hint][glass]>", "shader", "hint", ""},
      {"<[shader][Hint][glass]>", "shader", "hint", ""},
      {"[shader][hint][bare]", "shader", "hint", "bare"},
      {"<[shader][hint][open", "shader", "hint", ""},
      {"<[shader][hint][open\n<[shader][hint][closed]>", "shader", "hint", "closed"},
      {"<[uvscaling][normal][2.5]><[map][normal][n]>", "map", "normal", "n"},
      {"<[uvscaling][normal][2.5]><[map][normal][n]>", "uvscaling", "normal", "2.5"},
      {"", "shader", "hint", ""},
  };
  for (const tag_case& c : cases) {
    // Names the failing row, since all the rows share one EXPECT.
    SCOPED_TRACE(std::string(c.data) + " / " + c.key + " / " + c.subkey);
    EXPECT_EQ(Narrow(orvex_ac3d_to_qgd::ParseMaterialTag(Lines(c.data), tmstring(c.key), tmstring(c.subkey))),
              c.value);
  }
}

// Every run of '\r' and '\n' counts as one break and no empty lines are kept. The leading "\r\n"
// gives nothing, "\r\n\r\n" separates a from b, and a lone '\r' separates b from c.
TEST(ac3d_material_tags, LinesEndAtEveryRunOfCarriageReturnsAndLineFeeds) {
  const tmslist<tmstring> lines = Lines("\r\na\r\n\r\nb\rc\n");
  ASSERT_EQ(lines.Count(), 3u);
  EXPECT_EQ(Narrow(lines[0]), "a");
  EXPECT_EQ(Narrow(lines[1]), "b");
  EXPECT_EQ(Narrow(lines[2]), "c");
  EXPECT_EQ(Lines("").Count(), 0u);
}

// The buffer is pre-filled with 'x', so a missing terminator would push strlen past 255. The
// 300-character name is cut to 255 characters plus the terminator.
TEST(ac3d_host_texts, NamesAreCutAndWideUnitsReplaced) {
  char buffer[256];
  std::memset(buffer, 'x', sizeof(buffer));
  tmstring long_name;
  for (int i = 0; i < 300; ++i) long_name.AppendChar('a');
  orvex_ac3d_to_qgd::ToHostName(long_name, buffer);
  EXPECT_EQ(std::strlen(buffer), 255u);

  // 'é' and '中' are one UTF-16 unit each, so each becomes a single '?'.
  tmstring wide(u"a\u00e9b\u4e2dc");
  EXPECT_STREQ(orvex_ac3d_to_qgd::ToHostName(wide, buffer), "a?b?c");
  char small[4];
  // A size of 4 leaves room for three characters and the terminator.
  EXPECT_STREQ(orvex_ac3d_to_qgd::ToHostText(tmstring("abcdef"), small, sizeof(small)), "abc");
  EXPECT_EQ(Narrow(orvex_ac3d_to_qgd::FromHostText(nullptr)), "");
}

// The plug-in's operator new serves this whole program, so plain new expressions here go through
// it. Each freed block is filled with 0xAB, so a reused block that was not zeroed again would fail
// in the next round.
TEST(ac3d_allocation, BlocksAreZeroFilledAndExhaustionIsReported) {
  for (int round = 0; round < 8; ++round) {
    unsigned char* block = new unsigned char[4096];
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    std::memset(block, 0xAB, 4096);
    delete[] block;
  }
  int* first = new int;
  EXPECT_EQ(*first, 0);
  // Zero-byte requests must still give distinct non-null pointers. One is freed with the sized
  // delete so that form is exercised too.
  void* zero_a = ::operator new(0);
  void* zero_b = ::operator new(0);
  EXPECT_NE(zero_a, nullptr);
  EXPECT_NE(zero_a, zero_b);
  ::operator delete(zero_a);
  ::operator delete(zero_b, std::size_t{0});
  delete first;
  ::operator delete(nullptr);

  // Beyond what any heap gives in either width (a 32-bit process may well
  // have SIZE_MAX / 2 bytes to give).
  const size_t impossible = SIZE_MAX - 4095;
  // SIZE_MAX - 4095 is beyond any heap. The nothrow forms must return null and the plain form must
  // throw. This only works because the sanitizer option above lets the allocator fail instead of
  // aborting.
  EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](impossible, std::nothrow), nullptr);
  EXPECT_THROW(static_cast<void>(::operator new(impossible)), std::bad_alloc);

  // alignas(64) makes new pick the aligned operator new overload. The test checks both the
  // alignment and that the zero fill reaches the last byte.
  struct alignas(64) wide_block {
    unsigned char bytes[64];
  };
  wide_block* aligned = new wide_block;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  EXPECT_EQ(aligned->bytes[63], 0);
  delete aligned;
}

// Conversion of objects of a small model read into the stand-in host.
class ac3d_convert_test : public orvex_test::temp_folder_test {
 protected:
  ac3d_convert_test() : temp_folder_test("orvex-ac3d-convert-") {}

  void SetUp() override {
    temp_folder_test::SetUp();
    orvex_test::KeepLogInMemory();
    ac3d_standin::Reset();
  }

  // The material list holds raw pointers, so they are deleted here before Clear empties the list.
  // The message streamed after EXPECT_TRUE is only evaluated on failure, so front() is never
  // called on an empty list.
  void TearDown() override {
    for (tmxglmaterial_impexp* material : scene.material_list) delete material;
    scene.Clear();
    EXPECT_TRUE(ac3d_standin::standin().violations.empty()) << ac3d_standin::standin().violations.front();
    temp_folder_test::TearDown();
  }

  // A model of one object per name, each a quad (two triangles) over the
  // vertices (1,2,3) (2,2,3) (2,3,3) (1,3,3) with material `mat`.
  void Load(const std::vector<std::string>& names, const std::string& texture = "", int materials = 1) {
    // Each surface uses palette entry 0 ("mat 0") until a test reassigns it. Each refs line is a
    // vertex index followed by u and v.
    std::string text = "AC3Db\n";
    for (int i = 0; i < materials; ++i) text += "MATERIAL \"m" + std::to_string(i) + "\" rgb 1 1 1\n";
    text += "OBJECT world\nkids " + std::to_string(names.size()) + "\n";
    for (const std::string& name : names) {
      text += "OBJECT poly\nname \"" + name + "\"\n";
      if (!texture.empty()) text += "texture \"" + texture + "\"\n";
      text += "numvert 4\n1 2 3\n2 2 3\n2 3 3\n1 3 3\nnumsurf 1\nSURF 0x0\nmat 0\nrefs 4\n";
      text += "0 0.25 0.75\n1 1 0\n2 1 1\n3 0 1\nkids 0\n";
    }
    ac3d_standin::ac_read_result read = ac3d_standin::ReadAc(text);
    // An ASSERT inside this void helper returns only from Load. The test body continues unless it
    // checks for fatal failures.
    ASSERT_TRUE(read.document) << read.error;
    ac3d_standin::standin().SetDocument(std::move(read.document));
  }

  // at() throws for an index beyond the palette that Load created.
  void SetData(int index, const char* data) { ac3d_standin::standin().document->palette.at(index)->data = data; }

  // Conversion appends to the shared scene, so geometry indices keep growing across calls within
  // one test. The name is lower-cased before conversion, and the triangle list is freed through
  // its address afterwards.
  void Convert(size_t object_index) {
    ac_object* object = ac3d_standin::standin().document->world->children.at(object_index);
    tmstring name(ac_object_get_name(object));
    name.ToLower();
    ac_list* surfaces = ac_object_get_triangle_surfaces(object);
    orvex_ac3d_to_qgd::ConvertObject(object, name, surfaces, scene);
    ac_surfacelist_free(&surfaces);
  }

  // Passing "" creates an empty file, which the companion search must ignore.
  void Touch(const std::string& name, const char* content = "x") {
    std::ofstream(In(name), std::ios::binary) << content;
  }

  // "channel=name@uvscaling" for every entry of the material.
  static std::string Entries(const tmxglmaterial_impexp& material) {
    std::string out;
    for (const tm_tmtexture_index_pair_impexp& e : material.texture_list) {
      char scale[32];
      std::snprintf(scale, sizeof(scale), "%g", e.uvscaling);
      if (!out.empty()) out += " ";
      out += Narrow(e.channel) + "=" + Narrow(e.name) + "@" + scale;
      EXPECT_TRUE(e.repeat_s && e.repeat_t);
    }
    return out;
  }

  const tmxglpatch_impexp& Patch(size_t geometry) { return scene.geometry_list[geometry].patch_list[0]; }

  tmxglscene_impexp scene;
};

// Host (x, y, z) becomes exchange (z, x, y), so vertex (1,2,3) gives (3,1,2) and normal +z gives
// (1,0,0). v becomes 1 - v, so 0.75 gives 0.25. Eight doubles per corner is 3 position + 3 normal
// + 2 uv. The texture name drops its folder and extension.
TEST_F(ac3d_convert_test, TexturedQuadGetsHintMapTagAndCornersInExchangeAxes) {
  Load({"Wall"}, In("tex/wall.png"));
  SetData(0, "<[shader][hint][glass]>\n<[map][normal][wall_n]>");
  Convert(0);
  ASSERT_EQ(scene.geometry_list.Count(), 1u);
  ASSERT_EQ(scene.material_list.Count(), 1u);
  const tmxglmaterial_impexp& material = *scene.material_list[0];
  EXPECT_EQ(Narrow(material.name), "<[shader][hint][glass]>\n<[map][normal][wall_n]>");
  EXPECT_EQ(Narrow(material.shader_hint), "glass");
  EXPECT_EQ(Entries(material), "diffuse=wall@1 normal=wall_n@1");

  const tmxglgeometry_impexp& geometry = scene.geometry_list[0];
  EXPECT_EQ(geometry.id, 0);
  EXPECT_EQ(Narrow(geometry.name), "wall");
  const tmxglpatch_impexp& patch = Patch(0);
  EXPECT_EQ(patch.vertex_format_size, 8);
  EXPECT_EQ(patch.num_faces, 2u);
  EXPECT_EQ(patch.material, &material);
  // First corner: host vertex (1, 2, 3), uv (0.25, 0.75), normal +z.
  const double first[8] = {3, 1, 2, 1, 0, 0, 0.25, 0.25};
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(patch.vertex_list[i], first[i]) << i;
  // verts=6 because each of the two triangles writes its own three corners.
  EXPECT_NE(orvex_test::HistoryNarrow().find(" object 0:  name='wall'  snh='glass'  tex='wall'  texindex=0  verts=6  faces=2\n"),
            std::string::npos)
      << orvex_test::HistoryNarrow();
}

// A uvscaling tag counts only when a map tag names the same channel. A non-number scale reads as
// 0. Entries come out as ambient before light whatever their order in the data, and a map with an
// empty name is dropped.
TEST_F(ac3d_convert_test, UvScalingIsReadOnlyWithItsMapTag) {
  struct scaling_case {
    const char* data;
    const char* entries;
  };
  const scaling_case cases[] = {
      {"<[map][normal][n]>\n<[uvscaling][normal][2.5]>", "diffuse=wall@1 normal=n@2.5"},
      {"<[uvscaling][normal][2.5]>", "diffuse=wall@1"},
      {"<[map][normal][n]>\n<[uvscaling][normal][wide]>", "diffuse=wall@1 normal=n@0"},
      {"<[map][bump][b]>\n<[uvscaling][diffuse][3]>", "diffuse=wall@1 bump=b@1"},
      {"<[map][light][l]>\n<[map][ambient][a]>", "diffuse=wall@1 ambient=a@1 light=l@1"},
      {"<[map][normal][]>", "diffuse=wall@1"},
  };
  Load({"a", "b", "c", "d", "e", "f"}, In("wall.png"), 6);
  ac_object* world = ac3d_standin::standin().document->world;
  for (size_t i = 0; i < 6; ++i) {
    SetData(static_cast<int>(i), cases[i].data);
    // Object i uses palette entry i, so each object's conversion sees its own data text.
    world->children[i]->surfaces[0]->head.palette_index = static_cast<uint16_t>(i);
  }
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(cases[i].data);
    Convert(i);
    EXPECT_EQ(Entries(*Patch(i).material), cases[i].entries);
  }
}

// Companions are named from the colour texture's stem with "_color" cut. wall_bump.png is listed
// as normal=wall_normal, and the empty wall_light.png is not listed.
TEST_F(ac3d_convert_test, CompanionFilesBesideTheColourTexture) {
  Touch("wall_color.bmp");
  Touch("wall_bump.png");
  Touch("wall_specular.tif");
  Touch("wall_light.png", "");  // empty: not a companion
  Touch("wall_Color_normal.png");
  Load({"a"}, In("wall_color.bmp"));
  Convert(0);
  EXPECT_EQ(Entries(*scene.material_list[0]), "diffuse=wall_color@1 normal=wall_normal@1 specular=wall_specular@1");

  // Found as file twice ("bump" and "normal"): still one entry.
  Touch("wall_normal.tif");
  Load({"b"}, In("wall_color.bmp"));
  Convert(0);
  EXPECT_EQ(Entries(*scene.material_list[0]), "diffuse=wall_color@1 normal=wall_normal@1 specular=wall_specular@1");
  // The second object's material looks the same as the first, so it is shared rather than added.
  EXPECT_EQ(scene.material_list.Count(), 1u);

  // The ending "_color" is matched with its letter case.
  Load({"c"}, In("wall_Color.bmp"));
  Convert(0);
  // Patch(2) is the third geometry, because the scene keeps objects a and b.
  EXPECT_EQ(Entries(*Patch(2).material), "diffuse=wall_Color@1");
}

// Without a colour texture, map tags are ignored and corners carry only position and normal (6
// doubles).
TEST_F(ac3d_convert_test, UntexturedObjectIgnoresMapTags) {
  Load({"plain"});
  SetData(0, "<[map][normal][n]>");
  Convert(0);
  EXPECT_EQ(Entries(*scene.material_list[0]), "");
  EXPECT_EQ(Patch(0).vertex_format_size, 6);
  EXPECT_NE(orvex_test::HistoryNarrow().find("name='plain' (notex)  verts=6  faces=2\n"), std::string::npos)
      << orvex_test::HistoryNarrow();
}

// Names containing "__airport__" (matched after the lower-casing in Convert) replace the tag's
// "sky" hint. "outside" gives value 1 and drops textures; "runway" gives value 0 and keeps the
// diffuse entry. Both add one double per corner, making 7 or 9. "runway_lights" is not a ground
// kind, so it keeps "sky", stays at 6 doubles, and its -1 skips the value checks.
TEST_F(ac3d_convert_test, GroundKindsSetHintTexturesAndGroundValue) {
  struct ground_case {
    const char* name;
    bool textured;
    const char* hint;
    const char* entries;
    int format;
    double value;
  };
  const ground_case cases[] = {
      {"field__AIRPORT__outside", false, "terrain_rwy_t1g0r0d0d0", "", 7, 1.0},
      {"field__airport__outside", true, "terrain_rwy_t1g0r0d0d0", "", 9, 1.0},
      {"strip__airport__runway", true, "terrain_rwy_t0g1r0d0d0", "diffuse=asphalt@1", 9, 0.0},
      {"strip__airport__runway", false, "terrain_rwy_t0g1r0d0d0", "", 7, 0.0},
      {"__airport__runway_lights", false, "sky", "", 6, -1.0},
  };
  for (const ground_case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({c.name}, c.textured ? In("asphalt.png") : "");
    SetData(0, "<[shader][hint][sky]>");
    // The scene is emptied each round so Patch(0) belongs to this case.
    for (tmxglmaterial_impexp* material : scene.material_list) delete material;
    scene.Clear();
    Convert(0);
    const tmxglpatch_impexp& patch = Patch(0);
    EXPECT_EQ(Narrow(patch.material->shader_hint), c.hint);
    EXPECT_EQ(Entries(*patch.material), c.entries);
    ASSERT_EQ(patch.vertex_format_size, c.format);
    if (c.value < 0) continue;
    EXPECT_EQ(patch.vertex_attrib_offset[3], c.format - 1);
    EXPECT_EQ(patch.vertex_attrib_size[3], 1);
    for (uint32_t v = 0; v < patch.num_vertices; ++v) {
      EXPECT_EQ(patch.vertex_list[v * c.format + c.format - 1], c.value) << v;
      EXPECT_EQ(patch.vertex_list[v * c.format], 3.0) << v;  // the position is still in front
    }
  }
}

// The two data texts differ only in a first line without tags, yet they yield one material. Ids
// follow conversion order 0, 1, 2.
TEST_F(ac3d_convert_test, EqualMaterialsAreSharedAndObjectsNumbered) {
  Load({"one", "two", "three"}, In("wall.png"), 2);
  SetData(0, "<[shader][hint][glass]>");
  SetData(1, "other name, same look\n<[shader][hint][glass]>");
  ac3d_standin::standin().document->world->children[1]->surfaces[0]->head.palette_index = 1;
  Convert(0);
  Convert(1);
  Convert(2);
  ASSERT_EQ(scene.material_list.Count(), 1u);
  ASSERT_EQ(scene.geometry_list.Count(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scene.geometry_list[i].id, i);
    EXPECT_EQ(Patch(i).material, scene.material_list[0]);
  }
  const std::string history = orvex_test::HistoryNarrow();
  EXPECT_NE(history.find(" object 0:  name='one'"), std::string::npos);
  EXPECT_NE(history.find(" object 2:  name='three'"), std::string::npos);
}

TEST_F(ac3d_convert_test, BadHostDataIsSkippedWithALine) {
  // A null palette material counts as empty data; a triangle of two
  // references and one without its vertex are left out of the patch.
  Load({"a"}, In("wall.png"));
  ac3d_standin::fault_set& faults = ac3d_standin::standin().faults;
  // A null palette material reads as empty data. A two-reference triangle drops one of the quad's
  // two faces.
  faults.null_materials = true;
  faults.short_triangles = true;
  Convert(0);
  ASSERT_EQ(scene.geometry_list.Count(), 1u);
  EXPECT_EQ(Patch(0).num_faces, 1u);
  EXPECT_EQ(Narrow(scene.material_list[0]->name), "");
  EXPECT_NE(orvex_test::HistoryNarrow().find(
                "WARNING:  1 surfaces of 'a' are not triangles of three vertices and were skipped\n"),
            std::string::npos);

  faults.short_triangles = false;
  faults.missing_vertices = true;
  Load({"b"}, In("wall.png"));
  // The saved faults are assigned again after Load, so object b runs with missing_vertices on and
  // short_triangles off.
  ac3d_standin::standin().faults = faults;
  Convert(0);
  // Nothing left: no geometry, the object line still ends.
  EXPECT_EQ(scene.geometry_list.Count(), 1u);
  // The count stays at 1 from object a. Object b's line still ends with zero vertices and faces.
  EXPECT_NE(orvex_test::HistoryNarrow().find("texindex=0  verts=0  faces=0\n"), std::string::npos);
}

}  // namespace
