// Imports through the stand-in modeller with the real plug-in loaded, and
// geometry files made with the models for them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"
#include "models/tmxglscene_impexp.h"
#include "tests/ac3d_import/import_test_support.h"

namespace orvex_ac3d_import_test {

inline const char* PluginPath() { return ORVEX_PLUGIN_DIR "/orvex_ac3d_to_qgd.p"; }

class import_host_test : public scratch_cwd_test {
 protected:
  void SetUp() override {
    scratch_cwd_test::SetUp();
    ac3d_standin::Reset();
    std::string error;
    ASSERT_TRUE(plugin_.Load(PluginPath(), error)) << error;
  }
  void TearDown() override {
    std::string all;
    for (const std::string& v : ac3d_standin::standin().violations) all += v + "\n";
    EXPECT_TRUE(ac3d_standin::standin().violations.empty()) << all;
    plugin_.Unload();
    ac3d_standin::Reset();
    scratch_cwd_test::TearDown();
  }

  ac_object* Import(const std::string& file) {
    ac_object* group = nullptr;
    EXPECT_TRUE(plugin_.Import(file, group));
    return group;
  }
  bool Export(const std::string& file) {
    int result = 0;
    return plugin_.Export(file, result) && result == 1;
  }

  // The plug-in's own log: before any export it writes "tm.log" in the
  // current folder, with tags.
  std::vector<std::string> PluginLog() const { return ParseLogLines(orvex_test::ReadText(dir_ / "tm.log")); }
  bool PluginLogHas(const std::string& line) const {
    const std::vector<std::string> lines = PluginLog();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string PluginLogText() const { return orvex_test::ReadText(dir_ / "tm.log"); }

  ac3d_standin::plugin plugin_;
};

// --- geometry files made with the models -----------------------------------

// A patch of `triangles` triangles along x, one vertex per corner: format 8
// (position, normal, uv at 6) when textured, else 6 without uv, as the
// exporter writes them.
inline tmxglpatch_impexp MakePatch(tmxglmaterial_impexp* material, int triangles, bool textured = true) {
  tmxglpatch_impexp patch;
  const int32_t format = textured ? 8 : 6;
  patch.vertex_format_size = format;
  for (int s = 0; s < 8; ++s) {
    patch.vertex_attrib_size[s] = 0;
    patch.vertex_attrib_offset[s] = -1;
  }
  patch.vertex_attrib_size[0] = 3;
  patch.vertex_attrib_offset[0] = 0;
  patch.vertex_attrib_size[1] = 3;
  patch.vertex_attrib_offset[1] = 3;
  if (textured) {
    patch.vertex_attrib_size[4] = 2;
    patch.vertex_attrib_offset[4] = 6;
  }
  for (int t = 0; t < triangles; ++t) {
    const double corners[3][5] = {{double(t), 0, 0, 0, 0}, {double(t) + 1, 0, 0, 1, 0}, {double(t), 1, 0, 0, 1}};
    for (const auto& c : corners) {
      for (int w = 0; w < 3; ++w) patch.vertex_list.PushBack(c[w]);
      for (double n : {0.0, 0.0, 1.0}) patch.vertex_list.PushBack(n);
      if (textured) {
        patch.vertex_list.PushBack(c[3]);
        patch.vertex_list.PushBack(c[4]);
      }
    }
  }
  patch.num_vertices = static_cast<uint32_t>(3 * triangles);
  patch.num_faces = static_cast<uint32_t>(triangles);
  for (uint32_t i = 0; i < patch.num_vertices; ++i) patch.index_list.PushBack(i);
  patch.material = material;
  return patch;
}

inline tm_tmtexture_index_pair_impexp MakeEntry(const char* channel, const char* name, float uvscaling = 1.0f) {
  tm_tmtexture_index_pair_impexp entry;
  entry.channel = tmstring(channel);
  entry.name = tmstring(name);
  entry.uvscaling = uvscaling;
  return entry;
}

// A scene that owns its materials and writes itself as a geometry file.
struct scene_builder {
  tmxglscene_impexp scene;
  ~scene_builder() {
    for (tmxglmaterial_impexp* m : scene.material_list) delete m;
    scene.Clear();
  }
  tmxglmaterial_impexp* Material(const std::string& name, const std::string& hint = "") {
    auto* m = new tmxglmaterial_impexp(tmstring(name.c_str()));
    m->shader_hint = tmstring(hint.c_str());
    scene.material_list.PushBack(m);
    return m;
  }
  tmxglgeometry_impexp& Geometry(const std::string& name) {
    tmxglgeometry_impexp g;
    g.name = tmstring(name.c_str());
    return *scene.AppendGeometry(std::move(g));
  }
  // Save fills every patch's material_id from its material pointer.
  bool Save(const std::string& path) { return scene.Save(tmstring(path.c_str()), tmstring()); }
};

}  // namespace orvex_ac3d_import_test
