#pragma once
// Conversion of the host's materials into exchange materials: up to sixteen
// maps from the material's channels and its "specular"/"reflection" layers,
// and the simulator shader from the user parameter "shader".

#include "core/tmstring.h"
#include "project_plugin_cinema4d/source/c4d_orvex_host.h"

class c4d_orvex_export_context;
class tmxglmaterial_impexp;

namespace c4d_orvex_export {

// Converts `first` and every material after it; each becomes a pair
// {exchange material, host material} in the context's material list.
// `document` is the document the materials belong to: the shaders that the
// reflection layers link to are resolved there.
void ConvertMaterial(c4d_orvex_export_context& context, const c4d_material& first, const c4d_document& document);

// The channel's texture text; empty when the channel is missing or has none.
tmstring GetChannelTexture(int32_t channel_id, const c4d_material& material);

// The channel's uv scaling (1.0 when the material has no such channel).
double GetChannelUvScaling(int32_t channel_id, const c4d_material& material);

// The uv scaling rule of a channel's value: below 1.001 gives 1.0, any other
// value v gives (v - 1) x 100.
double ChannelUvScaling(double value);
// The same rule for a reflection layer's value, which counts from 0.
double LayerUvScaling(double value);

// The part of a path after its last '\' or '/' (a separator in the first unit
// stays), cut before its last '.' when that '.' is not the first unit.
tmstring TextureBaseName(const tmstring& path);

// The texture text of a bump map as a normal map: "_bump" becomes "_normal" in
// the file name only, never in a folder name.
tmstring BumpPathToNormal(const tmstring& path);

// A new exchange material named `name`, owned by the context until the end of
// the export.
tmxglmaterial_impexp* NewMaterial(c4d_orvex_export_context& context, const tmstring& name);

}  // namespace c4d_orvex_export
