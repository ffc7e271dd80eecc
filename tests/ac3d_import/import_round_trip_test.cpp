// An ".ac" model exported and imported again through the stand-in modeller
// gives the same triangles (positions, uv, materials, names), up to the
// importer's clean-up: a triangle whose corners coincide is dropped.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ac3d_import/import_host_support.h"

namespace {

using namespace orvex_ac3d_import_test;
using ac3d_standin::standin;

// Corners compare exactly with ==, which is how coinciding corners are found.
struct corner {
  float x, y, z, u, v;
  bool operator==(const corner& o) const { return x == o.x && y == o.y && z == o.z && u == o.u && v == o.v; }
};

struct mesh {
  std::vector<std::array<corner, 3>> triangles;
  std::string hint;     // shader hint of the material in force
  std::string texture;  // base name of the texture file, or empty
};

// Exported objects are keyed by their lowercased name and imported ones by the name as it comes
// back. The lookup in RoundTrip therefore only succeeds if the imported names are lowercase.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only the stem is compared, so folder and extension differences do not count (for example
// "maps/skin0.png" against "skin0.bmp").
std::string TextureBase(int texture) {
  if (texture < 0) return "";
  return std::filesystem::path(standin().document->textures.at(static_cast<size_t>(texture))).stem().string();
}

// Returns the text between the hint tag and the next ']'. It gives "" for an index outside the
// palette (including -1 from an object with no surfaces) or for data without the tag.
std::string HintOf(int palette_index) {
  const auto& palette = standin().document->palette;
  if (palette_index < 0 || static_cast<size_t>(palette_index) >= palette.size()) return "";
  const std::string data = palette[static_cast<size_t>(palette_index)]->data.value_or("");
  const std::string key = "<[shader][hint][";
  const size_t at = data.find(key);
  if (at == std::string::npos) return "";
  return data.substr(at + key.size(), data.find(']', at + key.size()) - at - key.size());
}

// What the exporter reads: every object with triangles, in walk order, with
// the material of its first triangle.
void CollectExported(ac_object* object, std::map<std::string, mesh>& out) {
  // The name is lowercased first, so "_VIRTUAL" and "DontExport" are excluded too.
  const std::string name = Lower(object->name.value_or(""));
  ac_list* triangles = ac_object_get_triangle_surfaces(object);
  // A name shorter than 8 characters cannot end in "_virtual", and the length check keeps compare
  // inside the string.
  const bool exported = name.size() < 8 || name.compare(name.size() - 8, 8, "_virtual") != 0;
  if (triangles != nullptr && exported && name.find("dontexport") == std::string::npos) {
    mesh m;
    m.texture = TextureBase(object->texture);
    // The first triangle's material stands for the whole object.
    m.hint = HintOf(static_cast<ac_surface*>(triangles->data)->palette_index);
    for (ac_list* node = triangles; node != nullptr; node = node->next) {
      const ac_surface* s = static_cast<const ac_surface*>(node->data);
      std::array<corner, 3> t{};
      int c = 0;
      // Only the first three refs of each triangle surface are read.
      for (ac_list* r = s->vertex_refs; r != nullptr && c < 3; r = r->next, ++c) {
        const ac_vertex_ref* ref = static_cast<const ac_vertex_ref*>(r->data);
        t[c] = corner{ref->vertex->x, ref->vertex->y, ref->vertex->z, ref->u, ref->v};
        // An untextured object is exported without texture coordinates; they
        // come back as u = 0 and v = 1 - 0.
        if (m.texture.empty()) t[c].u = 0, t[c].v = 1;
      }
      // The importer's clean-up drops a triangle whose corners coincide.
      if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
      m.triangles.push_back(t);
    }
    // A later object with the same lowercased name replaces an earlier one.
    out[name] = m;
  }
  // The triangle list is freed before recursing, whether or not the object was kept.
  if (triangles != nullptr) ac_surfacelist_free(&triangles);
  for (ac_object* child : object->children) CollectExported(child, out);
}

// Only the group's direct children are read, and each must keep one material across all its
// surfaces.
std::map<std::string, mesh> CollectImported(const ac_object* group) {
  std::map<std::string, mesh> out;
  for (const ac_object* object : group->children) {
    mesh m;
    m.texture = TextureBase(object->texture);
    int palette_index = -1;
    for (const auto& s : object->surfaces) {
      EXPECT_EQ(s->refs.size(), 3u);
      if (palette_index == -1) palette_index = s->head.palette_index;
      EXPECT_EQ(s->head.palette_index, palette_index) << "one material an object";
      std::array<corner, 3> t{};
      // The bound on refs.size() avoids a read out of range when the EXPECT above has already
      // failed.
      for (size_t c = 0; c < 3 && c < s->refs.size(); ++c) {
        const ac_vertex_ref& ref = *s->refs[c];
        t[c] = corner{ref.vertex->x, ref.vertex->y, ref.vertex->z, ref.u, ref.v};
      }
      m.triangles.push_back(t);
    }
    m.hint = HintOf(palette_index);
    out[object->name.value_or("")] = m;
  }
  return out;
}

class round_trip_test : public import_host_test {
 protected:
  // Material data is applied by palette index; entries beyond the palette are ignored.
  void RoundTrip(const std::string& ac_text, const std::vector<std::string>& material_data = {}) {
    ac3d_standin::ac_read_result read = ac3d_standin::ReadAc(ac_text);
    ASSERT_NE(read.document, nullptr) << read.error;
    standin().SetDocument(std::move(read.document));
    for (size_t i = 0; i < material_data.size() && i < standin().document->palette.size(); ++i)
      standin().document->palette[i]->data = material_data[i];
    // The export runs with every object selected.
    ac3d_standin::SelectAll();
    std::map<std::string, mesh> exported;
    CollectExported(standin().document->world, exported);
    ASSERT_FALSE(exported.empty());
    ASSERT_TRUE(Export("model.qgd"));

    // The host is cleared between export and import, so the palette and texture indices read back
    // belong only to the import. The written file stays on disk.
    ac3d_standin::Reset();
    ac_object* group = Import("model.qgd");
    ASSERT_NE(group, nullptr);
    const std::map<std::string, mesh> imported = CollectImported(group);

    ASSERT_EQ(imported.size(), exported.size());
    for (const auto& [name, want] : exported) {
      SCOPED_TRACE(name);
      auto found = imported.find(name);
      ASSERT_NE(found, imported.end());
      const mesh& got = found->second;
      EXPECT_EQ(got.hint, want.hint);
      EXPECT_EQ(got.texture, want.texture);
      ASSERT_EQ(got.triangles.size(), want.triangles.size());
      for (size_t t = 0; t < want.triangles.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
          const corner& a = got.triangles[t][c];
          const corner& b = want.triangles[t][c];
          // Positions travel as doubles and come back exact; v is flipped in
          // single precision on the way out and in double on the way back.
          EXPECT_EQ(std::vector<float>({a.x, a.y, a.z}), std::vector<float>({b.x, b.y, b.z})) << t << " " << c;
          // u and v get a tolerance, while positions above must match exactly.
          EXPECT_NEAR(a.u, b.u, 1e-6) << t << " " << c;
          EXPECT_NEAR(a.v, b.v, 1e-6) << t << " " << c;
        }
      }
    }
  }
};

TEST_F(round_trip_test, ExampleModel) {
  // The example's textures are found beside the imported file by their names.
  for (const char* name : {"hangar_wall_color.bmp", "hangar_roof.bmp"}) std::ofstream(name) << "BM";
  // The two data texts give palette entries 0 and 1 their shader hints.
  RoundTrip(orvex_test::ReadText(std::string(ORVEX_SOURCE_DIR) + "/examples/ac3d/hangar.ac"),
            {"<[shader][hint][concrete]>", "<[shader][hint][metal]>"});
}

// A generated model: objects with random polygons over a small vertex grid, so
// that corners repeat and edges are shared; some textured, materials mixed.
std::string GeneratedModel(unsigned seed) {
  // A fixed seed rebuilds the same model each run. pick(n) returns a value in [0, n).
  std::mt19937 random(seed);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::ostringstream ac;
  ac << "AC3Db\n";
  for (int m = 0; m < 3; ++m)
    ac << "MATERIAL \"m" << m << "\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 0  trans 0\n";
  // There are 2 to 5 objects.
  const int objects = 2 + pick(4);
  ac << "OBJECT world\nkids " << objects << "\n";
  for (int o = 0; o < objects; ++o) {
    ac << "OBJECT poly\nname \"Part" << o << "\"\n";
    // About half the objects are textured, under "maps/" with a .png name; the test compares only
    // the stem "skin<o>".
    if (pick(2) == 0) ac << "texture \"maps/skin" << o << ".png\"\n";
    ac << "loc " << pick(5) << " " << pick(3) << " " << -pick(4) << "\n";
    const int vertices = 4 + pick(8);
    ac << "numvert " << vertices << "\n";
    // x comes from {0, 0.5, 1, 1.5}, y from {0, 0.25, 0.5, 0.75}, and z from {0, -1, -2}.
    for (int v = 0; v < vertices; ++v) ac << pick(4) * 0.5 << " " << pick(4) * 0.25 << " " << -pick(3) << "\n";
    const int surfaces = 1 + pick(12);
    // One material per object, because CollectImported expects a single material for each object.
    const int material = pick(3);
    ac << "numsurf " << surfaces << "\n";
    for (int s = 0; s < surfaces; ++s) {
      // Each surface has 3 to 5 refs, never more than the vertices available. With 4 vertices, min
      // gives 2, so refs is 3 or 4 and the distinct pick below always ends.
      const int refs = 3 + pick(std::min(3, vertices - 2));
      std::vector<int> chosen;
      while (static_cast<int>(chosen.size()) < refs) {
        const int v = pick(vertices);
        if (std::find(chosen.begin(), chosen.end(), v) == chosen.end()) chosen.push_back(v);
      }
      ac << "SURF 0x10\nmat " << material << "\nrefs " << refs << "\n";
      // uv values on 0.5 and 0.25 steps can make corners coincide, which the collectors handle.
      for (int v : chosen) ac << v << " " << pick(3) * 0.5 << " " << pick(5) * 0.25 << "\n";
    }
    ac << "kids 0\n";
  }
  return ac.str();
}

TEST_F(round_trip_test, GeneratedModels) {
  // Twelve seeds give twelve different models.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // Bitmaps skin0 to skin5 cover every object index the generator can make.
    for (int o = 0; o < 6; ++o) std::ofstream("skin" + std::to_string(o) + ".bmp") << "BM";
    // The empty text gives m1 no hint, so an empty hint is compared too.
    RoundTrip(GeneratedModel(seed), {"<[shader][hint][a]>", "", "<[shader][hint][c]>"});
    // Host state and both log files are cleared so the next seed starts fresh.
    ac3d_standin::Reset();
    std::filesystem::remove("tm.log");
    std::filesystem::remove("tm_ac3d.log");
  }
}

}  // namespace
