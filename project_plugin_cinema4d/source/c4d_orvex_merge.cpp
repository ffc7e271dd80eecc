#include "project_plugin_cinema4d/source/c4d_orvex_merge.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "models/tmxglscene_impexp.h"

namespace {

// FNV-1a over 64-bit words, then a final mix.
class hasher {
 public:
  void Add(uint64_t word) {
    h_ ^= word;
    h_ *= 0x100000001b3ULL;
  }
  void Add(const tmstring& text) {
    Add(text.Length());
    for (uint64_t i = 0; i < text.Length(); ++i) Add(static_cast<uint64_t>(text[i]));
  }
  // Exact comparison: 0 and -0 are one value, NaN equals nothing.
  void Add(float value) {
    if (std::isnan(value)) comparable_ = false;
    const float normal = value == 0.0f ? 0.0f : value;
    uint32_t bits = 0;
    std::memcpy(&bits, &normal, sizeof(bits));
    Add(static_cast<uint64_t>(bits));
  }
  uint64_t Value() const {
    uint64_t z = h_ + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  bool Comparable() const { return comparable_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ULL;
  bool comparable_ = true;
};

}  // namespace

namespace c4d_orvex_export {

uint64_t MaterialHash(const tmxglmaterial_impexp& material, bool& comparable) {
  hasher h;
  h.Add(material.shader_hint);
  h.Add(material.uniform_list.Count());
  for (const tm_shader_fixed_uniform_impexp& uniform : material.uniform_list) {
    h.Add(uniform.uniform_name);
    h.Add(uniform.value_list.Count());
    for (float value : uniform.value_list) h.Add(value);
  }
  h.Add(material.texture_list.Count());
  for (const tm_tmtexture_index_pair_impexp& entry : material.texture_list) {
    const tmtexturevalue* texture = entry.texture.Get();
    // An entry with a texture is compared by the texture's values, one without
    // by its own; the two never equal each other.
    h.Add(static_cast<uint64_t>(texture != nullptr ? 1 : 0));
    h.Add(entry.channel);
    if (texture != nullptr) {
      h.Add(static_cast<uint64_t>(static_cast<uint32_t>(texture->clamp_s)));
      h.Add(static_cast<uint64_t>(static_cast<uint32_t>(texture->clamp_t)));
      h.Add(texture->texture_name);
      h.Add(texture->uvscaling);
    } else {
      h.Add(static_cast<uint64_t>(entry.repeat_s ? 1 : 0));
      h.Add(static_cast<uint64_t>(entry.repeat_t ? 1 : 0));
      h.Add(entry.name);
      h.Add(entry.uvscaling);
    }
  }
  comparable = h.Comparable();
  return h.Value();
}

void MergeEqualMaterials(tmxglscene_impexp& scene) {
  // Equality is an equivalence between comparable materials, so comparing
  // every pair in order keeps the first of each set and merges the rest into
  // it: the same as one pass that looks every material up among the kept ones
  // of its hash and confirms with IsEqual.
  // The kept materials of each hash: the latest one's place in `kept_chain`,
  // which links each kept material to the one kept before it with that hash.
  // Kept materials are unequal to each other, so at most one of a chain equals
  // a later material, and the order the chain is searched in does not matter.
  constexpr uint64_t kEnd = ~uint64_t{0};
  struct kept_link {
    tmxglmaterial_impexp* material;
    uint64_t previous;
  };
  std::unordered_map<uint64_t, uint64_t> latest_by_hash;
  std::vector<kept_link> kept_chain;
  std::unordered_map<const tmxglmaterial_impexp*, tmxglmaterial_impexp*> replaced;
  tmslist<tmxglmaterial_impexp*>& list = scene.material_list;
  latest_by_hash.reserve(list.Count());
  kept_chain.reserve(list.Count());
  uint64_t kept = 0;
  for (uint64_t k = 0; k < list.Count(); ++k) {
    tmxglmaterial_impexp* material = list[k];
    bool comparable = true;
    const uint64_t hash = MaterialHash(*material, comparable);
    tmxglmaterial_impexp* equal = nullptr;
    if (comparable) {
      const auto [latest, first_of_hash] = latest_by_hash.try_emplace(hash, kept_chain.size());
      uint64_t previous = kEnd;
      if (!first_of_hash) {
        previous = latest->second;
        for (uint64_t at = previous; at != kEnd && equal == nullptr; at = kept_chain[at].previous) {
          if (kept_chain[at].material->IsEqual(*material)) equal = kept_chain[at].material;
        }
        if (equal == nullptr) latest->second = kept_chain.size();
      }
      if (equal == nullptr) kept_chain.push_back(kept_link{material, previous});
    }
    if (equal != nullptr) {
      // A material listed twice is merged into its own first entry; its
      // patches already point at it.
      if (equal != material) replaced.emplace(material, equal);
    } else {
      list[kept++] = material;
    }
  }
  while (list.Count() > kept) list.PopBack();
  if (replaced.empty()) return;
  for (tmxglgeometry_impexp& geometry : scene.geometry_list) {
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
      const auto found = replaced.find(patch.material);
      if (found != replaced.end()) patch.material = found->second;
    }
  }
}

}  // namespace c4d_orvex_export
