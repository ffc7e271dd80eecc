// Texture values, shared textures and the registry. Every test runs in a
// process of its own, so each starts with an empty registry.

#include "models/tmtexturevalue.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tm2typeinfo.h"
#include "models/tmprofile.h"
#include "tests/support/host_profile_env.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Narrow;

// MakeValue sets clamp_s 0, clamp_t 1 and uvscaling 2.5, with separate source and texture names.
tmtexturevalue MakeValue(const char* source, const char* name) {
  return tmtexturevalue(1, 0, 1, 2.5f, 0, 1.0f, tmstring(source), tmstring(name));
}

// Counts its own destruction through a caller's int, so tests can see exactly when a shared
// texture destroys its owned object.
struct counted_object : tmtexturevalue_owned {
  explicit counted_object(int* counter) : destroyed(counter) {}
  ~counted_object() override { ++*destroyed; }
  int* destroyed;
};

// UpdateTypeNames writes the target and type texts from their codes: target codes 0–5 and type
// codes 0–26 each map to the name at that index.
TEST(TextureValue, TableTextsByCode) {
  const char* const targets[] = {"target_2d",       "target_3d", "target_cubemap",
                                 "target_2d_array", "target_1d", "target_buffer"};
  const char* const types[] = {"type_r",
                               "type_rg",
                               "type_rgba",
                               "type_r_32f",
                               "type_rg_32f",
                               "type_rgb_32f",
                               "type_rgba_32f",
                               "type_r_16f",
                               "type_rg_16f",
                               "type_rgba_16f",
                               "type_rgb_s3tc_dxt1",
                               "type_rgba_s3tc_dxt3",
                               "type_rgba_s3tc_dxt5",
                               "type_rgba_s3tc_dxt1",
                               "type_r_rgtc1",
                               "type_rg_rgtc2",
                               "type_rgb_pvrtc_4bppv1",
                               "type_rgba_pvrtc_4bppv1",
                               "type_rgb_pvrtc_2bppv1",
                               "type_rgba_pvrtc_2bppv1",
                               "type_rgb_etc1",
                               "type_rgb_etc2",
                               "type_rgba_etc2",
                               "type_depthmap",
                               "type_depthmap_stencil",
                               "type_r_8ui",
                               "type_buffer"};
  for (int32_t code = 0; code < 6; ++code) {
    tmtexturevalue value;
    value.target_code = code;
    value.UpdateTypeNames();
    EXPECT_EQ(Narrow(value.target), targets[code]) << code;
  }
  for (int32_t code = 0; code < 27; ++code) {
    tmtexturevalue value;
    value.type_code = code;
    value.UpdateTypeNames();
    EXPECT_EQ(Narrow(value.type), types[code]) << code;
  }
}

// Codes outside both tables, both negative and too large, leave whatever texts were already set.
TEST(TextureValue, CodeOutsideTableKeepsText) {
  for (int32_t code : {27, -1, 1000}) {
    tmtexturevalue value;
    value.type = tmstring("custom");
    value.type_code = code;
    value.target_code = code < 0 ? -1 : 6;
    value.target = tmstring("mine");
    value.UpdateTypeNames();
    EXPECT_EQ(Narrow(value.type), "custom") << code;
    EXPECT_EQ(Narrow(value.target), "mine") << code;
  }
}

TEST(TextureValue, DefaultObjectAndConstructor) {
  tmtexturevalue def;
  EXPECT_EQ(def.clamp_s, 1);
  EXPECT_EQ(def.clamp_t, 1);
  EXPECT_EQ(def.uvscaling, 1.0f);
  EXPECT_EQ(def.spare_float, 0.0f);
  EXPECT_TRUE(def.spare_flag);
  EXPECT_EQ(Narrow(def.type), "type_rgba");
  EXPECT_EQ(Narrow(def.target), "target_2d");
  EXPECT_TRUE(def.source_name.IsEmpty());
  EXPECT_EQ(def.owned_object, nullptr);

  // With these arguments the value gets type code 2 ("type_rgba") and target code 0. clamp,
  // uvscaling and the sixth float are stored as given, and spare_int2 stays 0.
  tmtexturevalue made(7, 0, 3, 0.5f, 9, 16.0f, tmstring("c:\\maps\\wood.png"), tmstring("wood.png"));
  EXPECT_EQ(made.type_code, 2);
  EXPECT_EQ(made.target_code, 0);
  EXPECT_EQ(Narrow(made.type), "type_rgba");
  EXPECT_EQ(made.clamp_s, 0);
  EXPECT_EQ(made.clamp_t, 3);
  EXPECT_EQ(made.uvscaling, 0.5f);
  EXPECT_EQ(made.spare_float, 16.0f);
  EXPECT_EQ(made.spare_int2, 0);
  EXPECT_EQ(Narrow(made.source_name), "c:\\maps\\wood.png");
  EXPECT_EQ(Narrow(made.texture_name), "wood.png");
}

TEST(TextureValue, FirstArgumentKeptOnlyByCinema4D) {
  const struct {
    tmhost_profile profile;
    int32_t spare;
  } cases[] = {{tmhost_profile::max, 0}, {tmhost_profile::c4d, 1}, {tmhost_profile::ac3d, 0}};
  for (const auto& c : cases) {
    tmprofile::Set(c.profile);
    tmtexturevalue value(1, 1, 1, 1.0f, 5, 1.0f, tmstring(), tmstring());
    EXPECT_EQ(value.spare_int2, c.spare) << static_cast<int>(c.profile);
  }
  tmprofile::Set(tmhost_profile::max);
}

TEST(TextureValue, RegisteredMembers) {
  tm2typeinfo<tmtexturevalue>& type = tm2typeinfo<tmtexturevalue>::Instance();
  EXPECT_EQ(type.GetTypeId(), 0x7cc1fcf9ace997a6ull);
  const char* const expected[][2] = {{"type", "string8"},   {"target", "string8"}, {"width", "int32"},
                                     {"height", "int32"},   {"depth", "int32"},    {"nummipmap", "int32"},
                                     {"data", "list_uint8"}};
  const auto& properties = type.GetProperties();
  // Only seven members are registered, so clamp, uvscaling and the names never appear in the
  // descriptor's file form.
  ASSERT_EQ(properties.Count(), 7u);
  for (uint64_t i = 0; i < 7; ++i) {
    EXPECT_STREQ(properties[i]->GetName().text, expected[i][0]);
    EXPECT_EQ(Narrow(properties[i]->GetTypeName()), expected[i][1]);
  }
  // A descriptor file that names no type loads as the default object.
  auto* created = static_cast<tmtexturevalue*>(type.CreateDefault());
  EXPECT_EQ(Narrow(created->type), "type_rgba");
  EXPECT_EQ(created->clamp_s, 1);
  type.DestroyObject(created);
}

TEST(SharedTexture, CreateMovesValueAndEntersRegistry) {
  int destroyed = 0;
  tmtexturevalue value = MakeValue("a/wood.png", "wood.png");
  value.data.PushBack(9);
  value.width = 4;
  value.owned_object = new counted_object(&destroyed);

  // CreateShared moves the value into the shared object and adds a registry entry. That entry is a
  // weak holder, so the use count stays 1.
  tmtexture_ref ref = tmtexturevalue::CreateShared(value);
  ASSERT_FALSE(ref.IsEmpty());
  EXPECT_EQ(ref.UseCount(), 1);
  EXPECT_EQ(ref.WeakCount(), 2);  // the registry's entry plus one for the strong side
  EXPECT_EQ(tmtexture_registry::GetCount(), 1u);
  EXPECT_EQ(Narrow(ref->texture_name), "wood.png");
  EXPECT_EQ(ref->width, 4);
  EXPECT_EQ(ref->uvscaling, 2.5f);
  ASSERT_EQ(ref->data.Count(), 1u);
  EXPECT_NE(ref->owned_object, nullptr);

  // The source is moved-from and is still destroyed by its owner.
  EXPECT_TRUE(value.texture_name.IsEmpty());
  EXPECT_TRUE(value.source_name.IsEmpty());
  EXPECT_TRUE(value.type.IsEmpty());
  EXPECT_TRUE(value.data.IsEmpty());
  EXPECT_EQ(value.owned_object, nullptr);
  EXPECT_EQ(value.width, 4);

  // The only strong release destroys the owned object exactly once, removes the registry entry and
  // empties ref.
  tmtexturevalue::ReleaseShared(ref);
  EXPECT_TRUE(ref.IsEmpty());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

TEST(SharedTexture, ReleaseOrder) {
  int destroyed = 0;
  tmtexturevalue a = MakeValue("a", "a");
  tmtexturevalue b = MakeValue("b", "b");
  tmtexturevalue c = MakeValue("c", "c");
  b.owned_object = new counted_object(&destroyed);
  tmtexture_ref ra = tmtexturevalue::CreateShared(a);
  tmtexture_ref rb = tmtexturevalue::CreateShared(b);
  tmtexture_ref rc = tmtexturevalue::CreateShared(c);

  tmtexture_ref rb2 = rb;  // a second holder
  EXPECT_EQ(rb.UseCount(), 2);
  // With a second holder left, releasing rb destroys nothing and all three entries stay.
  tmtexturevalue::ReleaseShared(rb);
  EXPECT_EQ(tmtexture_registry::GetCount(), 3u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(rb2.UseCount(), 1);

  const tmtexturevalue* va = ra.Get();
  const tmtexturevalue* vc = rc.Get();
  tmtexturevalue::ReleaseShared(rb2);
  EXPECT_EQ(destroyed, 1);
  // After b is gone the entries still present keep their creation order, a then c.
  tmslist<const tmtexturevalue*> left = tmtexture_registry::GetEntryValues();
  ASSERT_EQ(left.Count(), 2u);
  EXPECT_EQ(left[0], va);
  EXPECT_EQ(left[1], vc);

  // Releasing an empty reference is harmless, twice over.
  tmtexturevalue::ReleaseShared(rb2);
  tmtexture_ref empty;
  tmtexture_ref empty_copy = empty;
  EXPECT_TRUE(empty_copy.IsEmpty());
  EXPECT_EQ(empty_copy.UseCount(), 0);
}

TEST(SharedTexture, HolderDestructorReleases) {
  {
    tmtexturevalue value = MakeValue("x", "x");
    tmtexture_ref ref = tmtexturevalue::CreateShared(value);
    // The move leaves ref empty, so only moved's destructor at scope end releases, and that
    // release empties the registry.
    tmtexture_ref moved = std::move(ref);
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(moved.UseCount(), 1);
  }
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

TEST(SharedTexture, FindReturnsFirstLiveMatchAsStrongReference) {
  tmtexturevalue first = MakeValue("maps/wood.png", "one");
  tmtexturevalue second = MakeValue("maps/wood.png", "two");
  tmtexturevalue other = MakeValue("maps/stone.png", "three");
  tmtexture_ref r1 = tmtexturevalue::CreateShared(first);
  tmtexture_ref r2 = tmtexturevalue::CreateShared(second);
  tmtexture_ref r3 = tmtexturevalue::CreateShared(other);
  // Two entries with the same source name are both kept, and Find must pick between them.
  EXPECT_EQ(tmtexture_registry::GetCount(), 3u);  // no de-duplication by name

  const tmstring wanted("maps/wood.png");
  auto by_source = [&wanted](const tmtexturevalue& v) { return v.source_name == wanted; };
  // Find walks the entries in order and returns a strong reference to the first live match, adding
  // one use. Entries it merely tests gain no lasting use.
  tmtexture_ref found = tmtexture_registry::Find(by_source);
  ASSERT_FALSE(found.IsEmpty());
  EXPECT_TRUE(found.SameAs(r1));
  EXPECT_EQ(r1.UseCount(), 2);
  EXPECT_EQ(r2.UseCount(), 1);  // the probe of other entries gave its use back
  EXPECT_EQ(r3.UseCount(), 1);

  // Once the first is gone, the search finds the second.
  tmtexturevalue::ReleaseShared(found);
  // Releasing both strong holders destroys r1's texture, so the next search's first live match is
  // r2.
  tmtexturevalue::ReleaseShared(r1);
  found = tmtexture_registry::Find(by_source);
  EXPECT_TRUE(found.SameAs(r2));

  auto nothing = [](const tmtexturevalue&) { return false; };
  EXPECT_TRUE(tmtexture_registry::Find(nothing).IsEmpty());
}

TEST(SharedTexture, ShutdownReleasesRegistryEntries) {
  tmtexturevalue value = MakeValue("s", "s");
  tmtexture_ref ref = tmtexturevalue::CreateShared(value);
  tmslist<tmtexture_ref> many;
  for (int i = 0; i < 20; ++i) {
    tmtexturevalue v = MakeValue("m", "m");
    many.PushBackMove(tmtexturevalue::CreateShared(v));
  }
  EXPECT_EQ(tmtexture_registry::GetCount(), 21u);
  // Shutdown drops every registry entry: ref's weak count falls from 2 to 1, while its strong
  // reference survives.
  tmtexture_registry::Shutdown();
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
  EXPECT_EQ(ref.WeakCount(), 1);
  // A holder that outlives the registry's shutdown still releases cleanly.
  tmtexturevalue::ReleaseShared(ref);
  many = tmslist<tmtexture_ref>();
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

}  // namespace
