// Type descriptors: the fixed ids of the basic types, class ids from name
// hashes, lookup by name hash through bases, default objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/tm2typeinfo.h"

namespace {

template <class T>
void ExpectBasic(const char* name, uint64_t id, uint64_t name_hash) {
  // `Instance()` returns a reference to one descriptor per `T`; the final check compares addresses
  // to confirm a second call yields the same object.
  tm2typeinfobase& type = tm2typeinfo<T>::Instance();
  EXPECT_EQ(std::string(type.GetName().text), name);
  EXPECT_EQ(type.GetTypeId(), id) << name;
  EXPECT_EQ(type.GetName().hash, name_hash) << name;
  EXPECT_EQ(type.GetProperties().Count(), 0u) << name;
  EXPECT_EQ(type.GetBases().Count(), 0u) << name;
  EXPECT_EQ(&tm2typeinfo<T>::Instance(), &type) << "one descriptor per type";
}

TEST(tm2typeinfo, BasicTypeIds) {
  // Ids are fixed constants (written into binary files), not name hashes,
  // except that of quaternion_float64.
  ExpectBasic<bool>("bool", 0xc101010101010101ull, 0x585b01b29d333d27ull);
  ExpectBasic<int32_t>("int32", 0xc34634723ed123a2ull, 0x2c43126e1d81f2edull);
  ExpectBasic<uint8_t>("uint8", 0x020202020256769eull, 0x54de06c6099c1f81ull);
  // For these types the name hash is computed at run time from the literal instead of written out,
  // so only the id is pinned as a constant.
  ExpectBasic<uint32_t>("uint32", 0xc23e709884af8c9eull, tmliteral("uint32").hash);
  ExpectBasic<uint64_t>("uint64", 0xf382702ad28e62bcull, tmliteral("uint64").hash);
  ExpectBasic<float>("float32", 0xb8eaac75a0647f08ull, tmliteral("float32").hash);
  ExpectBasic<double>("float64", 0xb82349a9e5cba34full, 0xdfb866e0a8b260c5ull);
  ExpectBasic<tmvector3t<float>>("vector3_float32", 0xa343cd24ade23425ull, tmliteral("vector3_float32").hash);
  ExpectBasic<tmvector2t<double>>("vector2_float64", 0xba736781080a9c0full,
                                  tmliteral("vector2_float64").hash);
  ExpectBasic<tmvector3t<double>>("vector3_float64", 0xa343a2d3a4c23425ull,
                                  tmliteral("vector3_float64").hash);
  ExpectBasic<tmmatrix4t<double>>("matrix4_float64", 0x39890127a0ef821aull,
                                  tmliteral("matrix4_float64").hash);
  ExpectBasic<tmquaternion<double>>("quaternion_float64", 0xbaaff7597da4879aull, 0xbaaff7597da4879aull);
  ExpectBasic<tmstring>("string8", 0xa428768cbd736e62ull, 0x19e79e6a2bb88b60ull);
}

TEST(tm2typeinfo, BasicDefaults) {
  // `CreateDefault` returns an untyped pointer that must be cast to the described type and given
  // back to the same descriptor's `DestroyObject`.
  auto* matrix =
      static_cast<tmmatrix4t<double>*>(tm2typeinfo<tmmatrix4t<double>>::Instance().CreateDefault());
  // Indices 0, 5, 10 and 15 satisfy `i % 5 == 0`, so the default 4x4 matrix has ones on its
  // diagonal and zeros elsewhere.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix->m[i], i % 5 == 0 ? 1.0 : 0.0);
  tm2typeinfo<tmmatrix4t<double>>::Instance().DestroyObject(matrix);

  auto* q = static_cast<tmquaternion<double>*>(tm2typeinfo<tmquaternion<double>>::Instance().CreateDefault());
  EXPECT_EQ(q->w, 1);
  EXPECT_EQ(q->x, 0);
  EXPECT_EQ(q->y, 0);
  EXPECT_EQ(q->z, 0);
  tm2typeinfo<tmquaternion<double>>::Instance().DestroyObject(q);

  auto* s = static_cast<tmstring*>(tm2typeinfo<tmstring>::Instance().CreateDefault());
  EXPECT_EQ(s->Length(), 0u);
  tm2typeinfo<tmstring>::Instance().DestroyObject(s);

  auto* b = static_cast<bool*>(tm2typeinfo<bool>::Instance().CreateDefault());
  EXPECT_FALSE(*b);
  tm2typeinfo<bool>::Instance().DestroyObject(b);
}

// Test-only class types.
struct scene_probe {
  // The class's type name; `ClassIdsAreNameHashes` expects the id to equal a hash of this text.
  static constexpr tmliteral kTypeName{"tmxglscene"};
  int32_t first = 0;
  int32_t second = 0;
  int32_t again = 0;
  static void RegisterMembers(tm2typeinfo<scene_probe>& type) {
    type.AddMember("first", &scene_probe::first);
    type.AddMember("second", &scene_probe::second);
    // The third member reuses the name "first", so two properties share one hash;
    // `FindPropertyByHash` relies on this to show the earlier registration is returned.
    type.AddMember("first", &scene_probe::again);  // no duplicate check
  }
};

struct runway_probe {
  static constexpr tmliteral kTypeName{"tmsimulator_runway"};
};

struct container_probe {
  static constexpr tmliteral kTypeName{"tmfile_compressed"};
  static constexpr uint64_t kTypeId = 0xb7eb3cb7c724feb5ull;
};

struct base_probe {
  static constexpr tmliteral kTypeName{"base_probe"};
  int32_t base_value = 0;
  int32_t shadowed = 0;
  static void RegisterMembers(tm2typeinfo<base_probe>& type) {
    type.AddMember("base_value", &base_probe::base_value);
    type.AddMember("shadowed", &base_probe::shadowed);
  }
};

struct derived_probe : base_probe {
  static constexpr tmliteral kTypeName{"derived_probe"};
  int32_t own = 0;
  int32_t own_shadowed = 0;
  static void RegisterMembers(tm2typeinfo<derived_probe>& type) {
    // Registering the base links `derived_probe`'s descriptor to `base_probe`'s, which is what
    // lets `FindProperty` search the base and `FindDerivedByName` search downward from it.
    type.AddBaseType<base_probe>();
    type.AddMember("own", &derived_probe::own);
    // Registered under the same name as a base member, so lookup by that hash must choose between
    // the derived and base property.
    type.AddMember("shadowed", &derived_probe::own_shadowed);
  }
};

TEST(tm2typeinfo, ClassIdsAreNameHashes) {
  EXPECT_EQ(tm2typeinfo<scene_probe>::Instance().GetTypeId(), 0x51fed7f59dd041b1ull);
  EXPECT_EQ(tm2typeinfo<runway_probe>::Instance().GetTypeId(), 0xad1afc390d3cef7full);
  // The container record keeps its own fixed id; its name hash would differ.
  EXPECT_EQ(tm2typeinfo<container_probe>::Instance().GetTypeId(), 0xb7eb3cb7c724feb5ull);
  EXPECT_EQ(tm2typeinfo<container_probe>::Instance().GetName().hash, 0x4cf4e08533440630ull);
}

TEST(tm2typeinfo, FindPropertyByHash) {
  tm2typeinfobase& type = tm2typeinfo<scene_probe>::Instance();
  ASSERT_EQ(type.GetProperties().Count(), 3u);
  // "second" was registered second, so its property sits at index 1 of the list.
  EXPECT_EQ(type.FindProperty(tmliteral("second").hash), type.GetProperties()[1]);
  EXPECT_EQ(type.FindProperty(tmliteral("first").hash), type.GetProperties()[0]) << "the first one wins";
  EXPECT_EQ(type.FindProperty(tmliteral("nothing").hash), nullptr);
  // A zero hash matches no property and yields null rather than any default entry.
  EXPECT_EQ(type.FindProperty(0), nullptr);
}

TEST(tm2typeinfo, FindPropertyLooksIntoBases) {
  tm2typeinfobase& derived = tm2typeinfo<derived_probe>::Instance();
  tm2typeinfobase& base = tm2typeinfo<base_probe>::Instance();
  ASSERT_EQ(derived.GetBases().Count(), 1u);
  EXPECT_EQ(derived.GetBases()[0], &base);
  EXPECT_EQ(derived.FindProperty(tmliteral("own").hash), derived.GetProperties()[0]);
  // A hit in a base returns the base descriptor's own property object, not a copy held by the
  // derived descriptor.
  EXPECT_EQ(derived.FindProperty(tmliteral("base_value").hash), base.GetProperties()[0]);
  // Own properties come before the bases'.
  EXPECT_EQ(derived.FindProperty(tmliteral("shadowed").hash), derived.GetProperties()[1]);
  EXPECT_EQ(base.FindProperty(tmliteral("own").hash), nullptr);

  // A base member is reached on the derived object's own address.
  derived_probe object;
  object.base_value = 17;
  // The derived object's address is passed unchanged; the test expects the base member's address
  // to come back.
  auto* value =
      static_cast<int32_t*>(derived.FindProperty(tmliteral("base_value").hash)->GetValueAddress(&object));
  EXPECT_EQ(value, &object.base_value);
}

TEST(tm2typeinfo, DerivedTypesByNameAndId) {
  tm2typeinfobase& derived = tm2typeinfo<derived_probe>::Instance();
  tm2typeinfobase& base = tm2typeinfo<base_probe>::Instance();
  // The search starts with the type itself, so asking a base for its own name returns that base.
  EXPECT_EQ(base.FindDerivedByName(tmstring("derived_probe")), &derived);
  EXPECT_EQ(base.FindDerivedByName(tmstring("base_probe")), &base);
  EXPECT_EQ(base.FindDerivedById(tmliteral("derived_probe").hash), &derived);
  EXPECT_EQ(base.FindDerivedByName(tmstring("scene_probe")), nullptr);
  // Searching from the derived type does not walk up to its bases, so the base name is not found.
  EXPECT_EQ(derived.FindDerivedByName(tmstring("base_probe")), nullptr) << "only downwards";
  EXPECT_EQ(base.FindDerivedById(0), nullptr);
}

TEST(tm2typeinfo, CreateDefaultMakesTheClass) {
  tm2typeinfobase& type = tm2typeinfo<derived_probe>::Instance();
  auto* object = static_cast<derived_probe*>(type.CreateDefault());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->own, 0);
  type.DestroyObject(object);
}

TEST(tm2typeinfo, TypedPointer) {
  // A default-constructed typed pointer holds no descriptor and no object and reports empty; one
  // with both set does not.
  tm2typed_pointer empty;
  EXPECT_TRUE(empty.IsEmpty());
  int32_t value = 0;
  tm2typed_pointer full{&tm2typeinfo<int32_t>::Instance(), &value};
  EXPECT_FALSE(full.IsEmpty());
}

}  // namespace
