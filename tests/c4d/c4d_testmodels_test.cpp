// The public test models that Debian's assimp-testmodels ships: every model
// Assimp reads goes through c4d-standin and the R19 plug-in's 1:1 saver to a
// geometry file that reads back with the model's triangle count.
//
// The models are split into shards by their place in the sorted list, each
// shard a test case of its own, so that CTest runs them side by side. The
// folder "invalid" holds files made to break Assimp itself (one of them keeps
// it busy for minutes) and is left out. The sanitizer build skips the test:
// there it takes minutes, and several of Assimp's own readers leak, which the
// leak checker reports as a failed run; the small models of
// c4d_assimp_loader_test cover the loader and the plug-in there.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/assimp_test_models.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

constexpr int kShards = 8;

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The plug-in leaves out, with a kept error, a polygon that uses a non-finite position,
// normal, colour or uv (Assimp reads such values from some files and computes them for
// degenerate faces): such faces are not expected in the file.
bool FaceIsFinite(const aiMesh& mesh, const aiFace& face) {
  for (unsigned c = 0; c < face.mNumIndices; ++c) {
    const unsigned v = face.mIndices[c];
    if (!Finite(mesh.mVertices[v])) return false;
    if (mesh.mNormals != nullptr && !Finite(mesh.mNormals[v])) return false;
    for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++set) {
      if (mesh.mTextureCoords[set] != nullptr && !Finite(mesh.mTextureCoords[set][v])) return false;
    }
    if (mesh.mColors[0] != nullptr) {
      const aiColor4D& colour = mesh.mColors[0][v];
      if (!std::isfinite(colour.r) || !std::isfinite(colour.g) || !std::isfinite(colour.b) || !std::isfinite(colour.a)) {
        return false;
      }
    }
  }
  return true;
}

// The model's triangles as Assimp reads it: every face of n >= 3 corners is
// n - 2 triangles, counted once for every node that shows its mesh. False when
// Assimp cannot read the file.
bool ModelTriangles(const std::string& path, uint64_t& triangles) {
  Assimp::Importer importer;
  // As the host reads: no mesh made up to show the skeleton of a file without meshes.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
  if (scene == nullptr || scene->mRootNode == nullptr) return false;
  triangles = 0;
  std::vector<const aiNode*> nodes = {scene->mRootNode};
  while (!nodes.empty()) {
    const aiNode* node = nodes.back();
    nodes.pop_back();
    for (unsigned k = 0; k < node->mNumMeshes; ++k) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[k]];
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices >= 3 && FaceIsFinite(*mesh, face)) triangles += face.mNumIndices - 2;
      }
    }
    nodes.insert(nodes.end(), node->mChildren, node->mChildren + node->mNumChildren);
  }
  return true;
}

// The triangles of a written geometry file; false when it does not read back.
bool FileTriangles(const std::string& path, uint64_t& triangles) {
  tmxglscene_impexp scene;
  tm2file file;
  const bool loaded =
      file.LoadFile(tmstring(path.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring());
  triangles = 0;
  for (const tmxglgeometry_impexp& g : scene.geometry_list) {
    for (const tmxglpatch_impexp& p : g.patch_list) triangles += p.num_faces;
  }
  for (tmxglmaterial_impexp* m : scene.material_list) delete m;
  return loaded;
}

// Whether every error the host printed is one that the model itself causes:
// meshes of points or lines only (no surface to export), a textured material
// on a mesh without uvs (the user must unwrap it), faces with values that are
// not finite, and a model left with nothing to export by these.
bool OnlyErrorsOfTheModel(const std::string& said) {
  static const char* const kOfTheModel[] = {"texture tag has no uvw tag", ") or polygons (0)",
                                            "values that are not finite numbers", "nothing to export"};
  std::istringstream lines(said);
  std::string line;
  int errors = 0;
  while (std::getline(lines, line)) {
    if (line.find("ERROR") == std::string::npos && line.find("nothing to export") == std::string::npos) continue;
    ++errors;
    bool known = false;
    for (const char* reason : kOfTheModel) known = known || line.find(reason) != std::string::npos;
    if (!known) return false;
  }
  return errors > 0;
}

class c4d_testmodels_test : public orvex_test::temp_folder_test, public testing::WithParamInterface<int> {
 protected:
  c4d_testmodels_test() : temp_folder_test("c4d_testmodels_") {}
};

TEST_P(c4d_testmodels_test, every_model_assimp_reads_exports_whole_and_reads_back) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "left to the build without sanitizers";
#endif
  if (!std::filesystem::is_directory(orvex_test::kAssimpTestModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
  tmmodels_startup::ForCinema4D();
  const std::vector<std::filesystem::path> files = orvex_test::AssimpTestModelFiles(orvex_test::kAssimpTestModels);
  ASSERT_FALSE(files.empty());
  int exported = 0;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards) {
    const std::string model = files[i].string();
    uint64_t expected = 0;
    if (!ModelTriangles(model, expected)) continue;
    SCOPED_TRACE(model + " (" + std::to_string(expected) + " triangles)");
    const std::string work = In(std::to_string(i));
    const std::string out = work + "/model.qgd";
    const std::string command = std::string("'") + ORVEX_BINARY_DIR + "/c4d-standin' --plugin '" +
                                ORVEX_PLUGIN_DIR + "/orvex-c4d-r19-to-qgd.cdl64' --cwd '" + work + "' --report '" +
                                work + ".report.txt' save 1002962 '" + model + "' '" + out + "' >/dev/null 2>'" +
                                work + ".stderr.txt'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string said = orvex_test::ReadText(work + ".stderr.txt");
    if (WEXITSTATUS(status) == 1) {
      // A model the user must mend first fails the save, and says why.
      EXPECT_TRUE(OnlyErrorsOfTheModel(said)) << said;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    }
    ++exported;
    // A model without triangles (points and lines only) writes no file.
    if (expected == 0 && !std::filesystem::exists(out)) continue;
    uint64_t written = 0;
    EXPECT_TRUE(FileTriangles(out, written)) << "does not read back";
    EXPECT_EQ(written, expected);
  }
  EXPECT_GT(exported, 0);
}

INSTANTIATE_TEST_SUITE_P(shard, c4d_testmodels_test, testing::Range(0, kShards));

}  // namespace
