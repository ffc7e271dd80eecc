// The rules both Assimp loaders follow, on scenes made in memory: which root
// node is the file's own and what a material's texture file is called; and
// how a read that fails tells memory running out from an unreadable file.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "hosts/common/assimp_import.h"
#include "hosts/common/host_report.h"
#include "tests/support/assimp_test_models.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

TEST(assimp_import, the_root_is_kept_when_it_holds_meshes_or_is_a_gltf_files_own_top_node) {
  struct root_case {
    const char* path;
    const char* root_name;
    bool meshes;
    bool kept;
  };
  const root_case cases[] = {
      {"model.gltf", "Top", false, true},        // glTF: the file's one top node
      {"dir/model.GLB", "Top", false, true},     // extension in any case
      {"model.gltf", "ROOT", false, false},      // glTF's wrapper over several top nodes
      {"model.fbx", "RootNode", false, false},   // other readers always wrap
      {"model.dae", "Scene", true, true},        // a root with meshes is an object
      {"dir.gltf/model", "Top", false, false},   // a dot in a folder is no extension
      {"model", "Top", false, false},
  };
  for (const root_case& c : cases) {
    aiScene scene;
    scene.mRootNode = new aiNode(c.root_name);
    if (c.meshes) {
      scene.mRootNode->mNumMeshes = 1;
      scene.mRootNode->mMeshes = new unsigned[1]{0};
    }
    EXPECT_EQ(assimp_import::KeepsRoot(c.path, scene), c.kept) << c.path << " " << c.root_name;
  }
}

TEST(assimp_import, an_embedded_texture_is_named_by_its_own_file_name_or_by_its_index_and_format) {
  aiScene scene;
  scene.mNumTextures = 3;
  scene.mTextures = new aiTexture*[3];
  for (unsigned i = 0; i < 3; ++i) scene.mTextures[i] = new aiTexture();
  scene.mTextures[0]->mFilename.Set("inner/wood.jpg");
  scene.mTextures[1]->mHeight = 0;  // compressed, with its format
  std::strcpy(scene.mTextures[1]->achFormatHint, "jpg");
  scene.mTextures[2]->mHeight = 4;  // raw texels: no format of its own
  scene.mTextures[2]->mWidth = 4;

  struct name_case {
    const char* reference;
    const char* name;
  };
  const name_case cases[] = {
      {"textures/brick.png", "textures/brick.png"},  // a file beside the model
      {"*0", "inner/wood.jpg"},
      {"*1", "embedded1.jpg"},
      {"*2", "embedded2.png"},
      {"*7", "embedded7.png"},  // an index the file does not hold
  };
  for (const name_case& c : cases) {
    EXPECT_EQ(assimp_import::TextureFileName(scene, aiString(c.reference)), c.name) << c.reference;
  }
}

class assimp_import_files : public orvex_test::temp_folder_test {
 protected:
  assimp_import_files() : temp_folder_test("assimp_import_") {}
};

// The caller's use of the scene (the loaders' conversion) running out of
// memory is said as memory, with a host step's status; any other failure,
// there or in the file, is the model's.
TEST_F(assimp_import_files, a_failed_read_says_whether_memory_or_the_file_stopped_it) {
  const std::string good = orvex_test::ChainModel(dir_, 2);
  const std::string damaged = In("damaged.gltf");
  std::ofstream(damaged) << "{ \"asset\": {";
  struct failure_case {
    const char* what;
    std::string path;
    void (*use)(const aiScene&);
    std::string error_start;
    int status;
  };
  const failure_case cases[] = {
      {"use runs out of memory", good, [](const aiScene&) { throw std::bad_alloc(); },
       "out of memory reading model file '" + good + "': the reader could get no more memory", 1},
      {"use fails otherwise", good, [](const aiScene&) { throw std::runtime_error("no such material"); },
       "cannot read model file '" + good + "': no such material", 2},
      {"the file is damaged", damaged, [](const aiScene&) {}, "cannot read model file '" + damaged + "': ", 2},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(assimp_import::Read(c.path, 0, nullptr, c.use, &error));
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    EXPECT_EQ(assimp_import::ExitStatus(error), c.status);
  }
}

}  // namespace
