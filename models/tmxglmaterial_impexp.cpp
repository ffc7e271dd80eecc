// Material helpers shared by the exporters: the equality test with which they
// merge materials that look the same, and the binding of shared textures to
// channels.

#include <utility>

#include "core/tmlog.h"
#include "models/tmxglscene_impexp.h"

namespace {

bool SameText(const tmstring& a, const tmstring& b) {
  if (a.Length() != b.Length()) return false;
  for (uint64_t i = 0; i < a.Length(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Exact comparison: NaN equals nothing, 0 equals -0.
bool SameFloat(float a, float b) { return a == b; }

bool SameUniform(const tm_shader_fixed_uniform_impexp& a, const tm_shader_fixed_uniform_impexp& b) {
  if (!SameText(a.uniform_name, b.uniform_name)) return false;
  if (a.value_list.Count() != b.value_list.Count()) return false;
  for (uint64_t i = 0; i < a.value_list.Count(); ++i) {
    if (!SameFloat(a.value_list[i], b.value_list[i])) return false;
  }
  return true;
}

// The textures' values stand for the entries' own copies of them. An entry
// without a texture (a file read whose texture was not found) equals only
// another one without a texture and with the same own values.
bool SameEntry(const tm_tmtexture_index_pair_impexp& a, const tm_tmtexture_index_pair_impexp& b) {
  const tmtexturevalue* ta = a.texture.Get();
  const tmtexturevalue* tb = b.texture.Get();
  if ((ta == nullptr) != (tb == nullptr)) return false;
  if (ta == nullptr) {
    return a.repeat_s == b.repeat_s && a.repeat_t == b.repeat_t && SameText(a.name, b.name) &&
           SameText(a.channel, b.channel) && SameFloat(a.uvscaling, b.uvscaling);
  }
  return ta->clamp_s == tb->clamp_s && ta->clamp_t == tb->clamp_t &&
         SameText(ta->texture_name, tb->texture_name) && SameText(a.channel, b.channel) &&
         SameFloat(ta->uvscaling, tb->uvscaling);
}

void CopyFromTexture(tm_tmtexture_index_pair_impexp& entry, const tmtexturevalue& texture) {
  entry.name = texture.texture_name;
  entry.repeat_s = texture.clamp_s == 0;
  entry.repeat_t = texture.clamp_t == 0;
  entry.uvscaling = texture.uvscaling;
}

void LogNoTexture(const tmstring& channel) {
  tmlog_argument_list arguments;
  arguments.AddString(&channel);
  tmlog::Write(true, "tmxgl", "no texture given for channel '%s'\n", arguments);
}

}  // namespace

bool tmxglmaterial_impexp::IsEqual(const tmxglmaterial_impexp& other) const {
  if (!SameText(shader_hint, other.shader_hint)) return false;
  if (uniform_list.Count() != other.uniform_list.Count()) return false;
  for (uint64_t i = 0; i < uniform_list.Count(); ++i) {
    if (!SameUniform(uniform_list[i], other.uniform_list[i])) return false;
  }
  if (texture_list.Count() != other.texture_list.Count()) return false;
  for (uint64_t i = 0; i < texture_list.Count(); ++i) {
    if (!SameEntry(texture_list[i], other.texture_list[i])) return false;
  }
  return true;
}

void tmxglmaterial_impexp::SetTexture(const tmstring& channel, tmtexture_ref& texture) {
  if (texture.IsEmpty()) {
    LogNoTexture(channel);
    return;
  }
  for (tm_tmtexture_index_pair_impexp& entry : texture_list) {
    if (!SameText(entry.channel, channel)) continue;
    if (entry.texture.SameAs(texture)) return;
    entry.channel = channel;
    CopyFromTexture(entry, *texture);
    entry.texture.Swap(texture);
    return;
  }
  AppendTexture(texture_list, channel, texture);
}

tm_tmtexture_index_pair_impexp* tmxglmaterial_impexp::AppendTexture(
    tmslist<tm_tmtexture_index_pair_impexp>& texture_list, const tmstring& channel, tmtexture_ref& texture) {
  if (texture.IsEmpty()) {
    LogNoTexture(channel);
    return nullptr;
  }
  // The channel may live in an entry of this list, which the append can move.
  tmstring channel_copy(channel);
  tm_tmtexture_index_pair_impexp* entry = texture_list.PushBackDefault();
  entry->channel = static_cast<tmstring&&>(channel_copy);
  CopyFromTexture(*entry, *texture);
  entry->texture = std::move(texture);
  return entry;
}
