/*
 * Holds the 32 texture slot rows as constant data, checks at compile time that each row matches
 * its position and names, and turns them once into the shared runtime table that Find searches by
 * short name. The runtime texture entry's accessors use that table. SetChannel copies a found row
 * into the entry's slot. When a texture is bound, the other getters first overwrite the entry's
 * own name, repeat flags and uv scaling from it and then return them. The table is a
 * function-local static, so pointers that Find returns stay valid for as long as that static
 * lives.
 */
#include "models/tmtexture_slot.h"

#include <utility>

#include "core/tmlog.h"

namespace {

struct slot_row {
  int32_t index;
  const char* slot_name;
  int32_t code_a;
  int32_t code_b;
  const char* short_name;
};

// Row order matters. Each index must equal its position, and Find returns the first matching short
// name, so RowsAreConsistent also forbids repeated short names.
constexpr slot_row kSlotRows[] = {
    {0, "TM_TEXTURE_0", 0, 2, "0"},
    {1, "TM_TEXTURE_1", 0, 2, "1"},
    {2, "TM_TEXTURE_2", 0, 2, "2"},
    {3, "TM_TEXTURE_3", 0, 2, "3"},
    {4, "TM_TEXTURE_ARRAY_0", 1, 2, "array_0"},
    {5, "TM_TEXTURE_DIFFUSE", 0, 2, "diffuse"},
    {6, "TM_TEXTURE_NORMAL", 0, 2, "normal"},
    {7, "TM_TEXTURE_SPECULAR", 0, 2, "specular"},
    {8, "TM_TEXTURE_AMBIENT", 0, 2, "ambient"},
    {9, "TM_TEXTURE_REFLECTION", 0, 2, "reflection"},
    {10, "TM_TEXTURE_ENVIRONMENT", 2, 2, "environment"},
    {11, "TM_TEXTURE_LUMINANCE", 0, 2, "luminance"},
    {12, "TM_TEXTURE_ILLUMINATION", 0, 2, "illumination"},
    {13, "TM_TEXTURE_DIFFUSE1", 0, 2, "diffuse1"},
    {14, "TM_TEXTURE_DETAIL_DIFFUSE", 0, 2, "detail_diffuse"},
    {15, "TM_TEXTURE_DETAIL_NORMAL", 0, 2, "detail_normal"},
    {16, "TM_TEXTURE_DETAIL_SPECULAR", 0, 2, "detail_specular"},
    {17, "TM_TEXTURE_DECAL_DIFFUSE", 0, 2, "decal_diffuse"},
    {18, "TM_TEXTURE_VERTEX_DATA", 0, 1, "vertex_data"},
    {19, "TM_TEXTURE_BONE_TRANSFORM", 0, 1, "bone_transform"},
    {20, "TM_TEXTURE_TREE_DATA_POSITION", 5, 1, "tree_data_position"},
    {21, "TM_TEXTURE_TREE_DATA_OTHER", 5, 1, "tree_data_other"},
    {22, "TM_TEXTURE_TREE_DATA_2D_POSITION", 0, 1, "tree_data_2d_position"},
    {23, "TM_TEXTURE_TREE_DATA_2D_OTHER", 0, 1, "tree_data_2d_other"},
    {24, "TM_TEXTURE_TREE_IMAGES", 1, 2, "tree_images"},
    {25, "TM_TEXTURE_DIFFUSE_ARRAY", 1, 2, "diffuse_array"},
    {26, "TM_TEXTURE_LUMINANCE_ARRAY", 1, 2, "luminance_array"},
    {27, "TM_TEXTURE_TERRAIN_INDEX", 0, 2, "terrain_index"},
    {28, "TM_TEXTURE_TERRAIN_ARRAY", 1, 2, "terrain_array"},
    {29, "TM_TEXTURE_SHADOWMAP_MAP", 3, 2, "shadowmap_map"},
    {30, "TM_TEXTURE_SHADOWMAP_MAP_ARRAY", 4, 2, "shadowmap_map_array"},
    {31, "TM_TEXTURE_SHADOWMAP_LOOKUP", 0, 2, "shadowmap_lookup"},
};

// Compile-time string equality: it walks while the characters match, then compares the pair it
// stopped on. So "diffuse" against "diffuse1" stops at '\0' versus '1' and gives false.
constexpr bool EqualText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Shifts only ASCII 'a' to 'z'; digits and underscores pass through unchanged, so "array_0"
// becomes "ARRAY_0".
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Every row sits at its own index, and its slot name is "TM_TEXTURE_" followed
// by its short name in upper case.
constexpr bool RowsAreConsistent() {
  // A row count other than kRowCount would make the loop below skip rows or read past the array.
  if (sizeof(kSlotRows) / sizeof(kSlotRows[0]) != tmtexture_slot_table::kRowCount) return false;
  for (int32_t i = 0; i < static_cast<int32_t>(tmtexture_slot_table::kRowCount); ++i) {
    const slot_row& row = kSlotRows[i];
    if (row.index != i) return false;
    const char* prefix = "TM_TEXTURE_";
    const char* p = row.slot_name;
    while (*prefix != '\0') {
      if (*p++ != *prefix++) return false;
    }
    const char* s = row.short_name;
    while (*s != '\0') {
      if (*p++ != Upper(*s++)) return false;
    }
    // Rejects a slot name that runs past the short name, such as "TM_TEXTURE_DIFFUSE1" paired with
    // "diffuse".
    if (*p != '\0') return false;
    // Compares against every earlier row, so no two rows share a short name and a Find lookup is
    // never ambiguous.
    for (int32_t j = 0; j < i; ++j) {
      if (EqualText(kSlotRows[j].short_name, row.short_name)) return false;
    }
  }
  return true;
}
static_assert(RowsAreConsistent(), "the slot table rows must match their positions and names");

// Reserves all 32 rows up front and appends them in array order, so the built table keeps row i at
// position i.
tmslist<tmtexture_slot> BuildTable() {
  tmslist<tmtexture_slot> rows;
  rows.Reserve(tmtexture_slot_table::kRowCount);
  for (const slot_row& row : kSlotRows) {
    rows.PushBackMove(
        tmtexture_slot(row.index, tmstring(row.slot_name), row.code_a, row.code_b, tmstring(row.short_name)));
  }
  return rows;
}

}  // namespace

// ---------------------------------------------------------------------------
// Slot table

tmtexture_slot::tmtexture_slot(int32_t row_index, const tmstring& row_slot_name, int32_t row_code_a,
                               int32_t row_code_b, tmstring row_short_name)
    : index(row_index),
      slot_name(row_slot_name),
      code_a(row_code_a),
      code_b(row_code_b),
      short_name_hash(row_short_name.Hash()),
      short_name(std::move(row_short_name)) {}

const tmslist<tmtexture_slot>& tmtexture_slot_table::Get() {
  static const tmslist<tmtexture_slot> table = BuildTable();
  return table;
}

// A linear scan over at most 32 rows. The returned pointer points into the static table itself,
// not into a copy.
const tmtexture_slot* tmtexture_slot_table::Find(const tmstring& short_name) {
  for (const tmtexture_slot& row : Get()) {
    if (row.short_name == short_name) return &row;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Runtime texture entry

tm_tmtexture_index_pair::tm_tmtexture_index_pair()
    : slot(0, tmstring("TM_TEXTURE_0"), 0, 2, tmstring("uninitialized")) {}

tmstring tm_tmtexture_index_pair::GetChannel() { return slot.short_name; }

void tm_tmtexture_index_pair::SetChannel(tmstring channel) {
  if (const tmtexture_slot* row = tmtexture_slot_table::Find(channel)) {
    // Copies the whole row, including index, slot name, codes and hash, so the entry keeps no link
    // back to the table.
    slot = *row;
    return;
  }
  // The error names the rejected channel and the entry's stored name, which GetName may not yet
  // have refreshed from the texture.
  tmlog_argument_list arguments;
  arguments.AddString(&channel).AddString(&name);
  tmlog::Write(true, "tmxgl", "(index name '%s' not supported.  texture='%s')\n", arguments);
}

tmstring tm_tmtexture_index_pair::GetName() {
  // While a texture is bound, this overwrites any value given to SetName, so such a value lasts
  // only on an entry without a texture.
  if (texture) name = texture->texture_name;
  return name;
}

void tm_tmtexture_index_pair::SetName(tmstring value) { name = std::move(value); }

bool tm_tmtexture_index_pair::GetRepeatS() {
  // Repeat is the inverse of clamp: clamp_s 0 gives true, and any other value gives false.
  if (texture) repeat_s = texture->clamp_s == 0;
  return repeat_s;
}

void tm_tmtexture_index_pair::SetRepeatS(bool value) { repeat_s = value; }

bool tm_tmtexture_index_pair::GetRepeatT() {
  if (texture) repeat_t = texture->clamp_t == 0;
  return repeat_t;
}

void tm_tmtexture_index_pair::SetRepeatT(bool value) { repeat_t = value; }

float tm_tmtexture_index_pair::GetUvScaling() {
  if (texture) uvscaling = texture->uvscaling;
  return uvscaling;
}

void tm_tmtexture_index_pair::SetUvScaling(float value) { uvscaling = value; }

void tm_tmtexture_index_pair::RegisterMembers(tm2typeinfo<tm_tmtexture_index_pair>& type) {
  using T = tm_tmtexture_index_pair;
  // Every member is bound through accessors rather than as a field. Reading therefore refreshes
  // from the texture, and writing a channel goes through the table lookup.
  type.AddGetSetMember<tmstring>("channel", &T::GetChannel, &T::SetChannel);
  type.AddGetSetMember<tmstring>("name", &T::GetName, &T::SetName);
  type.AddGetSetMember<bool>("repeat_s", &T::GetRepeatS, &T::SetRepeatS);
  type.AddGetSetMember<bool>("repeat_t", &T::GetRepeatT, &T::SetRepeatT);
  type.AddGetSetMember<float>("uvscaling", &T::GetUvScaling, &T::SetUvScaling);
}
