// Feeds arbitrary bytes to the geometry file reader the way an importer uses
// it: load into an exchange scene, drop the patches that fail the check, bind
// the patch materials, then walk every face's vertices through the index list.
// Anything the check lets through must be safe to walk.
#include <cstddef>
#include <cstdint>

#include "core/tm2file.h"
#include "core/tmcompress.h"
#include "models/tmprofile.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_test_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  tmprofile::Set(tmhost_profile::ac3d);
  tmcompress::SetSizeLimit(uint64_t(64) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tmxglscene_impexp scene;
  tm2file file;
  file.image.AppendBytes(data, size);
  tm2link_context links;
  // Whatever the load returns, the materials it made are in material_list (a
  // list named twice keeps the elements of both records) and belong to us.
  file.Load(tmstring("fuzz.qgd"), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring(), links);

  scene.DropInconsistentPatches();
  scene.BindPatchMaterials();

  double sum = 0.0;
  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    for (const tmxglpatch_impexp& patch : geometry.patch_list) {
      const uint64_t format = static_cast<uint64_t>(patch.vertex_format_size);
      for (uint64_t face = 0; face < patch.num_faces; ++face) {
        for (uint64_t corner = 0; corner < 3; ++corner) {
          const double* vertex = patch.vertex_list.Data() + patch.index_list[3 * face + corner] * format;
          for (int s = 0; s < tmxglpatch_impexp::kSlotCount; ++s) {
            for (int32_t w = 0; w < patch.vertex_attrib_size[s]; ++w)
              sum += vertex[patch.vertex_attrib_offset[s] + w];
          }
        }
        if (!patch.face_attrib_list.IsEmpty()) sum += patch.face_attrib_list[face];
      }
      if (patch.material != nullptr) sum += static_cast<double>(patch.material->texture_list.Count());
    }
  }
  volatile double sink = sum;
  (void)sink;

  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  scene.Clear();
  return 0;
}
