/*
 * Converts each host material in the document's list into an exchange material, owned by the
 * context's material owner and recorded with its host material in context.materials. For each
 * material, ConvertOne first gathers map slots, each a channel name, a texture path and a uv
 * scale. The slots come from the host channels and from reflection layers named "specular" or
 * "reflection"; the specular and reflection channels are used only when no such layer was taken.
 * It then logs user parameters and the diffuse and ambient values. Each slot that has a texture
 * becomes a shared texture set under its channel name. The exported helpers work out texture
 * paths, base names and uv scaling.
 */
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"

#include <vector>

#include "models/tmexport_rules.h"
#include "models/tmsimulator_place.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"

namespace {

// Index of the last '\' or '/', or -1.
int64_t LastSeparator(const tmstring& path) {
  // The scan runs from the end, so "a\b/c.png" gives the index of '/'.
  for (uint64_t i = path.Length(); i > 0; --i) {
    if (path[i - 1] == u'\\' || path[i - 1] == u'/') return static_cast<int64_t>(i - 1);
  }
  return -1;
}

using c4d_orvex_text::Join;

constexpr int32_t kTextureText = 1002;
constexpr int32_t kUvScaling = 1004;
constexpr int32_t kShaderFile = 1000;
constexpr int32_t kDescriptionName = 1;
constexpr int32_t kDiffuseColor = 2100;
constexpr int32_t kAmbient = 2101;

// Container ids of reflection layer L: L x 512 + these.
constexpr int32_t kLayerColor = 524353;
constexpr int32_t kLayerUvScaling = 524336;
constexpr int32_t kLayerShader = 524355;

// One texture candidate for a material: the exchange channel it goes under, its path and its uv
// scale.
struct map_slot {
  tmstring channel;
  tmstring texture;  // may be empty
  double uvscaling = 1.0;
};

// A channel gives a map when it is enabled and names a texture.
bool AddChannelMap(const c4d_material& material, int32_t channel_id, const char* channel,
                   std::vector<map_slot>& slots, bool bump = false) {
  // A disabled channel gives no slot, whatever texture it names.
  if (!material.GetChannelState(channel_id)) return false;
  tmstring texture = c4d_orvex_export::GetChannelTexture(channel_id, material);
  if (texture.IsEmpty()) return false;
  // A bump texture is recorded under "normal" with the path that BumpPathToNormal gives.
  if (bump) texture = c4d_orvex_export::BumpPathToNormal(texture);
  slots.push_back(map_slot{tmstring(channel), texture, c4d_orvex_export::GetChannelUvScaling(channel_id, material)});
  return true;
}

// The format must take two strings and three floats, plus a fourth float only when uvscaling is
// given.
void LogReflection(bool is_error, const tmliteral& format, const tmstring& name, const tmstring& texture,
                   const double color[3], const double* uvscaling) {
  tmlog_argument_list arguments;
  arguments.AddString(&name).AddString(&texture);
  for (int i = 0; i < 3; ++i) arguments.AddFloat64(color[i]);
  if (uvscaling != nullptr) arguments.AddFloat64(*uvscaling);
  tmlog::Write(is_error, "c4d_orvex_export", format, arguments);
}

// Reflection layers named "specular" or "reflection" give maps; returns
// whether one was taken.
bool AddLayerMaps(c4d_orvex_export_context& context, const c4d_material& material, const c4d_document& document,
                  std::vector<map_slot>& slots) {
  const int32_t count = material.GetLayerCount();
  tmlog_argument_list count_argument;
  count_argument.AddInt64(count);
  c4d_orvex_text::Log("number of reflection layers = %d\n", count_argument);
  const c4d_container data = material.GetData();
  bool taken = false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    c4d_host_string host_name;
    // A layer the host cannot describe is skipped without a log line.
    if (!material.GetLayer(i, id, host_name)) continue;
    // Names are lower-cased, so a layer called "Specular" also matches.
    const tmstring name = c4d_orvex_text::LowerLetters(c4d_orvex_host::Text(host_name));
    const int32_t base = id * 512;
    // The color starts at zero, so a missing vector logs as 0.00 0.00 0.00.
    double color[3] = {0.0, 0.0, 0.0};
    data.GetVector(base + kLayerColor, color);
    const double uvscaling = c4d_orvex_export::LayerUvScaling(data.GetReal(base + kLayerUvScaling));
    tmstring texture;
    // Only a bitmap shader gives a path. Otherwise the texture stays empty, and the slot is still
    // pushed but skipped later in ConvertOne.
    const c4dhost_base shader = data.GetLink(base + kLayerShader, document.Get(), C4DHOST_SHADER_BITMAP);
    if (shader != nullptr) {
      texture = c4d_orvex_host::Text(c4d_base(shader).GetData().GetFilename(kShaderFile).ToString());
    }
    const bool specular = name.EqualsLiteral("specular");
    // Any other layer name is logged through the error log and gives no slot.
    if (!specular && !name.EqualsLiteral("reflection")) {
      LogReflection(true, "(unused reflection layer '%s'  texture='%s'  color=%.2f %.2f %.2f)\n", name, texture,
                    color, nullptr);
      continue;
    }
    // A raw layer value of 0.6 becomes 1.6, then 60 through ChannelUvScaling. That is over 50, so
    // a kept error is added, and the layer is still taken.
    if (uvscaling > 50.0) {
      LogReflection(false, "  reflection '%s'  texture='%s'  color=%.2f %.2f %.2f  uvscaling=%.2f\n", name, texture,
                    color, &uvscaling);
      c4d_orvex_export::AddError(
          context, tmstring("ERROR:  you are using reflection layers and use too much of uv scaling\n"), true);
    }
    LogReflection(false,
                  specular ? tmliteral("  reflection 'specular'  layer '%s'  texture='%s'  color=%.2f %.2f %.2f  "
                                       "uvscaling=%.2f\n")
                           : tmliteral("  reflection 'reflection'  layer '%s'  texture='%s'  color=%.2f %.2f %.2f  "
                                       "uvscaling=%.2f\n"),
                  name, texture, color, &uvscaling);
    slots.push_back(map_slot{name, texture, uvscaling});
    taken = true;
  }
  // This is true even when a taken layer has no texture, which is still enough to suppress the
  // specular and reflection channel fallback in ConvertOne.
  return taken;
}

void LogUserParameters(const c4d_material& material, tmxglmaterial_impexp& converted) {
  const int32_t count = material.GetUserCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    c4d_container description;
    if (!material.GetUserEntry(i, id, description)) continue;
    const tmstring name = c4d_orvex_host::Text(description.GetText(kDescriptionName));
    c4d_param value;
    if (!material.GetUserParameter(id, value)) continue;
    tmlog_argument_list arguments;
    arguments.AddString(&name);
    switch (value.type) {
      case C4DHOST_PARAM_TEXT: {
        const tmstring text = c4d_orvex_host::Text(value.text);
        arguments.AddString(&text);
        // Only a text parameter named "shader" with a value sets shader_hint; every other
        // parameter is only logged.
        if (!name.EqualsLiteral("shader")) {
          c4d_orvex_text::Log("WARNING: unsupported user parameter %s %s\n", arguments);
        } else if (text.IsEmpty()) {
          c4d_orvex_text::Log("WARNING: shadername not set %s %s\n", arguments);
        } else {
          converted.shader_hint = text;
          tmsimulator_place::LogString("                shader = %s\n", text);
        }
        break;
      }
      case C4DHOST_PARAM_REAL:
        arguments.AddFloat64(value.real);
        c4d_orvex_text::Log("WARNING: unsupported user parameter %s %f\n", arguments);
        break;
      case C4DHOST_PARAM_VECTOR:
        arguments.AddFloat64(value.vector[0]).AddFloat64(value.vector[1]).AddFloat64(value.vector[2]);
        c4d_orvex_text::Log("WARNING: unsupported user parameter %s ( %.3f, %.3f, %.3f )\n", arguments);
        break;
      case C4DHOST_PARAM_INTEGER:
        arguments.AddInt64(value.integer);
        c4d_orvex_text::Log("WARNING: unsupported user parameter %s %d\n", arguments);
        break;
      default:
        arguments.AddInt64(value.type);
        c4d_orvex_text::Log("WARNING: unsupported user parameter %s other dude (%d)\n", arguments);
        break;
    }
  }
}

void ConvertOne(c4d_orvex_export_context& context, const c4d_material& material, const c4d_document& document) {
  const tmstring host_name = c4d_orvex_host::Name(material);
  // The exchange material is made before any map is read, so a material with no maps still gets
  // one.
  tmxglmaterial_impexp* converted = c4d_orvex_export::NewMaterial(context, host_name);

  // More than sixteen maps are kept too: a later map of the same channel
  // replaces the earlier one's entry anyway.
  std::vector<map_slot> slots;
  AddChannelMap(material, 0, "diffuse", slots);
  const bool bump = AddChannelMap(material, 6, "normal", slots, true);
  // Channel 13 is read after the bump-derived entry under the same "normal" channel, so when both
  // are set the channel 13 map is the one that stays, because later entries replace earlier ones.
  if (AddChannelMap(material, 13, "normal", slots) && bump) {
    tmsimulator_place::LogString("WARNING: material %s has bump map and normal map\n", converted->name);
  }
  // The specular and reflection channels count only when no matching reflection layer was taken.
  if (!AddLayerMaps(context, material, document, slots)) {
    AddChannelMap(material, 9, "specular", slots);
    AddChannelMap(material, 3, "reflection", slots);
  }
  AddChannelMap(material, 12, "ambient", slots);
  AddChannelMap(material, 1, "luminance", slots);

  // The count is read before this material's pair is pushed, so it gives a zero-based index: the
  // first material prints as MATERIAL 0.
  c4d_orvex_export::PrintLine(Join("MATERIAL ", context.materials.Count(), ":  name='", host_name,
                                   "' maps=", static_cast<uint64_t>(slots.size()), "\n"));

  LogUserParameters(material, *converted);

  c4d_param parameter;
  // The diffuse color and ambient are only logged; the exchange material does not receive them.
  if (material.GetParameter(kDiffuseColor, parameter) && parameter.type == C4DHOST_PARAM_VECTOR) {
    tmlog_argument_list arguments;
    arguments.AddFloat64(parameter.vector[0]).AddFloat64(parameter.vector[1]).AddFloat64(parameter.vector[2]);
    c4d_orvex_text::Log("                diffuse color = %f %f %f\n", arguments);
  }
  c4d_param ambient;
  if (material.GetParameter(kAmbient, ambient) && ambient.type == C4DHOST_PARAM_REAL) {
    tmlog_argument_list arguments;
    arguments.AddFloat64(ambient.real);
    c4d_orvex_text::Log("                ambient = %f\n", arguments);
  }

  for (uint64_t r = 0; r < slots.size(); ++r) {
    const map_slot& slot = slots[r];
    // Empty slots are skipped, but r keeps counting, so the logged number is the slot's position
    // in the list.
    if (slot.texture.IsEmpty()) continue;
    tmtexturevalue value(1, 0, 0, static_cast<float>(slot.uvscaling), 0, 1.0f, slot.texture,
                         c4d_orvex_text::LowerLetters(c4d_orvex_export::TextureBaseName(slot.texture)));
    tmtexture_ref texture = tmtexturevalue::CreateShared(value);
    converted->SetTexture(slot.channel, texture);
    tmlog_argument_list arguments;
    arguments.AddInt64(static_cast<int64_t>(r)).AddString(&slot.texture).AddString(&slot.channel).AddFloat64(
        slot.uvscaling);
    c4d_orvex_text::Log("                texture %d = %s  channel=%s  uvscaling=%f\n", arguments);
  }

  // The pair stores a pointer only; the exchange material stays owned by material_owner.
  context.materials.PushBack(c4d_orvex_material_pair{converted, material.Get()});
}

}  // namespace

namespace c4d_orvex_export {

void ConvertMaterial(c4d_orvex_export_context& context, const c4d_material& first, const c4d_document& document) {
  // The walk follows the host's next links until a null material ends the list.
  for (c4d_material material = first; !material.IsNull(); material = material.GetNext()) {
    ConvertOne(context, material, document);
  }
}

tmstring GetChannelTexture(int32_t channel_id, const c4d_material& material) {
  // A missing channel gives an empty path, which AddChannelMap treats as no map.
  if (material.GetChannel(channel_id) == nullptr) return tmstring();
  return c4d_orvex_host::Text(material.GetChannelData(channel_id).GetText(kTextureText));
}

double GetChannelUvScaling(int32_t channel_id, const c4d_material& material) {
  // A missing channel scales by 1.0.
  if (material.GetChannel(channel_id) == nullptr) return 1.0;
  return ChannelUvScaling(material.GetChannelData(channel_id).GetReal(kUvScaling));
}

// Values below 1.001 give 1.0; otherwise the scale is 100 times the excess over one, so 1.5 gives
// 50.
double ChannelUvScaling(double value) { return value < 1.001 ? 1.0 : (value - 1.0) * 100.0; }

// Layer values are one lower than channel values, so a layer value of 0.5 also gives 50.
double LayerUvScaling(double value) { return ChannelUvScaling(value + 1.0); }

tmstring TextureBaseName(const tmstring& path) {
  const int64_t separator = LastSeparator(path);
  // "maps/brick.png" becomes "brick.png" and then "brick". Because the loop stops at i > 1, a name
  // such as ".png" is returned unchanged.
  tmstring name = separator > 0 ? path.Tail(static_cast<uint64_t>(separator) + 1) : path;
  for (uint64_t i = name.Length(); i > 1; --i) {
    if (name[i - 1] == u'.') return name.Left(i - 1);
  }
  return name;
}

tmstring BumpPathToNormal(const tmstring& path) {
  const int64_t separator = LastSeparator(path);
  // With "tex\wall_bump.png", the folder part "tex\" is kept as it is and only "wall_bump.png"
  // passes through BumpToNormal.
  const uint64_t start = separator >= 0 ? static_cast<uint64_t>(separator) + 1 : 0;
  tmstring out = path.Left(start);
  out.Append(tmexport_rules::BumpToNormal(path.Tail(start)));
  return out;
}

tmxglmaterial_impexp* NewMaterial(c4d_orvex_export_context& context, const tmstring& name) {
  // The material is created in the context's owner, which destroys all of them together after the
  // geometry file is written or when the context ends.
  tmxglmaterial_impexp* material = context.material_owner.Create();
  material->name = name;
  return material;
}

}  // namespace c4d_orvex_export
