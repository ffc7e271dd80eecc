// Whole exports through ac3d-standin, each in a fresh process with its own
// scratch folder as working folder: the log set-up of the first export, the
// content of the geometry file (read back through its text form), the
// selection rules and bad input.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/geometry_bounds.h"
#include "tests/support/orvex_gtest_support.h"
#include "tools/qgd_dump.h"

namespace {

using orvex_test::ReadText;

// One textured quad, one untextured triangle, a virtual object with an angle,
// a DONTEXPORT parent with a child and an object without surfaces.
const char kModel[] =
    "AC3Db\n"
    "MATERIAL \"glass\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
    "MATERIAL \"plain\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
    "OBJECT world\n"
    "kids 5\n"
    "OBJECT poly\n"
    "name \"Quad\"\n"
    "texture \"quad_tex.png\"\n"
    "numvert 4\n"
    "1 2 3\n2 2 3\n2 3 3\n1 3 3\n"
    "numsurf 1\n"
    "SURF 0x0\nmat 0\nrefs 4\n0 0.25 0.75\n1 1 0\n2 1 1\n3 0 1\n"
    "kids 0\n"
    "OBJECT poly\n"
    "name \"tri\"\n"
    "numvert 3\n0 0 0\n1 0 0\n0 1 0\n"
    "numsurf 1\n"
    "SURF 0x0\nmat 1\nrefs 3\n0 0 0\n1 0 0\n2 0 0\n"
    "kids 0\n"
    "OBJECT poly\n"
    "name \"Door_VIRTUAL\"\n"
    "url \"90\"\n"
    "numvert 2\n0.5 1.5 3\n1.5 2.5 3\n"
    "kids 0\n"
    "OBJECT poly\n"
    "name \"parent DontExport\"\n"
    "numvert 3\n0 0 0\n1 0 0\n0 1 0\n"
    "numsurf 1\n"
    "SURF 0x0\nmat 1\nrefs 3\n0 0 0\n1 0 0\n2 0 0\n"
    "kids 1\n"
    "OBJECT poly\n"
    "name \"kid\"\n"
    "loc 0 0 5\n"
    "numvert 3\n0 0 0\n1 0 0\n0 1 0\n"
    "numsurf 1\n"
    "SURF 0x0\nmat 1\nrefs 3\n0 0 0\n1 0 0\n2 0 0\n"
    "kids 0\n"
    "OBJECT group\n"
    "name \"empty\"\n"
    "kids 0\n";

// Each line with its first 12 characters (the time column) masked.
std::vector<std::string> MaskedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 12) line.replace(0, 12, "TTTTTTTTTTTT");
    lines.push_back(line);
  }
  return lines;
}

class ac3d_export_test : public orvex_test::temp_folder_test {
 protected:
  ac3d_export_test() : temp_folder_test("orvex-ac3d-export-") {}

  void Write(const std::string& name, const std::string& text) { std::ofstream(In(name), std::ios::binary) << text; }

  // Runs ac3d-standin in the scratch folder; standard output and error and
  // the report land in stdout.txt, stderr.txt and report.txt there.
  int Standin(const std::string& arguments) {
    // File names on the command line are the starting folder's: start in the
    // test's folder, as a user exporting from there would.
    const std::string command = "cd '" + In("") + "' && " + std::string(ORVEX_RUN_PREFIX "'") + ORVEX_AC3D_STANDIN + "' --plugin '" +
                                ORVEX_AC3D_PLUGIN + "' --cwd '" + In("") + "' --report '" + In("report.txt") +
                                "' " + arguments + " >'" + In("stdout.txt") + "' 2>'" + In("stderr.txt") +
                                "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int Script(const std::string& steps) {
    Write("script.txt", steps);
    return Standin("run script.txt");
  }

  std::string Report() { return ReadText(In("report.txt")); }

  // The geometry file's text form.
  std::string Dump(const std::string& name) {
    const std::vector<uint8_t> bytes = orvex_test::ReadBytes(In(name));
    tmslist<uint8_t> text;
    std::string error;
    EXPECT_TRUE(qgd_dump::ToText(bytes.data(), bytes.size(), tmstring(name.c_str()), text, error)) << error;
    return std::string(reinterpret_cast<const char*>(text.Data()), text.Count());
  }
};

TEST_F(ac3d_export_test, FirstExportMovesTheLogOnceAndEchoesItFromTheHeaderOn) {
  Write("model.ac", kModel);
  ::mkdir(In("out1").c_str(), 0755);
  ::mkdir(In("out2").c_str(), 0755);
  ASSERT_EQ(Script("load model.ac\nselect tri\nexport out1/first.qgd\nexport out2/second.qgd\n"), 0)
      << ReadText(In("stderr.txt"));

  // The name line goes to the log in force, with its tag.
  EXPECT_EQ(MaskedLines(ReadText(In("tm.log"))),
            std::vector<std::string>{"TTTTTTTTTTTT-orvex_ac3d_to_qgd: log filename = out1/tm_ac3d.log"});
  EXPECT_FALSE(std::ifstream(In("out2/tm_ac3d.log")).good());

  const std::string log = ReadText(In("out1/tm_ac3d.log"));
  const std::vector<std::string> lines = MaskedLines(log);
  const std::string blank = "TTTTTTTTTTTT:                   ";
  const std::string rule = blank + "// " + std::string(76, '-');
  ASSERT_GE(lines.size(), 22u) << log;
  // The modules' lines: tagged, not echoed.
  EXPECT_EQ(lines[0], "TTTTTTTTTTTT-tmmodule:          (1 modules) (tmsystimer,1) ");
  EXPECT_EQ(lines[1].rfind("TTTTTTTTTTTT-tmmodule:          init modules=(tmsystimer=f=", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 6), ") done");
  // The header: without tags from here on.
  EXPECT_EQ(lines[2], blank);
  EXPECT_EQ(lines[3], rule);
  EXPECT_EQ(lines[4], blank + "//              orvex ac3d to qgd file converter version 1.4.7");
  for (size_t i = 5; i <= 19; ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].size(), 32u + 79u);
    EXPECT_EQ(lines[i].compare(0, 34, blank + "//"), 0);
  }
  for (size_t i : {5u, 8u, 11u}) EXPECT_EQ(lines[i], blank + "//" + std::string(77, ' '));
  EXPECT_EQ(lines[20], rule);
  const std::vector<std::string> rest(lines.begin() + 21, lines.end());
  const std::vector<std::string> expected_rest = {
      blank,
      blank,
      blank + "exporting 'out1/first.qgd'...",
      blank + "'tri' -> 0.00 0.50 0.50   0.00 1.00 1.00   0.00 0.00 0.00",
      blank + " object 0:  name='tri' (notex)  verts=3  faces=1",
      blank + "writing 'out1/first.qgd' -> saving 1 objects, 1 materials and 0 virtuals",
      blank + "done exporting",
      blank,
      // The second export, to another folder: no name line, no header, same log.
      blank,
      blank + "exporting 'out2/second.qgd'...",
      blank + "'tri' -> 0.00 0.50 0.50   0.00 1.00 1.00   0.00 0.00 0.00",
      blank + " object 0:  name='tri' (notex)  verts=3  faces=1",
      blank + "writing 'out2/second.qgd' -> saving 1 objects, 1 materials and 0 virtuals",
      blank + "done exporting",
      blank,
  };
  EXPECT_EQ(rest, expected_rest);

  // Standard output is the log from the header on.
  const size_t header = log.find('\n', log.find('\n') + 1) + 1;
  EXPECT_EQ(ReadText(In("stdout.txt")), log.substr(header));
  EXPECT_GT(orvex_test::ReadBytes(In("out2/second.qgd")).size(), 0u);
}

TEST_F(ac3d_export_test, GeometryFileHoldsTheConvertedObjectsFieldByField) {
  Write("model.ac", kModel);
  Write("quad_tex.png", "");
  ASSERT_EQ(Script("load model.ac\nmaterial-data 0 <[shader][hint][glass]>\\n<[map][normal][quad_n]>\n"
                   "select-all\nexport scene.qgd\n"),
            0)
      << ReadText(In("stderr.txt"));
  EXPECT_NE(ReadText(In("tm_ac3d.log")).find(
                "writing 'scene.qgd' -> saving 3 objects, 2 materials and 1 virtuals"),
            std::string::npos);
  EXPECT_NE(ReadText(In("tm_ac3d.log")).find("extracting rotation angle via ac3d url field -> 90.000000 degree"),
            std::string::npos);
  // Bounds lines: a virtual object's in host axis order with six decimals, a
  // mesh's in the exchange order (z, x, y) with two; centre, then the largest
  // corner, then the smallest.
  for (const char* line :
       {" door_virtual -> 1.000000 2.000000 3.000000   1.500000 2.500000 3.000000   0.500000 1.500000 3.000000\n",
        " 'quad' -> 3.00 1.50 2.50   3.00 2.00 3.00   3.00 1.00 2.00\n"})
    EXPECT_NE(ReadText(In("tm_ac3d.log")).find(line), std::string::npos) << line << ReadText(In("tm_ac3d.log"));
  const std::string text = Dump("scene.qgd");

  auto expect_in_order = [&](const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
      const size_t found = text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << piece << "\n" << text;
      at = found + piece.size();
    }
  };
  expect_in_order({
      // Material 0: the quad's, named by its data text, hint from the tag.
      "<[tmxglmaterial_impexp][element][0]", "<[string8][name][<[shader][hint][glass]>\n<[map][normal][quad_n]>]>",
      "<[string8][shader_hint][glass]>", "<[string8][channel][diffuse]>", "<[string8][name][quad_tex]>",
      "<[bool][repeat_s][true]>", "<[bool][repeat_t][true]>", "<[float32][uvscaling][1]>",
      "<[string8][channel][normal]>", "<[string8][name][quad_n]>",
      // Material 1: shared by the triangle and the DONTEXPORT parent's child.
      "<[tmxglmaterial_impexp][element][1]", "<[string8][name][]>", "<[string8][shader_hint][]>",
      "<[list_tm_tmtexture_index_pair_impexp][texture_list][]\n                >",
      // The quad: corners in the axis order (z, x, y), v turned to 1 - v.
      "<[int32][id][0]>", "<[string8][name][quad]>",
      "<[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>",
      "<[matrix4_float64][matrix_local][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>", "<[uint32][num_vertices][6]>",
      "<[uint32][num_faces][2]>", "<[int32][material_id][0]>", "<[int32][vertex_format_size][8]>",
      "<[array_int32][vertex_attrib_size][3 3 0 0 2 0 0 0 ]>",
      "<[array_int32][vertex_attrib_offset][0 3 -1 -1 6 -1 -1 -1 ]>",
      "<[list_float64][vertex_list][3 1 2 1 0 0 0.25 0.25 3 2 2 1 0 0 1 1 3 2 3 1 0 0 1 0 "
      "3 1 2 1 0 0 0.25 0.25 3 2 3 1 0 0 1 0 3 1 3 1 0 0 0 0 ]>",
      "<[list_uint32][index_list][0 1 2 3 4 5 ]>",
      // The triangle: no texture coordinates.
      "<[int32][id][1]>", "<[string8][name][tri]>", "<[int32][material_id][1]>",
      "<[int32][vertex_format_size][6]>", "<[array_int32][vertex_attrib_offset][0 3 -1 -1 -1 -1 -1 -1 ]>",
      "<[list_float64][vertex_list][0 0 0 1 0 0 0 1 0 1 0 0 0 0 1 1 0 0 ]>",
      // The child of the skipped parent, in world space (moved by z 5).
      "<[int32][id][2]>", "<[string8][name][kid]>", "<[int32][material_id][1]>",
      "<[list_float64][vertex_list][5 0 0 1 0 0 5 1 0 1 0 0 5 0 1 1 0 0 ]>",
      // The virtual object: lower-cased name, a quarter turn, the centre as (z, x, y).
      "<[list_tmxglgeometry_virtual_impexp][virtual_geometry_list][]", "<[string8][name][door_virtual]>",
      "<[matrix4_float64][matrix][6.12323399573677e-17 1 0 0 -1 6.12323399573677e-17 0 0 0 0 1 0 3 1 2 1]>",
  });
  EXPECT_EQ(text.find("dontexport"), std::string::npos);
  EXPECT_EQ(text.find("empty"), std::string::npos);
  EXPECT_NE(Report().find("violations 0\n"), std::string::npos) << Report();
}

TEST_F(ac3d_export_test, NonAsciiFileNamesAreWrittenUnderTheBytesTheUserGave) {
  Write("model.ac", kModel);
  const std::string folder = "dossier_\xC3\xA9";         // UTF-8 "dossier_é"
  const std::string utf8 = folder + "/sph\xC3\xA8re.qgd";  // UTF-8 "sphère.qgd"
  const std::string latin1 = "sph\xE8re.qgd";              // not UTF-8: a byte kept as it is
  ::mkdir(In(folder).c_str(), 0755);
  ASSERT_EQ(Script("load model.ac\nselect tri\nexport " + utf8 + "\nexport " + latin1 + "\n"), 0)
      << ReadText(In("stderr.txt"));

  for (const std::string& name : {utf8, latin1}) {
    EXPECT_GT(orvex_test::ReadBytes(In(name)).size(), 0u) << name;
    EXPECT_NE(Report().find("export '" + name + "' -> 1\n"), std::string::npos) << Report();
  }
  // Nothing under a name encoded twice ("sphÃ¨re.qgd").
  EXPECT_FALSE(std::ifstream(In(folder + "/sph\xC3\x83\xC2\xA8re.qgd")).good());
  EXPECT_FALSE(std::ifstream(In("dossier_\xC3\x83\xC2\xA9")).good());

  // The log lands in the folder of the first export; the log shows one '?'
  // for each character it cannot write, not one for each byte.
  EXPECT_EQ(MaskedLines(ReadText(In("tm.log"))),
            std::vector<std::string>{"TTTTTTTTTTTT-orvex_ac3d_to_qgd: log filename = dossier_?/tm_ac3d.log"});
  const std::string log = ReadText(In(folder + "/tm_ac3d.log"));
  for (const char* line : {"exporting 'dossier_?/sph?re.qgd'...\n",
                           "writing 'dossier_?/sph?re.qgd' -> saving 1 objects, 1 materials and 0 virtuals\n",
                           "exporting 'sph?re.qgd'...\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ac3d_export_test, NestedSelectionExportsAnObjectOnce) {
  Write("model.ac", kModel);
  ASSERT_EQ(Standin("export model.ac nested --select kid 'parent DontExport' kid"), 0) << ReadText(In("stderr.txt"));
  EXPECT_NE(ReadText(In("tm_ac3d.log")).find("writing 'nested' -> saving 1 objects, 1 materials and 0 virtuals"),
            std::string::npos);
  // A name without a three-letter extension gets ".qgd" appended.
  EXPECT_GT(orvex_test::ReadBytes(In("nested.qgd")).size(), 0u);
  EXPECT_NE(Report().find("export 'nested' -> 1\n"), std::string::npos) << Report();
}

// A geometry file that cannot be written is a failed export: the host hears
// 0, the user reads the status line, the log (here its echo, as the log
// itself may have nowhere to go) names the file. Root ignores a read-only
// folder, so the targets are ones no user can write.
TEST_F(ac3d_export_test, UnwritableFileIsReportedAndAnsweredAsFailure) {
  struct unwritable_case {
    const char* what;
    const char* out;
  };
  const std::vector<unwritable_case> cases = {
      {"missing folder", "missing/scene.qgd"},
      {"the target is a folder", "folder.qgd"},
      {"a folder that is a regular file", "plain/scene.qgd"},
  };
  Write("model.ac", kModel);
  ::mkdir(In("folder.qgd").c_str(), 0755);
  Write("plain", "a file, not a folder");
  for (const unwritable_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Standin(std::string("export model.ac ") + c.out), 1) << c.out;
    const std::string report = Report();
    EXPECT_NE(report.find(std::string("export '") + c.out + "' -> 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("messages 1\n  export of '") + c.out + "' failed, see tm_ac3d.log\n"),
              std::string::npos)
        << report;
    const std::string echo = ReadText(In("stdout.txt"));
    for (const std::string& line :
         {std::string("ERROR:  cannot write the geometry file '") + c.out + "'",
          std::string("writing '") + c.out + "' -> saving 3 objects, 2 materials and 1 virtuals", std::string("done exporting")})
      EXPECT_NE(echo.find(line), std::string::npos) << line << "\n" << echo;
  }
  EXPECT_TRUE(std::filesystem::is_directory(In("folder.qgd")));
  EXPECT_EQ(ReadText(In("plain")), "a file, not a folder");
}

// Nothing to export, selected or not, still writes a geometry file and
// answers success.
TEST_F(ac3d_export_test, NothingToExportIsStillASuccess) {
  Write("model.ac", kModel);
  Write("empty.ac", "AC3Db\nOBJECT world\nkids 1\nOBJECT group\nname \"empty\"\nkids 0\n");
  struct empty_case {
    const char* what;
    std::string command;
    std::string out;
  };
  const std::vector<empty_case> cases = {
      {"only an object without surfaces selected", "export model.ac selected.qgd --select empty", "selected.qgd"},
      {"an empty scene", "export empty.ac scene.qgd", "scene.qgd"},
  };
  for (const auto& [what, command, out] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Standin(command), 0) << ReadText(In("stderr.txt"));
    EXPECT_NE(Report().find("export '" + out + "' -> 1\n"), std::string::npos) << Report();
    EXPECT_NE(Report().find("messages 0\n"), std::string::npos) << Report();
    EXPECT_NE(ReadText(In("stdout.txt")).find("writing '" + out + "' -> saving 0 objects, 0 materials and 0 virtuals"),
              std::string::npos)
        << ReadText(In("stdout.txt"));
    EXPECT_GT(orvex_test::ReadBytes(In(out)).size(), 0u);
  }
}

// A finely divided concave face far from the origin, a "C":
// the ring between radii 1 and 0.9 from 30 to 330 degrees with 256 straight
// segments on each arc (514 corners), centred 1000 from the origin, one
// polygon surface. Its float corners each bent back by less than the old
// cover's tolerance there, which fanned it: 512 triangles of 5.63 square
// units, 2.57 of them facing backwards. The host now hands the plug-in 512
// triangles that cover it: their areas add up to the face's own (its float
// corners', within a thousandth of the exact ring piece's 0.4974) and none
// faces backwards.
TEST_F(ac3d_export_test, FinelyDividedConcaveFaceFarOutComesAsTheTrianglesThatCoverIt) {
  constexpr int kSegments = 256;
  std::string model =
      "AC3Db\nMATERIAL \"plain\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
      "OBJECT world\nkids 1\nOBJECT poly\nname \"C\"\nnumvert " +
      std::to_string(2 * kSegments + 2) + "\n";
  char line[96];
  for (int arc = 0; arc < 2; ++arc) {
    for (int k = 0; k <= kSegments; ++k) {
      const double radius = arc == 0 ? 1.0 : 0.9;
      const double angle = M_PI / 6 + 5 * M_PI / 3 * (arc == 0 ? k : kSegments - k) / kSegments;
      std::snprintf(line, sizeof line, "%.12g %.12g 0\n", 1000 + radius * std::cos(angle),
                    radius * std::sin(angle));
      model += line;
    }
  }
  model += "numsurf 1\nSURF 0x10\nmat 0\nrefs " + std::to_string(2 * kSegments + 2) + "\n";
  for (int k = 0; k < 2 * kSegments + 2; ++k) model += std::to_string(k) + " 0 0\n";
  Write("c_face.ac", model + "kids 0\n");
  ASSERT_EQ(Standin("export c_face.ac c_face.qgd"), 0) << ReadText(In("stderr.txt"));

  using vec = std::array<double, 3>;
  std::vector<vec> triangles;  // each one's vector area: normal times area
  ASSERT_TRUE(orvex_test::TriangleAreas(In("c_face.qgd"), triangles));
  EXPECT_EQ(triangles.size(), 512u);
  const auto dot = [](const vec& p, const vec& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  vec total{};
  double area = 0;
  for (const vec& t : triangles) {
    area += std::sqrt(dot(t, t));
    for (int k = 0; k < 3; ++k) total[k] += t[k];
  }
  const double face = std::sqrt(dot(total, total));
  EXPECT_NEAR(face, 0.4974, 5e-4);
  EXPECT_NEAR(area, face, 1e-9);
  int backwards = 0;
  for (const vec& t : triangles) backwards += dot(t, total) < -1e-12 ? 1 : 0;
  EXPECT_EQ(backwards, 0);
}

// A thin polygon a few float steps across, 300 from the origin, of 7 corners:
// clipping its tip as a zero-width spike made an edge that ran through
// another corner, and the outline crossed itself; the host handed the
// plug-in triangles of 2.4 times its area, facing backwards over 72 % of it.
// It now hands it 5 triangles that face the way it does, so that their areas
// along its normal add up to its own.
TEST_F(ac3d_export_test, ThinPolygonWhoseTipClipRanThroughACornerComesAsTheTrianglesThatCoverIt) {
  Write("sliver.ac",
        "AC3Db\nMATERIAL \"plain\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10"
        "  trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname \"sliver\"\nnumvert 7\n"
        "-302.962219 -263.063965 -41.6039238\n"
        "-302.962097 -263.064148 -41.6028709\n"
        "-302.962036 -263.065155 -41.6023483\n"
        "-302.962006 -263.065155 -41.6021996\n"
        "-302.962006 -263.065186 -41.6021233\n"
        "-302.962006 -263.065186 -41.602047\n"
        "-302.962219 -263.06311 -41.6036186\n"
        "numsurf 1\nSURF 0x10\nmat 0\nrefs 7\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n5 0 0\n6 0 0\nkids 0\n");
  ASSERT_EQ(Standin("export sliver.ac sliver.qgd"), 0) << ReadText(In("stderr.txt"));

  using vec = std::array<double, 3>;
  std::vector<vec> triangles;  // each one's vector area: normal times area
  ASSERT_TRUE(orvex_test::TriangleAreas(In("sliver.qgd"), triangles));
  ASSERT_EQ(triangles.size(), 5u);
  const orvex_test::face_cover cover = orvex_test::CoverOfFace(triangles);
  EXPECT_NEAR(cover.face, 6.6e-7, 0.1e-7);  // that of the float corners as written
  EXPECT_GT(cover.least, 0) << "a triangle faces backwards";
  EXPECT_NEAR(cover.along, cover.face, 1e-9 * cover.face);
}

TEST_F(ac3d_export_test, DamagedModelIsRefusedBeforeThePluginIsCalled) {
  Write("model.ac", "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nnumvert 2\n0 0 0\n");
  EXPECT_NE(Standin("export model.ac scene.qgd"), 0);
  EXPECT_NE(ReadText(In("stderr.txt")).find("'model.ac' refused: line 5: vertex count 2 is more than the file holds"),
            std::string::npos)
      << ReadText(In("stderr.txt"));
  EXPECT_FALSE(std::ifstream(In("scene.qgd")).good());
  EXPECT_FALSE(std::ifstream(In("tm.log")).good());
}

// A square of 1.5 with a hole joined to its side by a cut whose two sides are
// divided at different corners, 300 from the origin in a plane along no
// axis, its corners rounded to float: the corners of each side of the cut lie
// on the other side's edges only up to rounding. Taken exactly, they stopped
// every ear near the cut, and the host handed the plug-in triangles of 1.9
// times the face's area, some facing backwards. It now hands it 13
// triangles whose areas along its normal add up to its own, none facing
// backwards beyond the rounding of its corners.
TEST_F(ac3d_export_test, CutDividedOtherwiseOnEachSideInATiltedPlaneComesAsTheTrianglesThatCoverIt) {
  Write("cut.ac",
        "AC3Db\nMATERIAL \"plain\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10"
        "  trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname \"cut\"\nnumvert 13\n"
        "-302.959991 -263.059998 -41.5999985\n"
        "-303.337341 -264.022949 -40.5135727\n"
        "-303.91037 -264.268707 -40.9304237\n"
        "-303.878906 -264.188446 -41.0209579\n"
        "-303.81604 -264.027954 -41.2020302\n"
        "-303.784576 -263.947723 -41.2925644\n"
        "-303.498077 -263.82486 -41.0841408\n"
        "-303.340851 -263.423615 -41.5368195\n"
        "-303.913849 -263.669373 -41.9536667\n"
        "-304.071075 -264.070587 -41.5009918\n"
        "-303.847473 -264.108215 -41.111496\n"
        "-304.483368 -264.514465 -41.3472748\n"
        "-304.106018 -263.551514 -42.4337006\n"
        "numsurf 1\nSURF 0x10\nmat 0\nrefs 15\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n5 0 0\n6 0 0\n7 0 0\n"
        "8 0 0\n9 0 0\n5 0 0\n10 0 0\n2 0 0\n11 0 0\n12 0 0\nkids 0\n");
  ASSERT_EQ(Standin("export cut.ac cut.qgd"), 0) << ReadText(In("stderr.txt"));

  using vec = std::array<double, 3>;
  const auto cross = [](const vec& a, const vec& b, const vec& c) {
    const vec u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return vec{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  };
  const auto dot = [](const vec& p, const vec& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  std::vector<vec> triangles;   // each one's vector area, twice over
  std::vector<double> longest;  // each one's longest side
  ASSERT_TRUE(orvex_test::VisitPatches(
      In("cut.qgd"), [&](const tmxglpatch_impexp& patch, const tmxglpatch_impexp::extent& e,
                         const auto& position, const auto& place) {
        for (uint64_t f = 0; f < e.face_count; ++f) {
          ASSERT_TRUE(patch.FaceInRange(f, e.vertex_count));
          const uint32_t* corners = patch.index_list.Data() + 3 * f;
          const vec p[3] = {place(position(corners[0])), place(position(corners[1])),
                            place(position(corners[2]))};
          triangles.push_back(cross(p[0], p[1], p[2]));
          double side = 0;
          for (int k = 0; k < 3; ++k) {
            const vec& q = p[(k + 1) % 3];
            const vec d = {q[0] - p[k][0], q[1] - p[k][1], q[2] - p[k][2]};
            side = std::fmax(side, std::sqrt(dot(d, d)));
          }
          longest.push_back(side);
        }
      }));
  ASSERT_EQ(triangles.size(), 13u);
  vec total{};
  for (const vec& t : triangles) {
    for (int k = 0; k < 3; ++k) total[k] += t[k];
  }
  const double face = std::sqrt(dot(total, total));
  EXPECT_NEAR(face / 2, 114 * 0.125 * 0.125, 1e-4);  // 114 squares of 1/8 on a side
  // The corners' rounding: 8 times half the float spacing at 300 (2^-16)
  // across a triangle's longest side, as the cover's own tests allow.
  const double reach = 8 * 0x1p-16;
  double along = 0;
  double allowed = 0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const double twice = dot(triangles[i], total) / face;
    EXPECT_GT(twice, -reach * longest[i]) << "triangle " << i << " faces backwards";
    along += std::fabs(twice);
    allowed += 2 * std::fmin(std::fabs(twice), reach * longest[i]);
  }
  EXPECT_NEAR(along, face, allowed + 1e-9 * face);
}

}  // namespace
