// Type and target codes of a texture descriptor read from a file, with the
// pixel type names that descriptors of earlier tools still carry.
#include <cstdint>

#include "core/tmlog.h"
#include "models/tmtexturevalue.h"

namespace {

// The pixel type codes whose current names this reader knows; the six others
// (single and two channel float types, depth-stencil, 8-bit integer) are
// reported like any unknown name.
constexpr int32_t kRecognisedTypes[] = {0,  1,  2,  5,  6,  9,  10, 11, 12, 13, 14,
                                        15, 16, 17, 18, 19, 20, 21, 22, 23, 26};

struct legacy_name {
  tmliteral name;
  int32_t code;
};

constexpr legacy_name kLegacyTypes[] = {
    {"type_alpha", 0},
    {"type_1d_red", 0},
    {"type_rg", 1},
    {"type_rgba", 2},
    {"type_1d_comp_s3tc_dxt1_rgb", 10},
    {"type_1d_comp_s3tc_dxt3_rgba", 11},
    {"type_1d_comp_s3tc_dxt5_rgba", 12},
    {"type_1d_comp_s3tc_dxt1_rgba", 13},
    {"type_1d_depthmap", 23},
    {"type_1d_comp_rg_rgtc2", 15},
    {"type_1d_comp_red_rgtc1", 14},
    {"type_1d_comp_rgb_pvrtc_4bppv1", 16},
    {"type_1d_comp_rgba_pvrtc_4bppv1", 17},
    {"type_1d_comp_rgb_pvrtc_2bppv1", 18},
    {"type_1d_comp_rgba_pvrtc_2bppv1", 19},
    {"type_1d_comp_etc1_rgb", 20},
    {"type_1d_comp_etc2_rgb", 21},
    {"type_1d_comp_etc2_rgba", 22},
    {"type_1d_buffer", 26},
    {"type_1d_rgb_32f", 5},
    {"type_1d_rgba_16f", 9},
    {"type_1d_rgba_32f", 6},
};
// Three bytes a pixel: the data is widened to four with an opaque alpha.
constexpr tmliteral kTypeRgb{"type_rgb"};

// Same length and the same units (letter case counts).
bool Equals(const tmstring& text, const tmliteral& name) {
  if (text.Length() != name.length) return false;
  for (uint64_t i = 0; i < text.Length(); ++i) {
    if (text[i] != static_cast<char16_t>(static_cast<unsigned char>(name.text[i]))) return false;
  }
  return true;
}

void WidenRgbToRgba(tmtexturevalue& value) {
  const uint64_t groups = value.data.Count() / 3;
  const uint64_t rest = value.data.Count() % 3;
  if (rest != 0) {
    tmlog_argument_list arguments;
    arguments.AddString(&value.texture_name).AddUInt64(rest);
    tmlog::Write(false, "tmxgl",
                 "(warning: texture '%s': type_rgb data ends in %u bytes that are no whole pixel; dropped)\n",
                 arguments);
  }
  tmslist<uint8_t> wide;
  wide.Reserve(groups * 4);
  const uint8_t* source = value.data.Data();
  for (uint64_t g = 0; g < groups; ++g) {
    wide.PushBack(source[3 * g]);
    wide.PushBack(source[3 * g + 1]);
    wide.PushBack(source[3 * g + 2]);
    wide.PushBack(255);
  }
  value.data = static_cast<tmslist<uint8_t>&&>(wide);
}

}  // namespace

void tmtexturevalue::ParseTypeNames(tmtexturevalue& value) {
  value.target_code = 0;
  const uint64_t target_hash = value.target.Hash();
  for (int32_t code = 0; code < kTargetCount; ++code) {
    if (tmliteral::FromCString(TargetText(code)).hash == target_hash) {
      value.target_code = code;
      break;
    }
  }

  value.type_code = kTypeRgba;
  const uint64_t type_hash = value.type.Hash();
  for (int32_t code : kRecognisedTypes) {
    if (tmliteral::FromCString(TypeText(code)).hash == type_hash) {
      value.type_code = code;
      return;
    }
  }
  for (const legacy_name& legacy : kLegacyTypes) {
    if (Equals(value.type, legacy.name)) {
      value.type_code = legacy.code;
      return;
    }
  }
  if (Equals(value.type, kTypeRgb)) {
    value.type_code = kTypeRgba;
    WidenRgbToRgba(value);
    return;
  }
  tmlog_argument_list arguments;
  arguments.AddString(&value.type).AddString(&value.texture_name);
  tmlog::Write(true, "tmxgl", "(unknown typename '%s' for texture '%s')\n", arguments);
}
