// Feeds arbitrary bytes to the AC3D importer as the modeller would: the
// plug-in's import callback on a file, with the stand-in modeller behind the
// host functions. The first byte chooses what the rest is: even, the geometry
// file itself; odd, the texture descriptor of a good geometry file's texture.
// Whatever the bytes, the import must return a group and keep the host's
// contract.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tmcompress.h"
#include "hosts/ac3d/ac3d_standin.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_test_support.h"

namespace {

std::string g_folder;  // every file of this target lives here

std::string In(const char* name) { return g_folder + "/" + name; }

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

// A good geometry file whose one material has the diffuse texture
// <folder>/tex, so that the descriptor <folder>/tex.ttx is looked up and read.
void WriteTexturedGeometry(const std::string& path) {
  tmxglscene_impexp scene;
  auto* material = new tmxglmaterial_impexp(tmstring("m"));
  tm_tmtexture_index_pair_impexp entry;
  entry.channel = tmstring("diffuse");
  entry.name = tmstring(In("tex").c_str());
  material->texture_list.PushBackMove(std::move(entry));
  scene.material_list.PushBack(material);
  tmxglgeometry_impexp geometry;
  geometry.name = tmstring("g");
  tmxglpatch_impexp patch;
  patch.num_vertices = 3;
  patch.num_faces = 1;
  patch.vertex_format_size = 5;
  for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
  patch.vertex_attrib_size[0] = 3;
  patch.vertex_attrib_offset[0] = 0;
  patch.vertex_attrib_size[4] = 2;
  patch.vertex_attrib_offset[4] = 3;
  for (double d : {0., 0., 0., 0., 0., 1., 0., 0., 1., 0., 0., 1., 0., 0., 1.}) patch.vertex_list.PushBack(d);
  for (uint32_t i = 0; i < 3; ++i) patch.index_list.PushBack(i);
  patch.material = material;
  geometry.AppendPatch(std::move(patch));
  scene.AppendGeometry(std::move(geometry));
  scene.Save(tmstring(path.c_str()), tmstring());
  delete material;
  scene.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  tmcompress::SetSizeLimit(uint64_t(64) << 20);
  std::string folder = (std::filesystem::temp_directory_path() / "orvex_ac3d_import_fuzz_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  g_folder = folder;
  std::atexit(RemoveFolder);
  WriteTexturedGeometry(In("textured.qgd"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool descriptor = (data[0] & 1) != 0;
  {
    std::ofstream out(In(descriptor ? "tex.ttx" : "input.qgd"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  ac3d_standin::Reset();
  std::string name = In(descriptor ? "textured.qgd" : "input.qgd");
  ac_object* group = orvex_ac3d_to_qgd::ImportFile(name.data());
  // A geometry file that does not load gives no object; the good geometry
  // file with a damaged texture descriptor still imports.
  if ((descriptor && group == nullptr) || !ac3d_standin::standin().violations.empty()) std::abort();
  ac3d_standin::Reset();
  return 0;
}
