// The model reader of both Assimp hosts, through the programs max-standin and
// c4d-standin (64-bit build only; the 32-bit build has no Cinema 4D) with their
// default plug-ins: a file with bones but no mesh exports as that host's empty
// scene, a model reads under a tight address-space limit, or the host says
// that memory, not the file, stopped it, a model comes out upright at its
// true size in the axes and unit its file declares, and a damaged 3MF package
// is refused before Assimp reads it.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "hosts/common/assimp_import.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/assimp_test_models.h"
#include "tests/support/geometry_bounds.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/print_models.h"

namespace {

namespace fs = std::filesystem;

// A host program, how it exports a model into a folder, and the scene it
// exports when the user has made nothing.
struct standin {
  const char* program;
  const char* plugin_log;
  std::string (*export_arguments)(const std::string& model, const std::string& work);
  std::string (*empty_scene)(const std::string& folder);
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const standin kMax = {
    "max-standin",
    "tm.log",
    [](const std::string& model, const std::string& work) {
      return "--cwd " + Quoted(work) + " --report " + Quoted(work + "/report.txt") + " --scene " + Quoted(model) +
             " --file " + Quoted(work + "/model.qgd");
    },
    [](const std::string&) { return std::string("builtin:empty"); },
};

const standin kCinema4D = {
    "c4d-standin",
    "tm-c4d.log",
    [](const std::string& model, const std::string& work) {
      return "--cwd " + Quoted(work) + " --report " + Quoted(work + "/report.txt") + " save 1002962 " +
             Quoted(model) + " " + Quoted(work + "/model.qgd");
    },
    [](const std::string& folder) {
      const std::string path = folder + "/empty.c4dscene";
      std::ofstream(path) << "";
      return path;
    },
};

std::vector<const standin*> Standins() {
#if defined(ORVEX_TEST_C4D_STANDIN)
  return {&kMax, &kCinema4D};
#else
  return {&kMax};
#endif
}

// The address-space limit of the exports under pressure (ulimit -v, in KiB):
// too little for the reader's full stack in a 64-bit process. The 32-bit
// programs run under qemu-i386, which needs more than that for the 4 GiB it
// reserves for the guest: there the guest is given 512 MiB instead, too little
// for the full stack of a 32-bit process with as much room again beside it.
constexpr const char* kTightLimit = "ulimit -v 1000000 && QEMU_RESERVED_VA=512M ";

class assimp_hosts_test : public orvex_test::temp_folder_test {
 protected:
  assimp_hosts_test() : temp_folder_test("assimp_hosts_") {}

  struct run {
    int status = -1;
    std::string said;  // standard error
  };

  // Exports `model` through `host` into the folder `work` (made here), its
  // output beside the files, under `limit` (a shell prefix) if given.
  run Export(const standin& host, const std::string& model, const std::string& work, const std::string& limit = "") {
    fs::create_directories(In(work));
    const std::string command = "cd " + Quoted(In(work)) + " && " + limit + ORVEX_RUN_PREFIX +
                                Quoted(std::string(ORVEX_BINARY_DIR) + "/" + host.program) + " " +
                                host.export_arguments(model, In(work)) + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, orvex_test::ReadText(In(work + "/stderr.txt"))};
  }

  std::vector<std::string> FileNames(const std::string& work) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(In(work))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Geometries and materials of a written geometry file; false when it does not
// read back.
bool ReadBack(const std::string& path, std::vector<std::string>& geometries, std::vector<std::string>& materials) {
  tmxglscene_impexp scene;
  tm2file file;
  const bool loaded =
      file.LoadFile(tmstring(path.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring());
  for (const tmxglgeometry_impexp& g : scene.geometry_list) geometries.push_back(orvex_test::Utf8(g.name));
  for (tmxglmaterial_impexp* m : scene.material_list) {
    materials.push_back(orvex_test::Utf8(m->name));
    delete m;
  }
  return loaded;
}

// The geometry file at `path` reads back and its bounding box is `expected`.
void ExpectBounds(const std::string& path, const orvex_test::box& expected) {
  orvex_test::box bounds;
  ASSERT_TRUE(orvex_test::BoundsOf(path, bounds));
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(bounds.low[k], expected.low[k], 1e-6);
    EXPECT_NEAR(bounds.high[k], expected.high[k], 1e-6);
  }
}

// Lights, cameras and a motion capture: bones without a mesh. Assimp would
// make up a mesh to show the skeleton; no modeller's import does, so each
// exports as the host's empty scene: the same status, the same files, and a
// geometry file, where the host writes one, without geometry or material.
TEST_F(assimp_hosts_test, a_file_with_bones_but_no_mesh_exports_as_the_empty_scene) {
  if (!fs::is_directory(orvex_test::kAssimpTestModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const char* const models[] = {"Collada/lights.dae", "Collada/cameras.dae", "BVH/01_01.bvh"};
  for (const standin* host : Standins()) {
    const run empty = Export(*host, host->empty_scene(dir_.string()), std::string(host->program) + "_empty");
    for (const char* name : models) {
      SCOPED_TRACE(std::string(host->program) + " " + name);
      const std::string work = std::string(host->program) + "_" + fs::path(name).stem().string();
      const run exported = Export(*host, (orvex_test::kAssimpTestModels / name).string(), work);
      EXPECT_EQ(exported.status, empty.status) << exported.said;
      EXPECT_EQ(FileNames(work), FileNames(std::string(host->program) + "_empty"));
      for (const std::string& file : FileNames(work)) {
        const std::string text = orvex_test::ReadText(In(work + "/" + file));
        EXPECT_FALSE(Contains(text, "SkeletonMaterial")) << file;
        EXPECT_FALSE(Contains(text, "weight for bone")) << file;
        if (fs::path(file).extension() != ".qgd") continue;
        std::vector<std::string> geometries, materials;
        EXPECT_TRUE(ReadBack(In(work + "/" + file), geometries, materials)) << file;
        EXPECT_EQ(geometries, std::vector<std::string>{}) << file;
        EXPECT_EQ(materials, std::vector<std::string>{}) << file;
      }
    }
  }
}

// The reader's full stack cannot be had under the limit: it takes a smaller
// one, and the example aircraft exports as it does without the limit.
TEST_F(assimp_hosts_test, the_example_aircraft_exports_whole_under_a_tight_address_space_limit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory: no program of this build runs under ulimit -v";
#endif
  const std::string aircraft = std::string(ORVEX_SOURCE_DIR) + "/examples/max/aircraft.gltf";
  for (const standin* host : Standins()) {
    SCOPED_TRACE(host->program);
    const run unlimited = Export(*host, aircraft, std::string(host->program) + "_unlimited");
    ASSERT_EQ(unlimited.status, 0) << unlimited.said;
    const run tight = Export(*host, aircraft, std::string(host->program) + "_tight", kTightLimit);
    EXPECT_EQ(tight.status, 0) << tight.said;
    const std::vector<uint8_t> written = orvex_test::ReadBytes(In(std::string(host->program) + "_tight/model.qgd"));
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, orvex_test::ReadBytes(In(std::string(host->program) + "_unlimited/model.qgd")));
  }
}

// What stops a read for want of memory is named as such, with the status of a
// host step that failed (1), before any plug-in is loaded: Assimp running out
// (a point cloud whose header promises 10^8 points), and a tree deeper than
// the smaller stack holds though not deeper than the host takes (one level
// more than half the full depth, the most the next smaller stack holds). The
// smaller stack under this limit holds more than the 4096 levels Cinema 4D
// takes, so that host refuses its deep trees as unreadable, as without it.
TEST_F(assimp_hosts_test, running_out_of_memory_is_said_and_is_no_unreadable_model) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory: no program of this build runs under ulimit -v";
#endif
  const std::string cloud = In("cloud.ply");
  std::ofstream(cloud) << "ply\nformat ascii 1.0\nelement vertex 100000000\nproperty float x\nproperty float y\n"
                          "property float z\nend_header\n0 0 0\n";
  const std::string deep = orvex_test::ChainModel(dir_, static_cast<int>(assimp_import::kMaxDepth / 2 + 1));
  struct memory_case {
    const standin* host;
    std::string model;
    std::string said_start;  // after "<program>: out of memory reading model file '<model>': "
    std::string said_end;
  };
  std::vector<memory_case> cases;
  for (const standin* host : Standins()) cases.push_back({host, cloud, "the reader could get no more memory\n", "\n"});
  cases.push_back({&kMax, deep, "its node tree is more than ",
                   " levels deep, the most the reader's stack holds in the memory there is (" +
                       std::to_string(assimp_import::kMaxDepth) + " with more memory)\n"});
  int number = 0;
  for (const memory_case& c : cases) {
    SCOPED_TRACE(std::string(c.host->program) + " " + c.model);
    const std::string work = "memory" + std::to_string(++number);
    const run stopped = Export(*c.host, c.model, work, kTightLimit);
    EXPECT_EQ(stopped.status, 1) << stopped.said;
    const std::string start =
        std::string(c.host->program) + ": out of memory reading model file '" + c.model + "': " + c.said_start;
    EXPECT_TRUE(stopped.said.starts_with(start)) << stopped.said;
    EXPECT_TRUE(stopped.said.ends_with(c.said_end)) << stopped.said;
    EXPECT_FALSE(fs::exists(In(work + "/" + c.host->plugin_log))) << "the plug-in was loaded";
    EXPECT_FALSE(fs::exists(In(work + "/model.qgd")));
  }
}

// An FBX box from the origin to `size` (file units, negative sizes reach
// below zero) in the axis system `axes` (UpAxis, UpAxisSign, FrontAxis,
// FrontAxisSign, CoordAxis, CoordAxisSign) and `centimetres` a file unit.
std::string FbxBox(const std::array<int, 6>& axes, double centimetres, const std::array<double, 3>& size) {
  static const char* const kNames[] = {"UpAxis", "UpAxisSign", "FrontAxis", "FrontAxisSign", "CoordAxis", "CoordAxisSign"};
  std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                     "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n";
  for (size_t k = 0; k < 6; ++k) {
    text += "\t\tP: \"" + std::string(kNames[k]) + "\", \"int\", \"Integer\", \"\"," + std::to_string(axes[k]) + "\n";
  }
  text += "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\"," + std::to_string(centimetres) +
          "\n\t}\n}\nObjects:  {\n\tGeometry: 1000, \"Geometry::Box\", \"Mesh\" {\n\t\tVertices: *24 {\n\t\t\ta: ";
  for (int corner = 0; corner < 8; ++corner) {
    for (int k = 0; k < 3; ++k) {
      text += (corner + k > 0 ? "," : "") + std::to_string(corner & (1 << k) ? size[static_cast<size_t>(k)] : 0.0);
    }
  }
  // Six quads facing out, the last corner of each as -(index + 1).
  text += "\n\t\t}\n\t\tPolygonVertexIndex: *24 {\n\t\t\ta: 0,2,3,-2,4,5,7,-7,0,1,5,-5,2,6,7,-4,0,4,6,-3,1,3,7,-6\n\t\t}\n"
          "\t}\n\tModel: 2000, \"Model::Box\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\n"
          "Connections:  {\n\tC: \"OO\",2000,0\n\tC: \"OO\",1000,2000\n}\n";
  return text;
}

// Each host writes its scene into the geometry file with +Z up, (x, y, z) of
// Assimp's +Y up as (x, -z, y), so that the file's box is the same through
// both. A file in Max's axes (+Z up, front -Y) comes out in its own numbers.
TEST_F(assimp_hosts_test, a_model_comes_out_upright_at_its_true_size_in_the_axes_and_unit_its_file_declares) {
  constexpr std::array<int, 6> kZUp = {2, 1, 1, -1, 0, 1};
  struct size_case {
    std::string name;
    std::string text;    // the file, when not a zip
    std::string zipped;  // the 3MF model part or the zipped AMF file
    orvex_test::box expected;
  };
  const size_case cases[] = {
      // A box 10 m tall along z, as many 3ds Max exports write it, in metres
      // and, 10 x 20 x 30 inches, in inches.
      {"z_up.fbx", FbxBox(kZUp, 100, {1, 1, 10}), "", {{0, 0, 0}, {1, 1, 10}}},
      {"z_up_inch.fbx", FbxBox(kZUp, 2.54, {10, 20, 30}), "", {{0, 0, 0}, {0.254, 0.508, 0.762}}},
      // +X up, front +Z, right -Y: file (x, y, z) is Assimp's (-y, x, z).
      {"x_up.fbx", FbxBox({0, 1, 2, 1, 1, -1}, 100, {10, 1, 1}), "", {{-1, -1, 0}, {0, 0, 10}}},
      // -Y up, front -Z: file (x, y, z) is Assimp's (x, -y, -z).
      {"y_down.fbx", FbxBox({1, -1, 2, -1, 0, 1}, 100, {1, -10, 1}), "", {{0, 0, 0}, {1, 1, 10}}},
      // Left-handed (+Y up, front -Z, right +X): up and front kept, right
      // taken the other way, (x, y, z) is Assimp's (-x, y, -z).
      {"left_handed.fbx", FbxBox({1, 1, 2, -1, 0, 1}, 100, {1, 10, 2}), "", {{-1, 0, 0}, {0, 2, 10}}},
      // Axis systems that are none: an axis twice, one out of range, a sign
      // of 0; the file keeps Assimp's axes, the box lies on its side.
      {"axis_twice.fbx", FbxBox({2, 1, 2, -1, 0, 1}, 100, {1, 1, 10}), "", {{0, -10, 0}, {1, 0, 1}}},
      {"axis_out_of_range.fbx", FbxBox({3, 1, 1, -1, 0, 1}, 100, {1, 1, 10}), "", {{0, -10, 0}, {1, 0, 1}}},
      {"sign_zero.fbx", FbxBox({2, 0, 1, -1, 0, 1}, 100, {1, 1, 10}), "", {{0, -10, 0}, {1, 0, 1}}},
      // 3MF and AMF files, +Z up, in the unit they name (odd case and blanks
      // as a reader takes them), in millimetres when they name none.
      {"box_mm.3mf", "", orvex_test::Box3mfModel("unit=\"millimeter\"", 10, 20, 30), {{0, 0, 0}, {0.01, 0.02, 0.03}}},
      {"box_inch.3mf", "", orvex_test::Box3mfModel("unit=\" Inch \"", 1, 2, 3), {{0, 0, 0}, {0.0254, 0.0508, 0.0762}}},
      {"box_none.3mf", "", orvex_test::Box3mfModel("", 10, 20, 30), {{0, 0, 0}, {0.01, 0.02, 0.03}}},
      {"box_mm.amf", orvex_test::BoxAmf("unit=\"millimeter\"", 10, 20, 30), "", {{0, 0, 0}, {0.01, 0.02, 0.03}}},
      {"box_inch.amf", orvex_test::BoxAmf("unit='INCH'", 1, 2, 3), "", {{0, 0, 0}, {0.0254, 0.0508, 0.0762}}},
      {"box_none.amf", orvex_test::BoxAmf("", 10, 20, 30), "", {{0, 0, 0}, {0.01, 0.02, 0.03}}},
  };
  for (const size_case& c : cases) {
    const std::string model = In(c.name);
    if (c.zipped.empty()) {
      std::ofstream(model) << c.text;
    } else {
      ASSERT_TRUE(orvex_test::Write3mf(model, c.zipped));
    }
    for (const standin* host : Standins()) {
      SCOPED_TRACE(std::string(host->program) + " " + c.name);
      const std::string work = std::string(host->program) + "_" + c.name;
      const run exported = Export(*host, model, work);
      ASSERT_EQ(exported.status, 0) << exported.said;
      ExpectBounds(In(work + "/model.qgd"), c.expected);
    }
  }
}

// A unit no reader knows is refused as the file's fault (the size would be a
// guess), with the names the format takes (Assimp's AMF reader refuses such a
// file itself); a damaged 3MF zip is refused before Assimp reads it; a zipped
// AMF file, which Assimp does not read, gets Assimp's own reason. No plug-in
// is loaded.
TEST_F(assimp_hosts_test, a_model_whose_unit_is_unknown_or_that_assimp_refuses_is_not_exported) {
  const std::string furlong_3mf = In("furlong.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(furlong_3mf, orvex_test::Box3mfModel("unit=\"furlong\"", 1, 1, 1)));
  const std::string yard_amf = In("yard.amf");
  std::ofstream(yard_amf) << orvex_test::BoxAmf("unit=\"yard\"", 1, 1, 1);
  const std::string damaged = In("damaged.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(damaged, orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)));
  fs::resize_file(damaged, fs::file_size(damaged) / 2);
  const std::string zipped_amf = In("zipped.amf");
  ASSERT_TRUE(orvex_test::WriteZip(zipped_amf, {{"zipped.amf", orvex_test::BoxAmf("unit=\"inch\"", 1, 1, 1)}}));
  struct refusal {
    std::string model;
    std::string reason;  // after "cannot read model file '<model>': "; empty: Assimp's
  };
  const refusal cases[] = {
      {furlong_3mf, "its unit \"furlong\" is none of micron, millimeter, centimeter, inch, foot, meter\n"},
      {yard_amf, ""},
      {damaged, "it is no zip file that can be read\n"},
      {zipped_amf, ""},
  };
  int number = 0;
  for (const refusal& c : cases) {
    for (const standin* host : Standins()) {
      SCOPED_TRACE(std::string(host->program) + " " + c.model);
      const std::string work = "refused" + std::to_string(++number);
      const run refused = Export(*host, c.model, work);
      EXPECT_EQ(refused.status, 2) << refused.said;
      const std::string start = std::string(host->program) + ": cannot read model file '" + c.model + "': ";
      EXPECT_TRUE(refused.said.starts_with(start + c.reason)) << refused.said;
      if (c.reason.empty()) {
        EXPECT_FALSE(Contains(refused.said, "its unit")) << refused.said;
      }
      EXPECT_FALSE(fs::exists(In(work + "/" + host->plugin_log))) << "the plug-in was loaded";
      EXPECT_FALSE(fs::exists(In(work + "/model.qgd")));
    }
  }
}

// ---- 3MF packages that Assimp's reader would stop on or could read otherwise

std::string ModelRelationships(const std::vector<std::string>& relationships) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const std::string& r : relationships) text += "<Relationship " + r + "/>";
  return text + "</Relationships>\n";
}

// A damaged package is refused before Assimp reads it (which would stop the
// process): a model part missing, named by an absolute path or one outside
// the package, or encrypted; a damaged package under another name, which
// Assimp tries as 3MF too. A package read whole
// comes out at the size of the part Assimp reads in that part's own unit:
// the part whose relationship type is the model type exactly, found as
// Assimp finds its target. The metre part holds a box 1 x 2 x 3, the usual
// millimetre part one 10 x 20 x 30, or 1000 x 2000 x 3000 where the parts
// stand for the same box, so that a unit taken from the other part shows.
TEST_F(assimp_hosts_test, a_3mf_package_is_read_from_the_part_assimp_reads_or_refused) {
  const std::string type = "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"";
  const std::string upper = "Type=\"HTTP://SCHEMAS.MICROSOFT.COM/3DMANUFACTURING/2013/01/3DMODEL\"";
  const std::string metres = orvex_test::Box3mfModel("unit=\"meter\"", 1, 2, 3);
  const std::string small_mm = orvex_test::Box3mfModel("unit=\"millimeter\"", 10, 20, 30);
  const std::string same_mm = orvex_test::Box3mfModel("unit=\"millimeter\"", 1000, 2000, 3000);
  struct package_case {
    std::string name;
    std::vector<std::string> relationships;
    const std::string* usual;  // the millimetre part
    std::string encrypted;     // entry
    std::string refused;       // after "cannot read model file '<model>': "; empty: exported
    orvex_test::box expected = {};
  };
  const orvex_test::box kMetreBox = {{0, 0, 0}, {1, 2, 3}};
  const package_case cases[] = {
      {"missing.3mf", {"Id=\"r\" Target=\"/3D/none.model\" " + type}, &small_mm, "",
       "its model part '/3D/none.model' is missing\n"},
      {"absolute.3mf", {"Id=\"r\" Target=\"/etc/hostname\" " + type}, &small_mm, "",
       "its model part '/etc/hostname' is missing\n"},
      {"outside.3mf", {"Id=\"r\" Target=\"../../3D/none.model\" " + type}, &small_mm, "",
       "its model part '../../3D/none.model' is missing\n"},
      {"encrypted.3mf", {"Id=\"r\" Target=\"/3D/3dmodel.model\" " + type}, &small_mm, "3D/3dmodel.model",
       "its model part '/3D/3dmodel.model' is encrypted\n"},
      {"package.zip", {"Id=\"r\" Target=\"/3D/none.model\" " + type}, &small_mm, "",
       "its model part '/3D/none.model' is missing\n"},
      {"upper_type.3mf", {"Id=\"m\" Target=\"/3D/m.model\" " + upper, "Id=\"r\" Target=\"/3D/3dmodel.model\" " + type},
       &small_mm, "", "", {{0, 0, 0}, {0.01, 0.02, 0.03}}},
      {"first.3mf", {"Id=\"m\" Target=\"/3D/m.model\" " + type, "Id=\"r\" Target=\"/3D/3dmodel.model\" " + type},
       &same_mm, "", "", kMetreBox},
      {"no_id.3mf", {"Target=\"/3D/m.model\" " + type, "Id=\"r\" Target=\"/3D/3dmodel.model\" " + type}, &same_mm,
       "", "", kMetreBox},
      {"referenced.3mf",
       {"Id=\"m\" Target=\"/3D/&#109;.model\" Type=\"http&#x3A;//schemas.microsoft.com/3dmanufacturing/2013/01/"
        "3dmodel\"",
        "Id=\"r\" Target=\"/3D/3dmodel.model\" " + type},
       &same_mm, "", "", kMetreBox},
      {"up.3mf", {"Id=\"m\" Target=\"/../3D/m.model\" " + type}, &same_mm, "", "", kMetreBox},
      {"double_slash.3mf", {"Id=\"m\" Target=\"//3D/m.model\" " + type}, &same_mm, "", "", kMetreBox},
      {"backslash.3mf", {"Id=\"m\" Target=\"\\3D\\m.model\" " + type}, &same_mm, "", "", kMetreBox},
      {"folded.3mf", {"Id=\"m\" Target=\"/3D/x/../m.model\" " + type}, &same_mm, "", "", kMetreBox},
  };
  int number = 0;
  for (const package_case& c : cases) {
    const std::string model = In(c.name);
    ASSERT_TRUE(orvex_test::WriteZip(model,
                             {{"3D/3dmodel.model", *c.usual}, {"3D/m.model", metres},
                              {"_rels/.rels", ModelRelationships(c.relationships)}},
                             c.encrypted));
    for (const standin* host : Standins()) {
      SCOPED_TRACE(std::string(host->program) + " " + c.name);
      const std::string work = "package" + std::to_string(++number);
      const run exported = Export(*host, model, work);
      if (!c.refused.empty()) {
        EXPECT_EQ(exported.status, 2) << exported.said;
        EXPECT_EQ(exported.said, std::string(host->program) + ": cannot read model file '" + model + "': " + c.refused);
        EXPECT_FALSE(fs::exists(In(work + "/" + host->plugin_log))) << "the plug-in was loaded";
        EXPECT_FALSE(fs::exists(In(work + "/model.qgd")));
        continue;
      }
      ASSERT_EQ(exported.status, 0) << exported.said;
      ExpectBounds(In(work + "/model.qgd"), c.expected);
    }
  }
}

// A 1 x 1 PNG picture, whole.
const std::string kPng("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
                       "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\xDA"
                       "\x63\xF8\xDF\xC0\x00\x00\x04\x01\x01\x80\xFB\xD7\xCB\xF1\x00\x00\x00\x00\x49\x45\x4E\x44"
                       "\xAE\x42\x60\x82",
                       69);

// A package as slicers write it: content types, relationships that name the
// model part and a thumbnail, the model part (a box 10 x 20 x 30 mm), the
// thumbnail "Metadata/thumbnail.png", and `more` parts.
std::vector<orvex_test::zip_entry> SlicerPackage(const std::vector<orvex_test::zip_entry>& more = {},
                                                 const std::string& thumbnail_target = "/Metadata/thumbnail.png") {
  std::vector<orvex_test::zip_entry> entries = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
       "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>\n"},
      {"_rels/.rels",
       ModelRelationships({"Target=\"/3D/3dmodel.model\" Id=\"rel-1\" "
                           "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"",
                           "Target=\"" + thumbnail_target +
                               "\" Id=\"rel-2\" "
                               "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                               "thumbnail\""})},
      {"3D/3dmodel.model", orvex_test::Box3mfModel("unit=\"millimeter\"", 10, 20, 30)},
      {"Metadata/thumbnail.png", kPng},
  };
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// Assimp's 3MF reader loads every part named as a thumbnail picture into the
// scene, then frees it twice (the hosts crashed on nearly every package a
// slicer writes): such parts are hidden from it, and each package comes out
// as it would without them, upright at its declared size, through both hosts
// and both widths. The same holds for a package or an AMF file under a name
// that does not say what it is, which Assimp reads by its content: the unit
// and axes follow the reader Assimp used. Where the element Assimp reads is
// not the root another reader would read (a nested AMF, a second model in
// the model part), the file is refused.
TEST_F(assimp_hosts_test, a_package_with_pictures_or_a_file_of_any_name_comes_out_as_assimp_reads_it) {
  const std::string slicer = In("slicer.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(slicer, SlicerPackage()));
  // Thumbnails in other folders and of other cases, several, one encrypted,
  // one the model's texture too, a thumbnail relationship naming the model.
  std::string textured_model = orvex_test::Box3mfModel("unit=\"millimeter\"", 10, 20, 30);
  textured_model.replace(textured_model.find("<resources>"), 11,
                         "<resources><texture2d id=\"5\" path=\"/3D/Textures/thumbnail.png\" "
                         "contenttype=\"image/png\"/>");
  const std::string pictures = In("pictures.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(pictures,
                                   SlicerPackage({{"Metadata/plate_1_thumbnail.PNG", kPng},
                                                  {"Auxiliaries/.thumbnails/thumbnail_3mf.jpg", "not a picture"},
                                                  {"thumbnail.png", kPng},
                                                  {"3D/Textures/thumbnail.png", kPng},
                                                  {"Metadata/secret_thumbnail.png", kPng}},
                                                 "/3D/3dmodel.model"),
                                   "Metadata/secret_thumbnail.png"));
  ASSERT_TRUE(orvex_test::WriteZip(In("textured.3mf"), [&] {
    auto entries = SlicerPackage({{"3D/Textures/thumbnail.png", kPng}});
    entries[2].data = textured_model;
    return entries;
  }()));
  const std::string amf = orvex_test::BoxAmf("unit=\"millimeter\"", 10, 20, 30);
  for (const char* name : {"box.xml", "box_amf", "BOX.AMF"}) std::ofstream(In(name)) << amf;
  for (const char* name : {"slicer.zip", "slicer", "SLICER.3MF"}) fs::copy_file(slicer, In(name));
  // Read as two: Assimp reads the inner amf, in inches, and the model in
  // millimetres; another reader the outer root, in metres.
  std::ofstream(In("nested.amf")) << "<a:amf xmlns:a=\"urn:amf\" unit=\"meter\">" << amf.substr(amf.find("<amf"))
                                 << "</a:amf>";
  ASSERT_TRUE(orvex_test::Write3mf(
      In("two_models.3mf"),
      "<p:model xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" unit=\"meter\"/>" +
          orvex_test::Box3mfModel("unit=\"millimeter\"", 10, 20, 30)));
  struct file_case {
    std::string name;
    std::string refused;  // after "cannot read model file '<model>': its unit cannot be read: "; empty: exported
  };
  const file_case cases[] = {
      {"slicer.3mf", ""}, {"pictures.3mf", ""}, {"textured.3mf", ""}, {"slicer.zip", ""}, {"slicer", ""},
      {"SLICER.3MF", ""}, {"box.xml", ""},      {"box_amf", ""},      {"BOX.AMF", ""},
      {"nested.amf", "its root element is not <amf>\n"},
      {"two_models.3mf", "its root element is not <model>\n"},
  };
  int number = 0;
  for (const file_case& c : cases) {
    const std::string model = In(c.name);
    for (const standin* host : Standins()) {
      SCOPED_TRACE(std::string(host->program) + " " + c.name);
      const std::string work = "named" + std::to_string(++number);
      const run exported = Export(*host, model, work);
      if (!c.refused.empty()) {
        EXPECT_EQ(exported.status, 2) << exported.said;
        EXPECT_EQ(exported.said, std::string(host->program) + ": cannot read model file '" + model +
                                     "': its unit cannot be read: " + c.refused);
        EXPECT_FALSE(fs::exists(In(work + "/model.qgd")));
        continue;
      }
      EXPECT_EQ(exported.status, 0) << exported.said;
      if (exported.status == 0) ExpectBounds(In(work + "/model.qgd"), {{0, 0, 0}, {0.01, 0.02, 0.03}});
    }
  }
}

// A "C" face as one OBJ face: the ring between radii 1 m and
// 0.9 m from 30 to 330 degrees, 256 straight segments on each arc (514
// corners), centred (centre_x, 0, 0). Area 0.4974 m^2.
std::string CFaceObj(double centre_x) {
  constexpr int kSegments = 256;
  std::string text = "o C\n";
  char line[96];
  for (int arc = 0; arc < 2; ++arc) {
    const double radius = arc == 0 ? 1.0 : 0.9;
    for (int k = 0; k <= kSegments; ++k) {
      const int step = arc == 0 ? k : kSegments - k;
      const double angle = M_PI / 6 + 5 * M_PI / 3 * step / kSegments;
      std::snprintf(line, sizeof line, "v %.12g %.12g 0\n", centre_x + radius * std::cos(angle),
                    radius * std::sin(angle));
      text += line;
    }
  }
  text += "f";
  for (int k = 1; k <= 2 * kSegments + 2; ++k) text += " " + std::to_string(k);
  return text + "\n";
}

// A finely divided concave face far from the origin: the C face 1000 m out,
// whose corners, rounded to float, each bent back by less than the cover's
// old tolerance there, came out of both hosts as the fan around its first
// corner, 512 triangles of 5.63 m^2, 2.57 m^2 of them facing backwards. Each
// host writes 512 triangles that cover it: their areas add up to the face's
// own (that of its float corners, within a thousandth of the exact ring
// piece's) and none faces backwards.
TEST_F(assimp_hosts_test, a_finely_divided_concave_face_far_out_comes_out_as_the_triangles_that_cover_it) {
  const std::string model = In("c_face.obj");
  std::ofstream(model) << CFaceObj(1000);
  for (const standin* host : Standins()) {
    SCOPED_TRACE(host->program);
    const std::string work = std::string(host->program) + "_c_face";
    const run exported = Export(*host, model, work);
    ASSERT_EQ(exported.status, 0) << exported.said;
    // Each triangle's vector area (normal times area) as the file places it.
    std::vector<std::array<double, 3>> triangles;
    ASSERT_TRUE(orvex_test::TriangleAreas(In(work + "/model.qgd"), triangles));
    EXPECT_EQ(triangles.size(), 512u);
    const auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
      return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    std::array<double, 3> total{};
    double area = 0;
    for (const auto& t : triangles) {
      area += std::sqrt(dot(t, t));
      for (int k = 0; k < 3; ++k) total[k] += t[k];
    }
    const double face = std::sqrt(dot(total, total));  // the face's own area
    EXPECT_NEAR(face, 0.4974, 5e-4);
    EXPECT_NEAR(area, face, 1e-9);
    int backwards = 0;
    for (const auto& t : triangles) backwards += dot(t, total) < -1e-12 ? 1 : 0;
    EXPECT_EQ(backwards, 0);
  }
}

// A thin face a few float steps across, 300 m from the origin, of 7 corners:
// clipping its tip as a zero-width spike made an edge that ran through
// another corner, and the outline crossed itself; both hosts wrote triangles
// of 2.4 times its area, facing backwards over 72 % of it. Each now writes 5
// triangles that face the way it does, so that their areas along its normal
// add up to its own.
TEST_F(assimp_hosts_test, a_thin_face_comes_out_as_the_triangles_that_cover_it) {
  const std::string model = In("sliver.obj");
  std::ofstream(model) << "o sliver\n"
                          "v -302.962219 -263.063965 -41.6039238\n"
                          "v -302.962097 -263.064148 -41.6028709\n"
                          "v -302.962036 -263.065155 -41.6023483\n"
                          "v -302.962006 -263.065155 -41.6021996\n"
                          "v -302.962006 -263.065186 -41.6021233\n"
                          "v -302.962006 -263.065186 -41.602047\n"
                          "v -302.962219 -263.06311 -41.6036186\n"
                          "f 1 2 3 4 5 6 7\n";
  using vec = std::array<double, 3>;
  for (const standin* host : Standins()) {
    SCOPED_TRACE(host->program);
    const std::string work = std::string(host->program) + "_sliver";
    const run exported = Export(*host, model, work);
    ASSERT_EQ(exported.status, 0) << exported.said;
    std::vector<vec> triangles;  // each one's vector area: normal times area
    ASSERT_TRUE(orvex_test::TriangleAreas(In(work + "/model.qgd"), triangles));
    ASSERT_EQ(triangles.size(), 5u);
    const orvex_test::face_cover cover = orvex_test::CoverOfFace(triangles);
    EXPECT_NEAR(cover.face, 6.6e-7, 0.1e-7);  // m^2, that of the float corners as written
    EXPECT_GT(cover.least, 0) << "a triangle faces backwards";
    EXPECT_NEAR(cover.along, cover.face, 1e-9 * cover.face);
  }
}

}  // namespace
