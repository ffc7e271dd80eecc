// The rules both Assimp loaders follow, on scenes made in memory: which root
// node is the file's own and what a material's texture file is called.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cstring>
#include <string>

#include "hosts/common/assimp_import.h"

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

}  // namespace
