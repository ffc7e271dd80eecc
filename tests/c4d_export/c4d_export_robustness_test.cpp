// Hostile and damaged host data: every save ends with the expected kept
// messages, a file of what was valid, no contract violation and no live handle
// (the fixture checks the last two). Run under the sanitizer build as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/c4d_export/c4d_export_fixture.h"

namespace c4d_export_test {
namespace {

struct robustness_case {
  const char* what;
  std::function<void(c4dstandin::host&, document&)> build;
  std::vector<std::string> errors;  // the kept messages, in order
  // Zero switches the test to checking that no file exists and skips loading it.
  uint64_t geometries;              // in the written file
  uint64_t references;
};

// Infinity and a quiet NaN are placed into positions, normals, uvs and matrices by the last two
// cases.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A quad whose every tag reads fine, named `name`.
object& Quad(document& doc, const char16_t* name) { return AddQuad(doc, name); }

// The parameterized test runs each row once, and its range is std::size of this array, so a new
// row becomes a new test with no other change.
const robustness_case kCases[] = {
    {"polygon indices outside the points",
     [](c4dstandin::host&, document& doc) {
       // These are three quads of four indices each. -1 in polygon 0 and 9 in polygon 2 lie
       // outside the four points, so both are reported and polygon 1 alone is written as the one
       // geometry.
       Quad(doc, u"P").polygons = {0, 1, 2, -1, 0, 1, 2, 3, 0, 1, 9, 9};
     },
     {"ERROR:  object='P' has erroneous polygon 0\n", "ERROR:  object='P' has erroneous polygon 2\n"}, 1, 0},
    {"only bad polygons",
     [](c4dstandin::host&, document& doc) { Quad(doc, u"P").polygons = {7, 7, 7, 7}; },
     {"ERROR:  object='P' has erroneous polygon 0\n", "WARNING:  nothing to export, 'out.qgd' not written\n"}, 0,
     0},
    {"tags shorter than the object needs",
     [](c4dstandin::host&, document& doc) {
       object& o = Quad(doc, u"T");
       // Two polygons over four points set the sizes that tags are measured against. The messages
       // show Weight checked against the 4 points and Colors and UVW against the 2 polygons, and
       // they come in the order Weight, Colors, UVW, not in the order the tags were added.
       o.polygons = {0, 1, 2, 3, 0, 1, 2, 3};
       o.AddTag(kTagUvw, u"UVW").uvw = {{1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0}};
       o.AddTag(kTagTexture, u"Texture");
       o.AddTag(kTagVertexMap, u"Weight").vmap = {0.5f};
       o.AddTag(kTagVertexColor, u"Colors");
     },
     {"WARNING:  object='T' tag 'Weight' holds 1 entries for 4, the rest reads as 0\n",
      "WARNING:  object='T' tag 'Colors' holds 0 entries for 2, the rest reads as 0\n",
      "WARNING:  object='T' tag 'UVW' holds 1 entries for 2, the rest reads as 0\n"},
     1, 0},
    {"bad selection segments",
     [](c4dstandin::host&, document& doc) {
       // Of these four segments three are reported, one message each, and the quad itself is still
       // written.
       Quad(doc, u"S").AddTag(kTagSelection, u"Sel").segments = {{0, -1}, {-3, 0}, {0, 0}, {1, 1}};
     },
     {"ERROR:  object='S' has errorneous selection\n", "ERROR:  object='S' has errorneous selection\n",
      "ERROR:  object='S' has errorneous selection\n"},
     1, 0},
    {"no points, no polygons, not a polygon object, no normals, no UVW tag",
     [](c4dstandin::host&, document& doc) {
       // E has no points and Spline is not a polygon type, so neither is written. N and U are
       // written despite their messages, which gives the 2 geometries.
       doc.AddObject(u"E", kPolygon);
       doc.AddObject(u"Spline", 5101);
       object& n = Quad(doc, u"N");
       n.AddTag(kTagPhong, u"Phong");
       n.phong_fails = true;
       Quad(doc, u"U").AddTag(kTagTexture, u"Texture");
     },
     {"ERROR:  'E' has no points (0) or polygons (0)\n", "ERROR:  object 'Spline' is no polygon\n",
      "WARNING:  object='N' returned 0 for CreatePhongNormals!\n", "ERROR: texture tag has no uvw tag\n"},
     2, 0},
    {"instance inside the subtree it copies",
     [](c4dstandin::host&, document& doc) {
       object& src = Quad(doc, u"Src");
       AddChildQuad(src, u"Kid");
       // Self hangs under Src and links back to it, and Deep sits under Kid and also links Src.
       // The expected 6 references are Deep's 2 plus Self's 4, as the note below traces, and no
       // message is kept.
       object& self = src.AddChild(u"Self", kInstance);
       self.data.SetLink(1001, &src);
       object& deep = src.children[0]->AddChild(u"Deep", kInstance);
       deep.data.SetLink(1001, &src);
     },
     // Deep copies Src and Kid as they stood; Self copies Src, Kid, Deep's copy and its Kid.
     {}, 2, 6},
    {"instance of an object whose matrix cannot be inverted",
     [](c4dstandin::host&, document& doc) {
       object& flat = Quad(doc, u"Flat");
       // The offset is (1, 2, 3) and all three axes are zero, so the matrix has no inverse. The
       // row still expects no message, the quad, and one reference to it.
       flat.local = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
       doc.AddObject(u"Copy", kInstance).data.SetLink(1001, &flat);
     },
     {}, 1, 1},
    {"reference files nested deeper than 32",
     [](c4dstandin::host& host, document& doc) {
       // The forty files d0 to d39 each hold a Level quad and a reference to the next file. d0 to
       // d31 give the 32 geometries, and reaching d32 is the one kept error.
       for (int i = 0; i < 40; ++i) {
         const std::u16string next = u"d" + c4dstandin::Latin1(std::to_string(i + 1));
         host.RegisterFile(u"d" + c4dstandin::Latin1(std::to_string(i)), [next](document& file) {
           AddQuad(file, u"Level");
           file.AddObject(u"Deeper", kReference).data.SetFilename(1000, next);
         });
       }
       doc.AddObject(u"Top", kReference).data.SetFilename(1000, u"d0");
     },
     {"ERROR:  xref nesting too deep at 'd32'\n"}, 32, 0},
    {"reference file that references itself through another",
     [](c4dstandin::host& host, document& doc) {
       host.RegisterFile(u"a.c4d", [](document& file) {
         AddQuad(file, u"A");
         file.AddObject(u"ToB", kReference).data.SetFilename(1000, u"b.c4d");
       });
       host.RegisterFile(u"b.c4d", [](document& file) {
         // b.c4d leads back to a.c4d. The loop is reported once as a duplicate, while A and B are
         // each written once, giving 2 geometries.
         file.AddObject(u"ToA", kReference).data.SetFilename(1000, u"a.c4d");  // its first object: no node
         AddQuad(file, u"B");
       });
       doc.AddObject(u"Top", kReference).data.SetFilename(1000, u"a.c4d");
     },
     {"ERROR:  duplicate xref found. please use instance's to clone xref's.\n"}, 2, 0},
    {"more than sixteen maps",
     [](c4dstandin::host&, document& doc) {
       c4dstandin::material& m = doc.AddMaterial(u"Many");
       // 24 layers alternate between the two names, each with its own value, and one channel
       // carries a file. The row expects no kept message and a written quad.
       for (int i = 0; i < 24; ++i) {
         m.layers.push_back({i, true, i % 2 == 0 ? u"specular" : u"reflection"});
         m.data.SetReal(i * 512 + 524336, 0.01 * i);
       }
       m.AddChannel(0, true).data.SetText(1002, u"a.png");
       object& o = Quad(doc, u"M");
       AddUvw(o);
       o.AddTag(kTagTexture, u"Texture").texture_material = &m;
     },
     {}, 1, 0},
    {"a position, a normal and a uv that are not finite numbers",
     [](c4dstandin::host&, document& doc) {
       object& p = Quad(doc, u"P");  // polygon 1 uses a point at infinity
       // Point 4 is appended at infinity, and the extra polygon uses it. The base quad stays
       // finite, so each of the three objects is still written.
       p.points.insert(p.points.end(), {kInf, 0, 0});
       p.polygons.insert(p.polygons.end(), {0, 1, 4, 4});
       object& n = Quad(doc, u"N");  // polygon 0 has a normal that is not a number
       n.polygons.insert(n.polygons.end(), {0, 1, 2, 2});
       n.AddTag(kTagPhong, u"Phong");
       // 24 floats are 2 polygons × 4 corners × 3. Index 4 lies in the first 12, so the NaN falls
       // in polygon 0 as the note says.
       n.phong_normals.assign(24, 0.0f);
       n.phong_normals[4] = std::numeric_limits<float>::quiet_NaN();
       object& u = Quad(doc, u"U");  // polygon 0 has a uv that is not a number
       u.polygons.insert(u.polygons.end(), {0, 1, 2, 2});
       // Entry 3 of the first UVW row belongs to polygon 0.
       AddUvw(u).uvw[0][3] = kNaN;
       u.AddTag(kTagTexture, u"Texture");
     },
     {"ERROR:  object='P' has 1 polygons with values that are not finite numbers, not exported\n",
      "ERROR:  object='N' has 1 polygons with values that are not finite numbers, not exported\n",
      "ERROR:  object='U' has 1 polygons with values that are not finite numbers, not exported\n"},
     3, 0},
    {"matrices that are not finite numbers",
     [](c4dstandin::host&, document& doc) {
       object& m = Quad(doc, u"M");
       // Kid inherits M's NaN offset, and Far is infinite on y. M, Kid and Far are dropped,
       // leaving Src as the one geometry and Near as the one reference.
       m.SetOffset(kNaN, 0, 0);
       AddChildQuad(m, u"Kid");  // placed by its parent: not finite either
       object& src = Quad(doc, u"Src");
       doc.AddObject(u"Far", kInstance).SetOffset(0, kInf, 0);
       doc.FindObject(u"Far")->data.SetLink(1001, &src);
       doc.AddObject(u"Near", kInstance).data.SetLink(1001, &src);
     },
     {"ERROR:  object 'M' has a matrix that is not finite, not exported\n",
      "ERROR:  object 'Kid' has a matrix that is not finite, not exported\n",
      "ERROR:  object 'Far' has a matrix that is not finite, not exported\n"},
     1, 1},
};

// The size_t parameter is the index into kCases.
class robustness_test : public save_test, public testing::WithParamInterface<size_t> {};

TEST_P(robustness_test, saves_what_is_valid_and_reports_the_rest) {
  const robustness_case& c = kCases[GetParam()];
  SCOPED_TRACE(c.what);
  // The builder runs before Save so that the whole document, and any registered files, exist when
  // the save walks them.
  c.build(*host_, *doc_);
  const int32_t result = Save("out.qgd");
  // Every row expects 0 from the save even when messages are kept; problems show only in errors_.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(errors_, c.errors);
  // A row with no geometries must leave no file behind.
  if (c.geometries == 0) {
    EXPECT_FALSE(Exists("out.qgd"));
    return;
  }
  auto file = LoadScene(In("out.qgd"));
  ASSERT_TRUE(file->loaded);
  EXPECT_EQ(file->scene.geometry_list.Count(), c.geometries);
  EXPECT_EQ(file->scene.reference_geometry_list.Count(), c.references);
  // Nothing that is not a finite number reaches the file.
  auto finite = [](const tmmatrix4t<double>& m) { return std::all_of(m.m, m.m + 16, [](double v) { return std::isfinite(v); }); };
  // Every matrix and vertex value that reached the file must be finite, and every patch must pass
  // its own consistency check.
  for (const tmxglgeometry_impexp& g : file->scene.geometry_list) {
    EXPECT_TRUE(finite(g.matrix));
    for (const tmxglpatch_impexp& patch : g.patch_list) {
      EXPECT_TRUE(patch.IsConsistent());
      for (double v : patch.vertex_list) EXPECT_TRUE(std::isfinite(v));
    }
  }
  for (const tmxglgeometry_reference_impexp& r : file->scene.reference_geometry_list) EXPECT_TRUE(finite(r.matrix));
}

INSTANTIATE_TEST_SUITE_P(c4d_export, robustness_test, testing::Range<size_t>(0, std::size(kCases)));

}  // namespace
}  // namespace c4d_export_test
