#include "max/orvexexp_material.h"

#include "core/tmcompress.h"
#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "max/orvexexp.h"
#include "max/orvexexp_host_text.h"
#include "max/orvexexp_texture_rules.h"
#include "models/tmsimulator_place.h"
#include "models/tmtexturevalue.h"

namespace {

// Property and coordinate reads take the host's "no time" value.
constexpr int kNoTime = -2147483647 - 1;

void LogExport(const tmliteral& format, const tmlog_argument_list& arguments) {
  tmlog::Write(false, "export", format, arguments);
}

tmstring MaterialName(igame_material* material) { return orvexexp_host_text::From(material->GetName()); }

// Only string properties named "shader", in any letter case, match; null properties and other
// types do not.
bool IsShaderProperty(igame_property* property) {
  if (property == nullptr || property->GetTypeCode() != igame_property_string) return false;
  tmstring name = orvexexp_host_text::From(property->GetName());
  name.ToLower();
  return name.EqualsLiteral("shader");
}

// Binds a texture value to the material's channel; the references handed
// back and the moved-from value are given up here.
void BindTexture(tmxglmaterial_impexp& material, const tmstring& channel, tmtexturevalue& value) {
  tmtexture_ref shared = tmtexturevalue::CreateShared(value);
  material.SetTexture(channel, shared);
  tmtexturevalue::ReleaseShared(shared);
}

}  // namespace

// n is fixed before the dispatch, so every record made in this call, including a composite's base,
// gets the same index.
void orvexexp::ConvertMaterialByClass(igame_material* material, orvexexp_material_records& records) {
  if (material == nullptr) return;
  const uint64_t n = records.list.Count();
  const tmstring material_class = orvexexp_host_text::From(material->GetMaterialClass());
  // A standard material gives one record. A composite gives its own record plus one for
  // sub-material 0 only. An FSXMaterial gives its own record and recurses into each sub-material.
  // A multi/sub-object material, under either class name, makes no record itself and only recurses
  // into its sub-materials. Any other class is logged and skipped.
  if (material_class.EqualsLiteral("Standard")) {
    AppendMaterial(ConvertMaterial(material, n, records), records);
  } else if (material_class.EqualsLiteral("Composite")) {
    tmmodule::Log("material start (composite)\n");
    AppendMaterial(ConvertMaterial(material, n, records), records);
    if (material->GetSubMaterialCount() >= 1) {
      if (igame_material* base = material->GetSubMaterial(0)) {
        AppendMaterial(ConvertMaterial(base, n, records), records);
      }
    } else {
      tmcompress::LogError("(composite material has no base material)\n");
    }
    tmmodule::Log("\n");
  } else if (material_class.EqualsLiteral("FSXMaterial")) {
    tmmodule::Log("material start (FSXMaterial)\n");
    AppendMaterial(ConvertMaterial(material, n, records), records);
    const int subs = material->GetSubMaterialCount();
    for (int i = 0; i < subs; ++i) {
      if (igame_material* sub = material->GetSubMaterial(i)) ConvertMaterialByClass(sub, records);
    }
  } else if (material_class.EqualsLiteral("Multi/Sub-Object") || material_class.EqualsLiteral("Multi-/Unterobjekt")) {
    const int subs = material->GetSubMaterialCount();
    for (int i = 0; i < subs; ++i) {
      if (igame_material* sub = material->GetSubMaterial(i)) ConvertMaterialByClass(sub, records);
    }
  } else {
    tmfile_properties::LogErrorString("(unsupported material class %s)\n", material_class);
  }
  tmmodule::Log("\n");
}

void orvexexp::AppendMaterial(const orvexexp_material_record& record, orvexexp_material_records& records) {
  tmslist<orvexexp_material_record>& list = records.list;
  // Capacity grows by half plus 4: from 0 to 4, then 10, then 19.
  if (list.Count() == list.Capacity()) list.Reserve(list.Capacity() + list.Capacity() / 2 + 4);
  list.PushBack(record);
}

orvexexp_material_record orvexexp::ConvertMaterial(igame_material* material, uint64_t index,
                                                   orvexexp_material_records& records) {
  orvexexp_material_record record;
  record.host_material = material;
  // The owner creates the exchange material; the record only points at it.
  record.material = records.owner.Create();
  record.index = index;
  tmxglmaterial_impexp& exchange = *record.material;
  exchange.name = MaterialName(material);

  const int map_count = material->GetTextureMapCount();
  {
    tmlog_argument_list arguments;
    arguments.AddString(&exchange.name)
        .AddInt64(material->GetId())
        .AddInt64(map_count)
        .AddInt64(material->GetSubMaterialCount())
        .AddInt64(material->IsMulti() ? 1 : 0)
        .AddInt64(material->IsSubObject() ? 1 : 0);
    LogExport("    material '%s':  (id=%d) (numtexmaps=%d) (submat=%d) (ismulti=%d) (subobject=%d)\n", arguments);
  }

  // Every matching property with non-empty text overwrites shader_hint, so the last one wins.
  if (igame_property_container* properties = material->GetPropertyContainer()) {
    const int count = properties->GetPropertyCount();
    for (int i = 0; i < count; ++i) {
      igame_property* property = properties->GetProperty(i);
      if (!IsShaderProperty(property)) continue;
      const tmstring shader = orvexexp_host_text::From(property->GetText(kNoTime));
      if (shader.IsEmpty()) continue;
      exchange.shader_hint = shader;
      tmsimulator_place::LogString("    shader=%s\n", shader);
    }
  }

  for (int j = 0; j < map_count; ++j) {
    igame_texture_map* map = material->GetTextureMap(j);
    if (map == nullptr) continue;
    {
      tmlog_argument_list arguments;
      arguments.AddInt64(j);
      LogExport("      %d: ", arguments);
    }
    const int slot = map->GetSlot();
    // The channel a slot maps to depends on the working export type. Unknown slots are logged by
    // number.
    const orvexexp_slot_channel slot_channel = orvexexp_texture_rules::ChannelOfSlot(slot, working_export_type);
    if (slot_channel.known) {
      tmmodule::Log(tmliteral::FromCString(slot_channel.logged));
    } else {
      tmlog_argument_list arguments;
      arguments.AddInt64(slot);
      LogExport("(unknown=%d) ", arguments);
    }
    const tmstring channel(slot_channel.channel);
    host_texture_map* host_map = map->GetHostMap();
    if (map->IsBitmap()) {
      const tmstring file = orvexexp_host_text::From(map->GetBitmapFileName());
      tmstring base = orvexexp_texture_rules::BaseName(file);
      tmsimulator_place::LogString("(texture_filename=%s) ", base);
      // A map without a file name, or in a slot without a channel, is logged but binds nothing,
      // and its closing log line is skipped.
      if (base.IsEmpty() || channel.IsEmpty()) continue;
      // Maps in the "normal" channel have their base name rewritten by BumpToNormal before the
      // texture name is derived.
      if (channel.EqualsLiteral("normal")) base = tmexport_rules::BumpToNormal(base);
      // Without a host map the tiling is 0, and without a coordinate object the coordinate stays
      // -1; both values then go through the texture rules.
      const uint32_t tiling = host_map != nullptr ? host_map->GetTiling() : 0;
      float coordinate = -1.0f;
      if (host_coordinate_object* coordinates = map->GetCoordinateObject()) coordinates->GetFloat(kNoTime, coordinate);
      tmtexturevalue value;
      value.type_code = 2;
      value.target_code = 0;
      value.clamp_s = orvexexp_texture_rules::ClampOfTiling(tiling);
      // Both axes share the clamp derived from the single tiling value.
      value.clamp_t = value.clamp_s;
      value.uvscaling = orvexexp_texture_rules::UvScaling(coordinate);
      value.spare_float = 1.0f;
      value.spare_flag = true;
      value.source_name = base;
      value.texture_name = orvexexp_texture_rules::TextureName(base);
      value.UpdateTypeNames();
      BindTexture(exchange, channel, value);
      const tmstring map_name = orvexexp_host_text::From(map->GetName());
      tmlog_argument_list arguments;
      arguments.AddInt64(static_cast<int64_t>(tiling)).AddString(&file).AddString(&map_name);
      LogExport("(tiling=%d)  (map=%s)  (texname=%s)\n", arguments);
    } else {
      // Non-bitmap maps are tried as normal-bump maps, and "unsupported" is logged either way.
      ConvertNormalBump(exchange, channel, host_map);
      tmmodule::Log("unsupported\n");
    }
  }
  return record;
}

void orvexexp::ConvertNormalBump(tmxglmaterial_impexp& exchange, const tmstring& channel, host_texture_map* host_map) {
  // Binds only when the map's class id equals the normal-bump pair, it has at least one sub-map,
  // and sub-map 0's first class id word matches the bitmap class. Any other case returns without
  // logging.
  if (host_map == nullptr) return;
  uint32_t first = 0;
  uint32_t second = 0;
  host_map->GetClassId(first, second);
  if (first != host_normal_bump_class_first || second != host_normal_bump_class_second) return;
  if (host_map->GetSubMapCount() < 1) return;
  host_texture_map* sub = host_map->GetSubMap(0);
  if (sub == nullptr) return;
  uint32_t sub_first = 0;
  uint32_t sub_second = 0;
  sub->GetClassId(sub_first, sub_second);
  if (sub_first != host_bitmap_class_first) return;
  sub->PrepareA();
  sub->PrepareB();
  const tmstring file = orvexexp_host_text::From(sub->GetBitmapFileName());
  const tmstring base = orvexexp_texture_rules::BaseName(file);
  // As for bitmaps: a map without file or in a slot without channel makes no entry.
  if (!base.IsEmpty() && !channel.IsEmpty()) {
    tmtexturevalue value(0, 0, 0, 1.0f, 0, 1.0f, base, orvexexp_texture_rules::TextureName(base));
    BindTexture(exchange, channel, value);
  }
  // This line is logged even when nothing was bound.
  tmsimulator_place::LogString("(is normal bump %l) ", base);
}

// --- merge, mark, list -------------------------------------------------------------------

uint64_t orvexexp_material_records::Merge() {
  uint64_t replaced = 0;
  const uint64_t n = list.Count();
  for (uint64_t i = 0; i < n; ++i) {
    if (list[i].replaced_by >= 0) continue;
    for (uint64_t j = i + 1; j < n; ++j) {
      if (!list[i].material->IsEqual(*list[j].material)) continue;
      list[j].replaced_by = static_cast<int64_t>(i);
      ++replaced;
      orvexexp::LogStrings2("replacing material %s by %s\n", list[j].material->name, list[i].material->name);
    }
  }
  tmlog_argument_list arguments;
  // For example, 5 records with 2 replaced log 5 found and 3 unique.
  arguments.AddUInt64(n).AddUInt64(n - replaced);
  tmlog::Write(false, "export", "  MATERIALS FOUND = %u (%u unique)\n\n", arguments);
  return replaced;
}

orvexexp_material_record* orvexexp_material_records::Mark(const igame_material* host_material) {
  for (orvexexp_material_record& record : list) {
    if (record.host_material != host_material) continue;
    orvexexp_material_record* used = record.replaced_by >= 0 ? &list[static_cast<uint64_t>(record.replaced_by)] : &record;
    used->in_use = true;
    return used;
  }
  return nullptr;
}

// Only flagged records are listed, so materials no patch used never reach the scene. The output
// list is appended to, not cleared.
uint64_t orvexexp_material_records::ListInUse(tmslist<tmxglmaterial_impexp*>& materials) const {
  uint64_t count = 0;
  for (const orvexexp_material_record& record : list) {
    if (!record.in_use) continue;
    tmlog_argument_list arguments;
    arguments.AddUInt64(record.index).AddString(&record.material->name);
    tmlog::Write(false, "export", "material %u with name '%s' in use\n", arguments);
    materials.PushBack(record.material);
    ++count;
  }
  return count;
}
