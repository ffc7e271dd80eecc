// The texture slot table and the runtime texture entry: the rows, channel
// lookup with its error line, getters that refresh from a bound texture in both
// file forms, and the entry's ownership of its texture.

#include "models/tmtexture_slot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2typeinfo.h"
#include "core/tmlog.h"
#include "tests/support/host_profile_env.h"
#include "tests/support/orvex_test_support.h"
#include "tests/support/record_builder.h"

namespace {

using orvex_test::Narrow;

// The entry holds a texture reference, so it is move-only. The nothrow move is what the growth
// test below depends on, where the list moves its entries.
static_assert(!std::is_copy_constructible_v<tm_tmtexture_index_pair>);
static_assert(std::is_nothrow_move_constructible_v<tm_tmtexture_index_pair>);

// The texture name is used as both source name and texture name. clamp 1 reads back as repeat
// false and clamp 0 as repeat true, e.g. (1, 0) gives repeat_s false and repeat_t true.
tmtexture_ref MakeTexture(const char* name, int32_t clamp_s, int32_t clamp_t, float uvscaling) {
  tmtexturevalue value(1, clamp_s, clamp_t, uvscaling, 0, 1.0f, tmstring(name), tmstring(name));
  return tmtexturevalue::CreateShared(value);
}

// The serializer's failure is only EXPECTed, so a failed write still returns whatever text was
// produced and fails the comparison as well.
std::string TextOf(tm_tmtexture_index_pair& entry) {
  tmslist<uint8_t> out;
  EXPECT_TRUE(tm2file::WriteText(out, tm2typeinfo<tm_tmtexture_index_pair>::Instance(), &entry));
  return std::string(reinterpret_cast<const char*>(out.Data()), out.Count());
}

// Builds the full expected text form of one entry inside a file record. Nesting adds four spaces
// of indentation per level, and the fields follow a fixed order: channel, name, repeat_s,
// repeat_t, uvscaling.
std::string EntryText(const char* channel, const char* name, bool repeat_s, bool repeat_t,
                      const char* uvscaling) {
  return std::string("<[file][][]\n") + "    <[tm_tmtexture_index_pair][][]\n" +
         "        <[string8][channel][" + channel + "]>\n" + "        <[string8][name][" + name + "]>\n" +
         "        <[bool][repeat_s][" + (repeat_s ? "true" : "false") + "]>\n" +
         "        <[bool][repeat_t][" + (repeat_t ? "true" : "false") + "]>\n" +
         "        <[float32][uvscaling][" + uvscaling + "]>\n" + "    >\n" + ">\n";
}

// The hash is checked against the hash of short_name itself, so a row whose short name and stored
// hash drift apart fails here.
void ExpectSlot(const tmtexture_slot& slot, int32_t index, const char* slot_name, int32_t code_a,
                int32_t code_b, const char* short_name) {
  EXPECT_EQ(slot.index, index) << short_name;
  EXPECT_EQ(Narrow(slot.slot_name), slot_name);
  EXPECT_EQ(slot.code_a, code_a) << short_name;
  EXPECT_EQ(slot.code_b, code_b) << short_name;
  EXPECT_EQ(Narrow(slot.short_name), short_name);
  EXPECT_EQ(slot.short_name_hash, tmliteral::FromCString(short_name).hash) << short_name;
}

TEST(TextureSlotTable, RowsNamesAndCodes) {
  struct row {
    const char* slot_name;
    int32_t code_a;
    int32_t code_b;
    const char* short_name;
  };
  // Position in this array is the slot index, so row i must have index i.
  const row rows[] = {
      {"TM_TEXTURE_0", 0, 2, "0"},
      {"TM_TEXTURE_1", 0, 2, "1"},
      {"TM_TEXTURE_2", 0, 2, "2"},
      {"TM_TEXTURE_3", 0, 2, "3"},
      {"TM_TEXTURE_ARRAY_0", 1, 2, "array_0"},
      {"TM_TEXTURE_DIFFUSE", 0, 2, "diffuse"},
      {"TM_TEXTURE_NORMAL", 0, 2, "normal"},
      {"TM_TEXTURE_SPECULAR", 0, 2, "specular"},
      {"TM_TEXTURE_AMBIENT", 0, 2, "ambient"},
      {"TM_TEXTURE_REFLECTION", 0, 2, "reflection"},
      {"TM_TEXTURE_ENVIRONMENT", 2, 2, "environment"},
      {"TM_TEXTURE_LUMINANCE", 0, 2, "luminance"},
      {"TM_TEXTURE_ILLUMINATION", 0, 2, "illumination"},
      {"TM_TEXTURE_DIFFUSE1", 0, 2, "diffuse1"},
      {"TM_TEXTURE_DETAIL_DIFFUSE", 0, 2, "detail_diffuse"},
      {"TM_TEXTURE_DETAIL_NORMAL", 0, 2, "detail_normal"},
      {"TM_TEXTURE_DETAIL_SPECULAR", 0, 2, "detail_specular"},
      {"TM_TEXTURE_DECAL_DIFFUSE", 0, 2, "decal_diffuse"},
      {"TM_TEXTURE_VERTEX_DATA", 0, 1, "vertex_data"},
      {"TM_TEXTURE_BONE_TRANSFORM", 0, 1, "bone_transform"},
      {"TM_TEXTURE_TREE_DATA_POSITION", 5, 1, "tree_data_position"},
      {"TM_TEXTURE_TREE_DATA_OTHER", 5, 1, "tree_data_other"},
      {"TM_TEXTURE_TREE_DATA_2D_POSITION", 0, 1, "tree_data_2d_position"},
      {"TM_TEXTURE_TREE_DATA_2D_OTHER", 0, 1, "tree_data_2d_other"},
      {"TM_TEXTURE_TREE_IMAGES", 1, 2, "tree_images"},
      {"TM_TEXTURE_DIFFUSE_ARRAY", 1, 2, "diffuse_array"},
      {"TM_TEXTURE_LUMINANCE_ARRAY", 1, 2, "luminance_array"},
      {"TM_TEXTURE_TERRAIN_INDEX", 0, 2, "terrain_index"},
      {"TM_TEXTURE_TERRAIN_ARRAY", 1, 2, "terrain_array"},
      {"TM_TEXTURE_SHADOWMAP_MAP", 3, 2, "shadowmap_map"},
      {"TM_TEXTURE_SHADOWMAP_MAP_ARRAY", 4, 2, "shadowmap_map_array"},
      {"TM_TEXTURE_SHADOWMAP_LOOKUP", 0, 2, "shadowmap_lookup"},
  };
  const tmslist<tmtexture_slot>& table = tmtexture_slot_table::Get();
  ASSERT_EQ(table.Count(), 32u);
  for (int32_t i = 0; i < 32; ++i) {
    ExpectSlot(table[i], i, rows[i].slot_name, rows[i].code_a, rows[i].code_b, rows[i].short_name);
  }
  // A second access gives the same rows and adds none.
  const tmslist<tmtexture_slot>& again = tmtexture_slot_table::Get();
  // The same object and the same storage back both calls, so Get builds the table once and a
  // repeat call appends nothing.
  EXPECT_EQ(&again, &table);
  EXPECT_EQ(again.Count(), 32u);
  EXPECT_EQ(again.Data(), table.Data());
}

TEST(RuntimeTextureEntry, FreshEntry) {
  tm_tmtexture_index_pair entry;
  // A fresh entry carries row 0's index, slot name and codes, but its short name is
  // "uninitialized" rather than row 0's "0". That short name is also what it writes as its
  // channel.
  ExpectSlot(entry.slot, 0, "TM_TEXTURE_0", 0, 2, "uninitialized");
  EXPECT_TRUE(entry.texture.IsEmpty());
  EXPECT_EQ(TextOf(entry), EntryText("uninitialized", "", false, false, "1"));
}

class RuntimeTextureEntryLog : public ::testing::Test {
 protected:
  // Before each test an empty log file name is set. Log() returns the whole history, and the tests
  // cut out only the part written after a recorded length.
  void SetUp() override { tmlog::SetFileName(tmstring()); }
  static std::string Log() { return Narrow(tmlog::GetHistory()); }
};

TEST_F(RuntimeTextureEntryLog, ChannelIsMatchedExactlyAgainstShortNames) {
  struct match_case {
    const char* text;
    int32_t index;  // -1: no row, the previous slot stays
  };
  // Matching is exact: case differs, a trailing space, a prefix, the full slot name, the empty
  // string and the default "uninitialized" all find no row.
  const match_case cases[] = {
      {"diffuse", 5},  {"0", 0},        {"tree_data_position", 20}, {"shadowmap_lookup", 31},
      {"Diffuse", -1}, {"DIFFUSE", -1}, {"TM_TEXTURE_DIFFUSE", -1}, {"diffuse ", -1},
      {"diffus", -1},  {"", -1},        {"uninitialized", -1},
  };
  const tmslist<tmtexture_slot>& table = tmtexture_slot_table::Get();
  for (const match_case& c : cases) {
    SCOPED_TRACE(c.text);
    tm_tmtexture_index_pair entry;
    // A known slot (normal, row 6) and name are set first. An unmatched channel must then leave
    // that slot unchanged, and the error line must name wood.png.
    entry.SetChannel(tmstring("normal"));
    entry.SetName(tmstring("wood.png"));
    const uint64_t log_before = tmlog::GetHistory().Length();
    entry.SetChannel(tmstring(c.text));
    const std::string logged = Log().substr(log_before);
    if (c.index >= 0) {
      const tmtexture_slot& row = table[c.index];
      ExpectSlot(entry.slot, row.index, Narrow(row.slot_name).c_str(), row.code_a, row.code_b,
                 Narrow(row.short_name).c_str());
      EXPECT_EQ(logged, "");
    } else {
      ExpectSlot(entry.slot, 6, "TM_TEXTURE_NORMAL", 0, 2, "normal");
      // The first 32 characters form a log prefix that must contain "-tmxgl:". The message itself
      // follows at offset 32 and ends in a newline.
      ASSERT_GE(logged.size(), 32u);
      EXPECT_NE(logged.substr(0, 32).find("-tmxgl:"), std::string::npos) << logged;
      EXPECT_EQ(logged.substr(32),
                std::string("ERROR:  (index name '") + c.text + "' not supported.  texture='wood.png')\n");
    }
  }
}

TEST_F(RuntimeTextureEntryLog, UnknownChannelInAFileKeepsTheDefaultSlot) {
  // While a file is read the name follows the channel, so the line shows the
  // entry's name from before the read.
  const std::string text = EntryText("Diffuse", "bark.png", true, false, "2");
  tm_tmtexture_index_pair entry;
  tm2link_context links;
  ASSERT_TRUE(tm2file::LoadText(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                {&tm2typeinfo<tm_tmtexture_index_pair>::Instance(), &entry}, links));
  // Only the channel is rejected: the slot stays the fresh default, while name, repeat_s and
  // uvscaling from the file still load.
  ExpectSlot(entry.slot, 0, "TM_TEXTURE_0", 0, 2, "uninitialized");
  EXPECT_EQ(Narrow(entry.name), "bark.png");
  EXPECT_TRUE(entry.repeat_s);
  EXPECT_EQ(entry.uvscaling, 2.0f);
  EXPECT_NE(Log().find("ERROR:  (index name 'Diffuse' not supported.  texture='')\n"), std::string::npos)
      << Log();
}

TEST(RuntimeTextureEntry, BoundTextureWinsOverStoredValuesAndIsKept) {
  tm_tmtexture_index_pair entry;
  // The setters store other.png, repeat true/false and 7, but writing reports the bound texture
  // instead: wood.png, clamp_s 1 giving repeat_s false, clamp_t 0 giving repeat_t true, and 0.25.
  // Writing also copies these back into the stored fields.
  entry.texture = MakeTexture("wood.png", 1, 0, 0.25f);
  entry.SetChannel(tmstring("diffuse"));
  entry.SetName(tmstring("other.png"));
  entry.SetRepeatS(true);
  entry.SetRepeatT(false);
  entry.SetUvScaling(7.0f);
  EXPECT_EQ(TextOf(entry), EntryText("diffuse", "wood.png", false, true, "0.25"));
  EXPECT_EQ(Narrow(entry.name), "wood.png");
  EXPECT_FALSE(entry.repeat_s);
  EXPECT_TRUE(entry.repeat_t);
  EXPECT_EQ(entry.uvscaling, 0.25f);

  // Once the texture is gone the entry writes what it last reported.
  tmtexturevalue::ReleaseShared(entry.texture);
  EXPECT_EQ(TextOf(entry), EntryText("diffuse", "wood.png", false, true, "0.25"));
}

TEST(RuntimeTextureEntry, WithoutTextureWritesWhatTheSettersStored) {
  tm_tmtexture_index_pair entry;
  entry.SetChannel(tmstring("detail_normal"));
  entry.SetName(tmstring("bump.dds"));
  entry.SetRepeatS(true);
  entry.SetRepeatT(true);
  entry.SetUvScaling(0.1f);
  // uvscaling is written at double precision, so 0.1f appears as its float32 value,
  // 0.100000001490116.
  EXPECT_EQ(TextOf(entry), EntryText("detail_normal", "bump.dds", true, true, "0.100000001490116"));
}

// Binary form of an entry, worked out by hand: file record, object record and
// five leaf records of 32-byte headers; every number little-endian u64.
using orvex_test::record_builder;

TEST(RuntimeTextureEntry, BinaryFormRefreshesFromTheTextureAndReadsBack) {
  const uint64_t type_id = tmliteral("tm_tmtexture_index_pair").hash;
  record_builder expected;
  // 32 + 32 + 48 (channel "diffuse") + 48 (name "wood.png") + 40 + 40 + 40
  expected.Head(type_id, 0xec5f6d20cb86e3c3ull, 280, 32);
  expected.Head(type_id, 0x26d45b846b0825ceull, 248, 32);
  expected.Head(record_builder::kString8, record_builder::Hash("channel"), 48, 48).U64(7);
  expected.Bytes({'d', 'i', 'f', 'f', 'u', 's', 'e', 0});
  expected.Head(record_builder::kString8, record_builder::Hash("name"), 48, 48).U64(8);
  expected.Bytes({'w', 'o', 'o', 'd', '.', 'p', 'n', 'g'});
  expected.Head(record_builder::kBool, record_builder::Hash("repeat_s"), 33, 40).Bytes({1, 0, 0, 0, 0, 0, 0, 0});
  expected.Head(record_builder::kBool, record_builder::Hash("repeat_t"), 33, 40).Bytes({0, 0, 0, 0, 0, 0, 0, 0});
  expected.Head(record_builder::kFloat32, record_builder::Hash("uvscaling"), 36, 40);
  expected.Bytes({0x00, 0x00, 0x20, 0x40, 0, 0, 0, 0});  // 2.5f

  tm_tmtexture_index_pair entry;
  // Name and repeat flags are never set on the entry, so the bytes must come from the texture:
  // clamp_s 0 gives repeat_s true, clamp_t 1 gives repeat_t false, and 2.5.
  entry.texture = MakeTexture("wood.png", 0, 1, 2.5f);
  entry.SetChannel(tmstring("diffuse"));
  tmslist<uint8_t> out;
  const uint64_t written =
      tm2file::WriteBinary(out, tm2typeinfo<tm_tmtexture_index_pair>::Instance(), &entry);
  // WriteBinary returns the number of bytes written, which matches the file record's total of 280.
  EXPECT_EQ(written, 280u);
  ASSERT_EQ(out.Count(), expected.bytes.size());
  EXPECT_EQ(std::memcmp(out.Data(), expected.bytes.data(), out.Count()), 0);

  tm2file file;
  // Loading from the written image gives back the names, flags and scale, but never a texture.
  file.image = out;
  tm_tmtexture_index_pair read;
  tm2link_context links;
  ASSERT_TRUE(file.Load(tmstring("entry.bin"), {&tm2typeinfo<tm_tmtexture_index_pair>::Instance(), &read},
                        tmstring(), links));
  // The stored channel "diffuse" resolves again to row 5 on load.
  ExpectSlot(read.slot, 5, "TM_TEXTURE_DIFFUSE", 0, 2, "diffuse");
  EXPECT_EQ(Narrow(read.name), "wood.png");
  EXPECT_TRUE(read.repeat_s);
  EXPECT_FALSE(read.repeat_t);
  EXPECT_EQ(read.uvscaling, 2.5f);
  EXPECT_TRUE(read.texture.IsEmpty());
}

TEST(RuntimeTextureEntry, OwnsOneReferenceToItsTexture) {
  tmtexture_ref texture = MakeTexture("wood.png", 0, 0, 1.0f);
  {
    tmslist<tm_tmtexture_index_pair> list;
    list.PushBackDefault()->texture = texture;
    // Two holders: the local reference and the entry's copy.
    EXPECT_EQ(texture.UseCount(), 2);
    // Growing the list moves entries: the texture is taken over, not shared again.
    for (int i = 0; i < 40; ++i) list.PushBackDefault();
    EXPECT_EQ(texture.UseCount(), 2);
    // Move construction leaves the source entry empty and leaves the use count at 2.
    tm_tmtexture_index_pair moved(std::move(list[0]));
    EXPECT_TRUE(list[0].texture.IsEmpty());
    EXPECT_TRUE(moved.texture.SameAs(texture));
    EXPECT_EQ(texture.UseCount(), 2);
  }
  // Destroying the list releases the moved entry's reference, leaving only the local one.
  EXPECT_EQ(texture.UseCount(), 1);
  // The registry still lists the texture until the last strong holder releases it.
  EXPECT_EQ(tmtexture_registry::GetCount(), 1u);
  // The last holder's release takes the texture out of the registry.
  tmtexturevalue::ReleaseShared(texture);
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

}  // namespace
