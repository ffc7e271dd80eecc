#pragma once
// How a host texture map becomes a texture entry: the channel of its map slot,
// the base and texture names of its file, its clamping and uv scaling.

#include <cstdint>

#include "core/tmliteral.h"
#include "core/tmstring.h"

struct orvexexp_slot_channel {
  const char* logged;   // the log text of the slot (ends in blanks so the columns line up)
  const char* channel;  // the texture entry's channel; empty: the map makes no entry
  bool known;           // false: an unknown slot, logged with its number under "export"
};

struct orvexexp_texture_rules {
  // Slot 0 ambient ("diffuse1" for scenery places), 1 diffuse, 2 specular,
  // 5 luminance, 6 opacity (no entry), 7 illumination, 8 normal, 9 reflection;
  // any other slot is diffuse.
  static orvexexp_slot_channel ChannelOfSlot(int32_t slot, int32_t export_type);

  // The file name after its last "\" or "/"; a separator at position 0 does
  // not count, and a name without separator is taken whole.
  static tmstring BaseName(const tmstring& file);

  // The base name cut before its last "." (when that stands above position 0)
  // with "A" to "Z" in lower case.
  static tmstring TextureName(const tmstring& base);

  // 1 (clamp) when bit 0 of the host's tiling word is clear.
  static int32_t ClampOfTiling(uint32_t tiling) { return (tiling & 1u) == 0 ? 1 : 0; }

  // The coordinate object's value when it is above 0.001, else 1.0.
  static float UvScaling(float coordinate) { return coordinate > 0.001f ? coordinate : 1.0f; }
};
