/*
 * Maps a host texture slot number to its log label and texture channel, and turns a file path into
 * its base name and a lower-case texture name without extension. The functions share no state and
 * may be called in any order.
 */
#include "max/orvexexp_texture_rules.h"

#include "max/orvexexp_config.h"

orvexexp_slot_channel orvexexp_texture_rules::ChannelOfSlot(int32_t slot, int32_t export_type) {
  switch (slot) {
    case 0:
      // Only slot 0 depends on the export type: scenery places write it as diffuse1.
      return {"(ambient)   ", export_type == orvexexp_type_scenery ? "diffuse1" : "ambient", true};
    case 1:
      return {"(diffuse)   ", "diffuse", true};
    case 2:
      return {"(specular)  ", "specular", true};
    case 5:
      return {"(luminance) ", "luminance", true};
    case 6:
      return {"(opacity ignored)", "", true};
    case 7:
      return {"(filter)    ", "illumination", true};
    case 8:
      return {"(normalmap) ", "normal", true};
    case 9:
      return {"(reflection)", "reflection", true};
    default:
      // Any other slot still maps to diffuse; known is false so the caller can log the slot number
      // through the %d label.
      return {"(unknown=%d) ", "diffuse", false};
  }
}

tmstring orvexexp_texture_rules::BaseName(const tmstring& file) {
  const char16_t* d = file.Data();
  // The loop stops at i = 2, so d[0] is never tested: a name such as /a comes back whole.
  for (uint64_t i = file.Length(); i > 1; --i) {
    if (d[i - 1] == u'\\' || d[i - 1] == u'/') return file.Tail(i);
  }
  return file;
}

tmstring orvexexp_texture_rules::TextureName(const tmstring& base) {
  tmstring name = base;
  const char16_t* d = name.Data();
  for (uint64_t i = name.Length(); i > 1; --i) {
    if (d[i - 1] == u'.') {
      name = name.Left(i - 1);
      break;
    }
  }
  name.ToLower();
  return name;
}
