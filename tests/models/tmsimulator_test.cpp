/*
 * Checks that the simulator scenery types are registered with the reflection descriptors as
 * expected. ExpectMembers builds a default object through a descriptor, reads every property back
 * in registration order (scalars through WriteText, lists through GetElementCount) and then
 * destroys the object. The other tests pin each type's name, fixed type id and lack of bases, show
 * that a place's list members append default elements of their element type, and check the text
 * form of a default place record by record. Descriptors come from the tm2typeinfo Instance
 * singletons, so the tests share no state of their own.
 */
#include "models/tmsimulator.h"

#include "core/tm2file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Utf8;

// One expected property. Rows are matched to properties by position, so each vector must list
// members in exactly the descriptor's registration order.
struct member_row {
  const char* name;
  const char* type_name;
  const char* default_text;  // text form of the default value; null for lists
};

// Names, registered types and defaults of every member, in registration order
// (the order of every property-file form), read back through the descriptor of
// a default object made by the descriptor itself.
void ExpectMembers(tm2typeinfobase& type, const std::vector<member_row>& rows) {
  const tmslist<tm2propertyinfo*>& properties = type.GetProperties();
  // A mismatched count stops the helper here, before rows[i] could be read past the end. ASSERT in
  // a void helper returns only from the helper, so the calling test goes on to its next type.
  ASSERT_EQ(properties.Count(), rows.size()) << type.GetName().text;
  // Only EXPECT checks follow the creation, so DestroyObject at the end is reached even when
  // member checks fail.
  void* object = type.CreateDefault();
  ASSERT_NE(object, nullptr);
  for (uint64_t i = 0; i < properties.Count(); ++i) {
    const tm2propertyinfo& p = *properties[i];
    const member_row& row = rows[i];
    // Failures are tagged with the type and member, e.g. "tmsimulator_runway.width", since many
    // types share member names such as position and heading.
    SCOPED_TRACE(testing::Message() << type.GetName().text << "." << row.name);
    EXPECT_STREQ(p.GetName().text, row.name);
    EXPECT_EQ(Utf8(p.GetTypeName()), row.type_name);
    // Scalars are compared through their text form, e.g. the runway width default 45.72 must write
    // as "45.72" and a vector2 as "0 0". A list member has no default text and must only start
    // empty.
    if (row.default_text != nullptr) {
      tmstring text;
      p.WriteText(text, object);
      EXPECT_EQ(Utf8(text), row.default_text);
    } else {
      EXPECT_EQ(p.GetElementCount(object), 0u);
    }
  }
  type.DestroyObject(object);
}

TEST(tmsimulator, RunwayMembers) {
  // Each runway end has its own name, approach light system, PAPI and REIL members, registered as
  // adjacent 1/2 pairs.
  ExpectMembers(tm2typeinfo<tmsimulator_runway>::Instance(),
                {
                    {"endpoint1", "vector2_float64", "0 0"},
                    {"endpoint2", "vector2_float64", "0 0"},
                    {"threshold1", "vector2_float64", "0 0"},
                    {"threshold2", "vector2_float64", "0 0"},
                    {"width", "float64", "45.72"},
                    {"name1", "string8", ""},
                    {"name2", "string8", ""},
                    {"appltsys1", "string8", "std"},
                    {"appltsys2", "string8", "std"},
                    {"papi1", "string8", "right"},
                    {"papi2", "string8", "right"},
                    {"papi1_has_custom_position", "bool", "false"},
                    {"papi2_has_custom_position", "bool", "false"},
                    {"papi1_custom_position", "vector2_float64", "0 0"},
                    {"papi2_custom_position", "vector2_float64", "0 0"},
                    {"papi1_glide_slope", "float64", "3"},
                    {"papi2_glide_slope", "float64", "3"},
                    {"papi1_spacing", "float64", "6"},
                    {"papi2_spacing", "float64", "6"},
                    {"reil1", "string8", "none"},
                    {"reil2", "string8", "none"},
                });
}

TEST(tmsimulator, PositionAndObjectMembers) {
  ExpectMembers(tm2typeinfo<tmsimulator_helipad>::Instance(), {
                                                                  {"name", "string8", "none"},
                                                                  {"type_name", "string8", "none"},
                                                                  {"position", "vector2_float64", "0 0"},
                                                                  {"radius", "float64", "10"},
                                                                  {"heading", "float64", "0"},
                                                                  {"height", "float64", "0"},
                                                              });
  ExpectMembers(tm2typeinfo<tmsimulator_parking_position>::Instance(),
                {
                    {"position", "vector2_float64", "0 0"},
                    {"heading", "float64", "0"},
                    {"name", "string8", ""},
                });
  ExpectMembers(tm2typeinfo<tmsimulator_view_position>::Instance(),
                {
                    {"position", "vector2_float64", "0 0"},
                    {"height", "float64", "0"},
                    {"name", "string8", ""},
                });
  ExpectMembers(tm2typeinfo<tmsimulator_startposition>::Instance(),
                {
                    {"runway", "string8", ""},
                    {"aircraft", "vector2_float64", "0 0"},
                    {"heading", "float64", "0"},
                });
  // autoheight_override is a signed int32 whose default is -1, unlike the bool autoheight members
  // of other types.
  ExpectMembers(tm2typeinfo<tmsimulator_scenery_object>::Instance(),
                {
                    {"type", "string8", ""},
                    {"geometry", "string8", ""},
                    {"position", "vector3_float64", "0 0 0"},
                    {"orientation", "float64", "0"},
                    {"autoheight_override", "int32", "-1"},
                });
  ExpectMembers(tm2typeinfo<tmsimulator_scenery_object_animated>::Instance(),
                {
                    {"geometry", "string8", ""},
                    {"animation", "string8", ""},
                    {"position", "vector3_float64", "0 0 0"},
                    {"rot_in_degree", "float64", "0"},
                    {"duration", "float64", "0"},
                    {"time_scale", "float64", "1"},
                    {"autoheight", "bool", "false"},
                });
  ExpectMembers(tm2typeinfo<tmsimulator_scenery_cultivation>::Instance(),
                {
                    {"filename", "string8", ""},
                    {"building_textures_folder", "string8", ""},
                    {"auto_height", "bool", "true"},
                });
}

TEST(tmsimulator, PlaceMembers) {
  // Thirteen scalar members come first, then the eight lists, whose type names are "list_"
  // followed by the element type's registered name.
  ExpectMembers(tm2typeinfo<tmsimulator_scenery_place>::Instance(),
                {
                    {"type", "string8", ""},
                    {"sname", "string8", "(none)"},
                    {"lname", "string8", ""},
                    {"icao", "string8", ""},
                    {"country", "string8", ""},
                    {"coordinate_system", "string8", ""},
                    {"position", "vector2_float64", "0 0"},
                    {"height", "float64", "0"},
                    {"size", "float64", "0"},
                    {"tower_position", "vector2_float64", "0 0"},
                    {"tower_height", "float64", "0"},
                    {"autoheight", "bool", "true"},
                    {"autoheight_method", "string8", ""},
                    {"objects", "list_tmsimulator_scenery_object", nullptr},
                    {"objects_animated", "list_tmsimulator_scenery_object_animated", nullptr},
                    {"runways", "list_tmsimulator_runway", nullptr},
                    {"helipads", "list_tmsimulator_helipad", nullptr},
                    {"start_positions", "list_tmsimulator_startposition", nullptr},
                    {"parking_positions", "list_tmsimulator_parking_position", nullptr},
                    {"view_positions", "list_tmsimulator_view_position", nullptr},
                    {"cultivation_files", "list_tmsimulator_scenery_cultivation", nullptr},
                });
}

// Each descriptor's name must pair with the listed 64-bit id, and no type may declare a base.
TEST(tmsimulator, TypeIdsAreNameHashes) {
  struct id_row {
    tm2typeinfobase* type;
    const char* name;
    uint64_t id;
  };
  const id_row rows[] = {
      {&tm2typeinfo<tmsimulator_runway>::Instance(), "tmsimulator_runway", 0xad1afc390d3cef7full},
      {&tm2typeinfo<tmsimulator_helipad>::Instance(), "tmsimulator_helipad", 0x46f7f7a279b27ea2ull},
      {&tm2typeinfo<tmsimulator_parking_position>::Instance(), "tmsimulator_parking_position",
       0x471278e287aa5cddull},
      {&tm2typeinfo<tmsimulator_view_position>::Instance(), "tmsimulator_view_position",
       0xfc4dbcb697d9547aull},
      {&tm2typeinfo<tmsimulator_startposition>::Instance(), "tmsimulator_startposition",
       0xd3426ef22e9b8bd0ull},
      {&tm2typeinfo<tmsimulator_scenery_object>::Instance(), "tmsimulator_scenery_object",
       0x924bd6e3cd19e9e4ull},
      {&tm2typeinfo<tmsimulator_scenery_object_animated>::Instance(), "tmsimulator_scenery_object_animated",
       0x70fd6b14c62e7e88ull},
      {&tm2typeinfo<tmsimulator_scenery_cultivation>::Instance(), "tmsimulator_scenery_cultivation",
       0x53e87ede92c9d167ull},
      {&tm2typeinfo<tmsimulator_scenery_place>::Instance(), "tmsimulator_scenery_place",
       0x8025af2d1b82bc9aull},
  };
  for (const id_row& row : rows) {
    EXPECT_STREQ(row.type->GetName().text, row.name);
    EXPECT_EQ(row.type->GetTypeId(), row.id) << row.name;
    EXPECT_EQ(row.type->GetBases().Count(), 0u) << row.name;
  }
  // Parking and view positions share a layout but not a descriptor.
  EXPECT_NE(static_cast<tm2typeinfobase*>(&tm2typeinfo<tmsimulator_parking_position>::Instance()),
            static_cast<tm2typeinfobase*>(&tm2typeinfo<tmsimulator_view_position>::Instance()));
}

TEST(tmsimulator, PlaceListsHoldTheirElementTypes) {
  tm2typeinfobase& place_type = tm2typeinfo<tmsimulator_scenery_place>::Instance();
  tmsimulator_scenery_place place;
  // Properties are looked up by the hash of the member name. A null result means no such member,
  // which the ASSERT turns into a stop before the dereference.
  tm2propertyinfo* runways = place_type.FindProperty(tmliteral("runways").hash);
  ASSERT_NE(runways, nullptr);
  // For a list property the value type is the element type's descriptor, the same singleton object
  // as tm2typeinfo<tmsimulator_runway>.
  EXPECT_EQ(runways->GetValueTypeInfo(), &tm2typeinfo<tmsimulator_runway>::Instance());
  // A runway appended through the descriptor is a default runway in the place.
  auto* runway = static_cast<tmsimulator_runway*>(runways->AppendElement(&place));
  ASSERT_NE(runway, nullptr);
  ASSERT_EQ(place.runways.Count(), 1u);
  // AppendElement hands back a pointer into the place's own list storage, not a separate copy.
  EXPECT_EQ(runway, &place.runways[0]);
  EXPECT_EQ(runway->width, 45.72);
  EXPECT_TRUE(runway->reil2.EqualsLiteral("none"));
  // Growing the list moves the runways with their strings.
  runway->name1 = tmstring("09");
  for (int i = 0; i < 20; ++i) place.runways.PushBack(tmsimulator_runway());
  EXPECT_TRUE(place.runways[0].name1.EqualsLiteral("09"));
  // Index 20 is the last of the 21 runways, a freshly constructed one that must still carry its
  // "std" default.
  EXPECT_TRUE(place.runways[20].appltsys2.EqualsLiteral("std"));
}

TEST(tmsimulator, DefaultPlaceInTheTextForm) {
  tmsimulator_scenery_place place;
  tmslist<uint8_t> bytes;
  ASSERT_TRUE(tm2file::WriteText(bytes, tm2typeinfo<tmsimulator_scenery_place>::Instance(), &place));
  // The written text is copied into a std::string so it can be searched with find.
  const std::string text(bytes.Data(), bytes.Data() + bytes.Count());
  // The 21 members in registration order, the eight lists empty.
  const char* const records[] = {
      "[string8][type][]>",
      "[string8][sname][(none)]>",
      "[string8][lname][]>",
      "[string8][icao][]>",
      "[string8][country][]>",
      "[string8][coordinate_system][]>",
      "[vector2_float64][position][0 0]>",
      "[float64][height][0]>",
      "[float64][size][0]>",
      "[vector2_float64][tower_position][0 0]>",
      "[float64][tower_height][0]>",
      "[bool][autoheight][true]>",
      "[string8][autoheight_method][]>",
      "[list_tmsimulator_scenery_object][objects][]",
      "[list_tmsimulator_scenery_object_animated][objects_animated][]",
      "[list_tmsimulator_runway][runways][]",
      "[list_tmsimulator_helipad][helipads][]",
      "[list_tmsimulator_startposition][start_positions][]",
      "[list_tmsimulator_parking_position][parking_positions][]",
      "[list_tmsimulator_view_position][view_positions][]",
      "[list_tmsimulator_scenery_cultivation][cultivation_files][]",
  };
  // Each search resumes where the previous record was found, so the records must appear in this
  // order. List records are matched only up to their empty value brackets, without a closing '>'.
  size_t at = 0;
  for (const char* record : records) {
    const size_t found = text.find(record, at);
    ASSERT_NE(found, std::string::npos) << record << "\n" << text;
    at = found;
  }
  // With all eight lists empty, the word "element" must not appear anywhere in the default place's
  // text.
  EXPECT_EQ(text.find("element"), std::string::npos);
}

}  // namespace
