// The material merge before the geometry file is written: the first of every
// set of equal materials stays, in list order, and the patches of the others
// point at it: the result of comparing every pair in order (the literal merge,
// kept here as the reference). Also the material indices of the patches.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_merge.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One material: shader hint, uniforms (name and values), then texture entries
// "channel:name" (a shared texture, clamped s and t as given, uv scaling as
// given) or, with `bare`, entries without a texture.
struct texture_spec {
  const char* channel;
  const char* name;
  int32_t clamp_s = 0;
  int32_t clamp_t = 0;
  float uvscaling = 1.0f;
  bool bare = false;
};

struct material_spec {
  const char* material_name;
  const char* shader = "s";
  std::vector<std::pair<const char*, std::vector<float>>> uniforms = {};
  std::vector<texture_spec> textures = {};
};

tmxglmaterial_impexp* Make(const material_spec& spec) {
  auto* m = new tmxglmaterial_impexp(tmstring(spec.material_name));
  m->shader_hint = tmstring(spec.shader);
  for (const auto& [name, values] : spec.uniforms) {
    tm_shader_fixed_uniform_impexp* u = m->uniform_list.PushBackDefault();
    u->uniform_name = tmstring(name);
    for (float v : values) u->value_list.PushBack(v);
  }
  for (const texture_spec& t : spec.textures) {
    if (t.bare) {
      tm_tmtexture_index_pair_impexp* e = m->texture_list.PushBackDefault();
      e->channel = tmstring(t.channel);
      e->name = tmstring(t.name);
      e->uvscaling = t.uvscaling;
      continue;
    }
    tmtexturevalue value(1, t.clamp_s, t.clamp_t, t.uvscaling, 0, 1.0f, tmstring(t.name), tmstring(t.name));
    tmtexture_ref ref = tmtexturevalue::CreateShared(value);
    tmxglmaterial_impexp::AppendTexture(m->texture_list, tmstring(t.channel), ref);
  }
  return m;
}

// A scene with one geometry holding one patch per material entry, and the
// materials it owns.
struct merge_scene {
  tmxglscene_impexp scene;
  std::vector<std::unique_ptr<tmxglmaterial_impexp>> owned;

  merge_scene(const std::vector<material_spec>& specs, const std::vector<int>& list) {
    for (const material_spec& s : specs) owned.emplace_back(Make(s));
    tmxglgeometry_impexp* g = scene.geometry_list.PushBackDefault();
    for (int i : list) {
      scene.material_list.PushBack(owned[static_cast<size_t>(i)].get());
      g->patch_list.PushBackDefault()->material = owned[static_cast<size_t>(i)].get();
    }
  }
  ~merge_scene() { scene.Clear(); }

  // The list as indices of `owned`, then "|", then each patch's material.
  std::string Describe() const {
    auto index = [&](const tmxglmaterial_impexp* m) {
      for (size_t i = 0; i < owned.size(); ++i) {
        if (owned[i].get() == m) return std::to_string(i);
      }
      return std::string("?");
    };
    std::string out;
    for (const tmxglmaterial_impexp* m : scene.material_list) out += index(m) + " ";
    out += "|";
    for (const tmxglpatch_impexp& p : scene.geometry_list[0].patch_list) out += " " + index(p.material);
    return out;
  }
};

// Every pair in order, as the merge was first written.
void PairwiseMerge(tmxglscene_impexp& scene) {
  tmslist<tmxglmaterial_impexp*>& list = scene.material_list;
  for (uint64_t j = 0; j < list.Count(); ++j) {
    for (uint64_t k = j + 1; k < list.Count();) {
      if (!list[j]->IsEqual(*list[k])) {
        ++k;
        continue;
      }
      tmxglmaterial_impexp* removed = list[k];
      for (uint64_t r = k; r + 1 < list.Count(); ++r) list[r] = list[r + 1];
      list.PopBack();
      for (tmxglgeometry_impexp& g : scene.geometry_list) {
        for (tmxglpatch_impexp& p : g.patch_list) {
          if (p.material == removed) p.material = list[j];
        }
      }
    }
  }
}

struct merge_case {
  const char* what;
  std::vector<material_spec> materials;
  std::vector<int> list;  // the scene's list, as indices of `materials`
  const char* expected;   // Describe() after the merge
};

void PrintTo(const merge_case& c, std::ostream* out) { *out << c.what; }

const texture_spec kBrick{"diffuse", "brick.png"};
const texture_spec kBump{"bump", "brick_normal.png"};

const merge_case kCases[] = {
    {"all different", {{"a", "s1"}, {"b", "s2"}, {"c", "s3"}}, {0, 1, 2}, "0 1 2 | 0 1 2"},
    {"names alone differ", {{"a"}, {"b"}, {"c", "other"}}, {0, 1, 2}, "0 2 | 0 0 2"},
    {"interleaved sets keep the first of each in order",
     {{"a", "x"}, {"b", "y"}, {"a2", "x"}, {"b2", "y"}, {"a3", "x"}, {"c", "z"}},
     {0, 1, 2, 3, 4, 5},
     "0 1 5 | 0 1 0 1 0 5"},
    {"one material listed twice", {{"a"}, {"b", "t"}}, {0, 1, 0}, "0 1 | 0 1 0"},
    {"NaN uniform equals nothing, not even itself",
     {{"n", "s", {{"u", {1.0f, kNaN}}}}, {"n2", "s", {{"u", {1.0f, kNaN}}}}},
     {0, 1, 0},
     "0 1 0 | 0 1 0"},
    {"0 equals -0", {{"p", "s", {{"u", {0.0f}}}}, {"m", "s", {{"u", {-0.0f}}}}}, {0, 1}, "0 | 0 0"},
    {"uniform values, counts and names",
     {{"a", "s", {{"u", {1.0f}}}},
      {"b", "s", {{"u", {1.0f, 2.0f}}}},
      {"c", "s", {{"v", {1.0f}}}},
      {"d", "s", {{"u", {1.0f}}}},
      {"e", "s", {{"u", {1.5f}}}}},
     {0, 1, 2, 3, 4},
     "0 1 2 4 | 0 1 2 0 4"},
    {"texture entries: order, clamping, uv scaling, channel",
     {{"a", "s", {}, {kBrick, kBump}},
      {"b", "s", {}, {kBump, kBrick}},
      {"c", "s", {}, {{"diffuse", "brick.png", 1, 0}, kBump}},
      {"d", "s", {}, {{"diffuse", "brick.png", 0, 0, 2.0f}, kBump}},
      {"e", "s", {}, {{"color", "brick.png"}, kBump}},
      {"f", "s", {}, {kBrick, kBump}}},
     {0, 1, 2, 3, 4, 5},
     "0 1 2 3 4 | 0 1 2 3 4 0"},
    {"entries without a texture: by their own values, never equal to one with a texture",
     {{"a", "s", {}, {{"diffuse", "brick.png", 0, 0, 1.0f, true}}},
      {"b", "s", {}, {kBrick}},
      {"c", "s", {}, {{"diffuse", "brick.png", 0, 0, 1.0f, true}}},
      {"d", "s", {}, {{"diffuse", "brick.png", 0, 0, kNaN, true}}},
      {"e", "s", {}, {{"diffuse", "brick.png", 0, 0, kNaN, true}}}},
     {0, 1, 2, 3, 4},
     "0 1 3 4 | 0 1 0 3 4"},
    {"NaN texture uv scaling", {{"a", "s", {}, {{"d", "t.png", 0, 0, kNaN}}}, {"b", "s", {}, {{"d", "t.png", 0, 0, kNaN}}}},
     {0, 1},
     "0 1 | 0 1"},
};

class merge_table : public testing::TestWithParam<merge_case> {};

TEST_P(merge_table, same_survivors_order_and_patches_as_every_pair_in_order) {
  const merge_case& c = GetParam();
  merge_scene merged(c.materials, c.list);
  c4d_orvex_export::MergeEqualMaterials(merged.scene);
  EXPECT_EQ(merged.Describe(), c.expected);
  merge_scene reference(c.materials, c.list);
  PairwiseMerge(reference.scene);
  EXPECT_EQ(reference.Describe(), c.expected);
}

std::string CaseName(const testing::TestParamInfo<merge_case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(c4d_export, merge_table, testing::ValuesIn(kCases), CaseName);

// Equal materials hash equal, whatever their names; 0 and -0 too.
TEST(c4d_export_merge, equal_materials_hash_equal) {
  for (const merge_case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<tmxglmaterial_impexp>> m;
    for (const material_spec& s : c.materials) m.emplace_back(Make(s));
    for (auto& a : m) {
      for (auto& b : m) {
        if (!a->IsEqual(*b)) continue;
        bool ca = false;
        bool cb = false;
        EXPECT_EQ(c4d_orvex_export::MaterialHash(*a, ca), c4d_orvex_export::MaterialHash(*b, cb));
        EXPECT_TRUE(ca && cb);
      }
    }
  }
}

// Many materials drawn from a few variants in random order: the same result
// as every pair in order.
TEST(c4d_export_merge, random_lists_match_every_pair_in_order) {
  std::vector<material_spec> variants;
  const char* shaders[] = {"s", "t"};
  const float values[] = {0.0f, -0.0f, 1.0f, kNaN};
  for (const char* shader : shaders) {
    for (float v : values) {
      variants.push_back({"m", shader, {{"u", {v}}}, {}});
      variants.push_back({"m", shader, {{"u", {v}}}, {kBrick}});
    }
  }
  std::mt19937 random(27);
  for (int round = 0; round < 20; ++round) {
    std::vector<int> list;
    for (int i = 0; i < 60; ++i) list.push_back(static_cast<int>(random() % variants.size()));
    merge_scene merged(variants, list);
    c4d_orvex_export::MergeEqualMaterials(merged.scene);
    merge_scene reference(variants, list);
    PairwiseMerge(reference.scene);
    EXPECT_EQ(merged.Describe(), reference.Describe());
  }
}

// The first index of a patch's material; -1 without one or for a material
// that is not listed.
TEST(c4d_export_merge, material_ids_are_first_indices) {
  merge_scene s({{"a"}, {"b"}, {"c"}}, {1, 0, 1});
  tmxglgeometry_impexp& g = s.scene.geometry_list[0];
  g.patch_list.PushBackDefault()->material = nullptr;
  g.patch_list.PushBackDefault()->material = s.owned[2].get();
  s.scene.ResolveMaterialIds();
  std::vector<int32_t> ids;
  for (const tmxglpatch_impexp& p : g.patch_list) ids.push_back(p.material_id);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 0, -1, -1}));
}

}  // namespace
