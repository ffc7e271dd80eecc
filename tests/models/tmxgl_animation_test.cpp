// The animation model: registered names and member order, the text form of the
// animation file, the builder's copies, the file names and the write condition.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tm2typeinfo.h"
#include "core/tmstring.h"
#include "models/tmxgl_animation.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Utf8;

// Uses EXPECT, so a failed write still returns whatever bytes were produced, and the comparison
// then shows them.
std::string TextForm(tmxgl_animation& animation) {
  tmslist<uint8_t> bytes;
  EXPECT_TRUE(tm2file::WriteText(bytes, tm2typeinfo<tmxgl_animation>::Instance(), &animation));
  return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
}

// Arguments come in this order: time, position x y z, then the quaternion with w first. So
// Frame(0, 0, 0, 0, 1, 0, 0, 0) is the identity orientation at the origin.
tmxgl_animation_frame Frame(double time, double px, double py, double pz, double w, double x, double y,
                            double z) {
  tmxgl_animation_frame frame;
  frame.time = time;
  frame.position = tmvector3t<double>{px, py, pz};
  frame.orientation = tmquaternion<double>{w, x, y, z};
  return frame;
}

// The exporter's bone record: the file's three members and the host node id
// in between, which the animation must not carry.
struct host_bone_record {
  uint32_t id = 0;
  uint32_t host_node_id = 0;
  tmxgl_animation_frame base_position{};
  tmslist<tmxgl_animation_frame> frame_data_list;
};

// Key k has time 0.1k, position (1, 2, 3) and the identity orientation. A keys value of 0 gives a
// track with no frames.
tmxgl_animation_sequence Track(const char* name, uint64_t keys) {
  tmxgl_animation_sequence track;
  track.geometry_name_list.PushBack(tmstring(name));
  track.geometry_name = tmstring(name);
  for (uint64_t k = 0; k < keys; ++k) {
    track.frame_data_list.PushBack(Frame(0.1 * static_cast<double>(k), 1, 2, 3, 1, 0, 0, 0));
  }
  return track;
}

// Uses ==, so -0.0 equals 0.0. This is enough here, because these tests use ordinary values rather
// than the bit patterns that the file test checks.
bool SameFrame(const tmxgl_animation_frame& a, const tmxgl_animation_frame& b) {
  return a.time == b.time && a.position.x == b.position.x && a.position.y == b.position.y &&
         a.position.z == b.position.z && a.orientation.w == b.orientation.w &&
         a.orientation.x == b.orientation.x && a.orientation.y == b.orientation.y &&
         a.orientation.z == b.orientation.z;
}

// --- registration --------------------------------------------------------------

struct member_row {
  const char* name;
  const char* type_name;
};

// Checks the name, the id, that there are no bases, and each property's name and type name in
// registration order. The text form lists members in that same order.
template <class T>
void ExpectMembers(const char* type_name, uint64_t type_id, std::initializer_list<member_row> rows) {
  SCOPED_TRACE(type_name);
  tm2typeinfo<T>& type = tm2typeinfo<T>::Instance();
  EXPECT_EQ(Utf8(tmstring(type.GetName())), type_name);
  EXPECT_EQ(type.GetTypeId(), type_id);
  EXPECT_EQ(type.GetBases().Count(), 0u);
  const tmslist<tm2propertyinfo*>& properties = type.GetProperties();
  // Checked with ASSERT so a short property list stops before properties[i] is read out of range.
  ASSERT_EQ(properties.Count(), rows.size());
  uint64_t i = 0;
  for (const member_row& row : rows) {
    EXPECT_EQ(Utf8(tmstring(properties[i]->GetName())), row.name) << "member " << i;
    EXPECT_EQ(Utf8(properties[i]->GetTypeName()), row.type_name) << "member " << i;
    ++i;
  }
}

TEST(tmxgl_animation_types, NamesIdsAndMemberOrder) {
  // Registration runs before any Instance lookup, so names, ids and properties are in place.
  tmxgl_animation_register_types();
  // Ids are FNV-1a 64 of the name with its terminating zero.
  ExpectMembers<tmxgl_animation_frame>(
      "tmxgl_animation_frame", 0xf9ccb5a13161ad36ull,
      {{"time", "float64"}, {"position", "vector3_float64"}, {"orientation", "quaternion_float64"}});
  // The bone and sequence ids reappear as the list header type ids of the empty-animation record
  // in the file test.
  ExpectMembers<tmxgl_animation_bone>("tmxgl_animation_bone", 0x331cb760909c3069ull,
                                      {{"id", "uint32"},
                                       {"base_position", "tmxgl_animation_frame"},
                                       {"frame_data_list", "list_tmxgl_animation_frame"}});
  ExpectMembers<tmxgl_animation_sequence>("tmxgl_animation_sequence", 0xde5c1cb9009abd24ull,
                                          {{"geometry_name_list", "list_string8"},
                                           {"geometry_name", "string8"},
                                           {"frame_data_list", "list_tmxgl_animation_frame"}});
  ExpectMembers<tmxgl_animation>("tmxgl_animation", 0x78d4bb407564502cull,
                                 {{"duration", "float64"},
                                  {"bone_list", "list_tmxgl_animation_bone"},
                                  {"sequence_list", "list_tmxgl_animation_sequence"}});
}

// CreateDefault builds the object the reader fills. Its frame is time 0 at the origin with w = 1,
// not an all-zero quaternion. Each object is released through DestroyObject of the same type info.
TEST(tmxgl_animation_types, DefaultsOfObjectsMadeByTheReader) {
  auto* frame =
      static_cast<tmxgl_animation_frame*>(tm2typeinfo<tmxgl_animation_frame>::Instance().CreateDefault());
  EXPECT_TRUE(SameFrame(*frame, Frame(0, 0, 0, 0, 1, 0, 0, 0)));
  tm2typeinfo<tmxgl_animation_frame>::Instance().DestroyObject(frame);

  auto* bone =
      static_cast<tmxgl_animation_bone*>(tm2typeinfo<tmxgl_animation_bone>::Instance().CreateDefault());
  EXPECT_EQ(bone->id, 0u);
  EXPECT_TRUE(SameFrame(bone->base_position, Frame(0, 0, 0, 0, 1, 0, 0, 0)));
  EXPECT_TRUE(bone->frame_data_list.IsEmpty());
  tm2typeinfo<tmxgl_animation_bone>::Instance().DestroyObject(bone);
}

// --- text form -----------------------------------------------------------------

TEST(tmxgl_animation_text, OneBoneOneTrackByteForByte) {
  // Built member by member rather than through the constructor, so the text reflects the members
  // exactly as set.
  tmxgl_animation animation;
  animation.duration = 2.5;
  tmxgl_animation_bone* bone = animation.bone_list.PushBackDefault();
  bone->id = 3;
  bone->base_position = Frame(0, 1, 2, 3, 1, 0, 0, 0);
  // Key times come from single precision.
  bone->frame_data_list.PushBack(Frame(static_cast<double>(0.1f), 0.5, -1, 0, 0.5, 0.5, 0.5, 0.5));
  tmxgl_animation_sequence* track = animation.sequence_list.PushBackDefault();
  track->geometry_name_list.PushBack(tmstring("wing"));
  track->geometry_name = tmstring("wing");
  // A default frame prints as time 0, position 0 0 0 and orientation 1 0 0 0.
  track->frame_data_list.PushBackDefault();

  // Each node is <[type][name][value]. Children are indented four spaces and closed by > on its
  // own line, while leaves close on the same line. List elements are named element, with their
  // index as value. A float-derived 0.1 shows 15 significant digits.
  const std::string expected =
      "<[file][][]\n"
      "    <[tmxgl_animation][][]\n"
      "        <[float64][duration][2.5]>\n"
      "        <[list_tmxgl_animation_bone][bone_list][]\n"
      "            <[tmxgl_animation_bone][element][0]\n"
      "                <[uint32][id][3]>\n"
      "                <[tmxgl_animation_frame][base_position][]\n"
      "                    <[float64][time][0]>\n"
      "                    <[vector3_float64][position][1 2 3]>\n"
      "                    <[quaternion_float64][orientation][1 0 0 0]>\n"
      "                >\n"
      "                <[list_tmxgl_animation_frame][frame_data_list][]\n"
      "                    <[tmxgl_animation_frame][element][0]\n"
      "                        <[float64][time][0.100000001490116]>\n"
      "                        <[vector3_float64][position][0.5 -1 0]>\n"
      "                        <[quaternion_float64][orientation][0.5 0.5 0.5 0.5]>\n"
      "                    >\n"
      "                >\n"
      "            >\n"
      "        >\n"
      "        <[list_tmxgl_animation_sequence][sequence_list][]\n"
      "            <[tmxgl_animation_sequence][element][0]\n"
      "                <[list_string8][geometry_name_list][wing ]>\n"
      "                <[string8][geometry_name][wing]>\n"
      "                <[list_tmxgl_animation_frame][frame_data_list][]\n"
      "                    <[tmxgl_animation_frame][element][0]\n"
      "                        <[float64][time][0]>\n"
      "                        <[vector3_float64][position][0 0 0]>\n"
      "                        <[quaternion_float64][orientation][1 0 0 0]>\n"
      "                    >\n"
      "                >\n"
      "            >\n"
      "        >\n"
      "    >\n"
      ">\n";
  EXPECT_EQ(TextForm(animation), expected);
}

TEST(tmxgl_animation_text, EmptyAnimation) {
  const tmslist<tmxgl_animation_bone> no_bones;
  const tmslist<tmxgl_animation_sequence> no_tracks;
  // The constructor takes a list of tmxgl_animation_bone here and of host_bone_record elsewhere.
  tmxgl_animation animation(0.02, no_bones, no_tracks);
  // Empty lists still get an opening line and a closing line.
  EXPECT_EQ(TextForm(animation),
            "<[file][][]\n"
            "    <[tmxgl_animation][][]\n"
            "        <[float64][duration][0.02]>\n"
            "        <[list_tmxgl_animation_bone][bone_list][]\n"
            "        >\n"
            "        <[list_tmxgl_animation_sequence][sequence_list][]\n"
            "        >\n"
            "    >\n"
            ">\n");
}

TEST(tmxgl_animation_text, SeveralGeometryNamesStandInlineEachWithABlank) {
  tmxgl_animation_sequence track;
  track.geometry_name_list.PushBack(tmstring("flap_l"));
  track.geometry_name_list.PushBack(tmstring("flap_r"));
  track.geometry_name = tmstring("flap_l");
  tmslist<uint8_t> bytes;
  ASSERT_TRUE(tm2file::WriteText(bytes, tm2typeinfo<tmxgl_animation_sequence>::Instance(), &track));
  const std::string text(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
  // Written alone, the sequence sits one level under file, so its members are indented eight
  // spaces.
  EXPECT_NE(text.find("        <[list_string8][geometry_name_list][flap_l flap_r ]>\n"), std::string::npos)
      << text;
}

// --- builder -------------------------------------------------------------------

TEST(tmxgl_animation_builder, CopiesTheThreeFileMembersOfEveryBoneRecord) {
  tmslist<host_bone_record> bones;
  for (uint32_t i = 0; i < 7; ++i) {  // past the first growth step of the bone list
    host_bone_record* record = bones.PushBackDefault();
    record->id = i;
    record->host_node_id = 9000 + i;
    // Base positions differ per bone, so a copy taken from the wrong record would show.
    record->base_position = Frame(0, i, -1.0 * i, 0.25, 0, 1, 0, 0);
    // Bone i gets i + 1 keys, so each copied list has its own length to check.
    for (uint32_t k = 0; k <= i; ++k) record->frame_data_list.PushBack(Frame(0.1 * k, k, i, 0, 1, 0, 0, 0));
  }
  tmslist<tmxgl_animation_sequence> tracks;
  tracks.PushBackMove(Track("door", 3));
  tracks.PushBackMove(Track("gear", 0));

  tmxgl_animation animation(4.0, bones, tracks);

  EXPECT_EQ(animation.duration, 4.0);
  ASSERT_EQ(animation.bone_list.Count(), 7u);
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const tmxgl_animation_bone& bone = animation.bone_list[i];
    EXPECT_EQ(bone.id, i);
    EXPECT_TRUE(SameFrame(bone.base_position, bones[i].base_position));
    ASSERT_EQ(bone.frame_data_list.Count(), i + 1u);
    // The copy allocates exactly as many frames as it holds, with no spare capacity.
    EXPECT_EQ(bone.frame_data_list.Capacity(), i + 1u);
    // Separate storage: the copy does not share the source's frame buffer.
    EXPECT_NE(bone.frame_data_list.Data(), bones[i].frame_data_list.Data());
    for (uint32_t k = 0; k <= i; ++k) {
      EXPECT_TRUE(SameFrame(bone.frame_data_list[k], bones[i].frame_data_list[k]));
    }
  }
  ASSERT_EQ(animation.sequence_list.Count(), 2u);
  EXPECT_EQ(Utf8(animation.sequence_list[0].geometry_name), "door");
  EXPECT_EQ(animation.sequence_list[0].frame_data_list.Count(), 3u);
  // A track with no keys is copied as an empty frame list.
  EXPECT_EQ(animation.sequence_list[1].frame_data_list.Count(), 0u);

  // The sources are untouched and independent of the copies.
  EXPECT_EQ(bones.Count(), 7u);
  EXPECT_EQ(bones[6].frame_data_list.Count(), 7u);
  EXPECT_EQ(tracks.Count(), 2u);
  // Changing the sources after building must leave the animation's copies as they were.
  tracks[0].geometry_name_list[0] = tmstring("changed");
  tracks[0].frame_data_list[0].time = 99;
  bones[2].frame_data_list[0].time = 99;
  EXPECT_EQ(Utf8(animation.sequence_list[0].geometry_name_list[0]), "door");
  EXPECT_EQ(animation.sequence_list[0].frame_data_list[0].time, 0.0);
  EXPECT_EQ(animation.bone_list[2].frame_data_list[0].time, 0.0);

  // Clear releases storage as well as elements, so both capacities drop to zero.
  animation.Clear();
  EXPECT_EQ(animation.bone_list.Count(), 0u);
  EXPECT_EQ(animation.bone_list.Capacity(), 0u);
  EXPECT_EQ(animation.sequence_list.Count(), 0u);
  EXPECT_EQ(animation.sequence_list.Capacity(), 0u);
}

TEST(tmxgl_animation_builder, TheFileTextCarriesNoHostNodeId) {
  tmslist<host_bone_record> bones;
  host_bone_record* record = bones.PushBackDefault();
  record->id = 1;
  // A number found nowhere else in the text, so finding it would mean host_node_id had been
  // written.
  record->host_node_id = 424242;
  tmxgl_animation animation(1.0, bones, tmslist<tmxgl_animation_sequence>());
  EXPECT_EQ(TextForm(animation).find("424242"), std::string::npos);
}

// --- sequence value semantics ------------------------------------------------------

TEST(tmxgl_animation_sequence_values, CopyAssignAndMove) {
  // Names longer than the string's inline room live on the heap.
  const std::string long_name(60, 'n');
  tmxgl_animation_sequence source = Track(long_name.c_str(), 2);

  tmxgl_animation_sequence copy(source);
  EXPECT_EQ(Utf8(copy.geometry_name), long_name);
  // Distinct buffers show that the names and frames were copied deeply.
  EXPECT_NE(copy.geometry_name_list[0].Data(), source.geometry_name_list[0].Data());
  EXPECT_NE(copy.frame_data_list.Data(), source.frame_data_list.Data());

  tmxgl_animation_sequence assigned = Track("other", 5);
  assigned = source;
  EXPECT_EQ(Utf8(assigned.geometry_name_list[0]), long_name);
  EXPECT_EQ(assigned.frame_data_list.Count(), 2u);

  tmxgl_animation_sequence& alias = assigned;
  // Self-assignment through an alias must leave every member intact.
  assigned = alias;
  EXPECT_EQ(Utf8(assigned.geometry_name), long_name);
  EXPECT_EQ(assigned.geometry_name_list.Count(), 1u);
  EXPECT_EQ(assigned.frame_data_list.Count(), 2u);

  tmxgl_animation_sequence moved(std::move(copy));
  EXPECT_EQ(Utf8(moved.geometry_name), long_name);
  // The test requires a moved-from sequence to be left empty in all three members.
  EXPECT_TRUE(copy.geometry_name.IsEmpty());
  EXPECT_TRUE(copy.geometry_name_list.IsEmpty());
  EXPECT_TRUE(copy.frame_data_list.IsEmpty());

  tmxgl_animation_sequence target = Track("target", 1);
  target = std::move(moved);
  EXPECT_EQ(Utf8(target.geometry_name), long_name);
  EXPECT_EQ(target.frame_data_list.Count(), 2u);
  EXPECT_TRUE(moved.geometry_name.IsEmpty());
  EXPECT_TRUE(moved.geometry_name_list.IsEmpty());
  EXPECT_TRUE(moved.frame_data_list.IsEmpty());
}

// --- write condition and file names ------------------------------------------------

TEST(tmxgl_animation_export, WriteCondition) {
  struct row {
    int32_t export_type;
    uint64_t bones;
    uint64_t tracks;
    double duration;
    bool due;
  };
  // Only export type 0 is due. Due also needs at least one bone or track and a duration strictly
  // above 0.01, so 0.0101 is due and 0.01, zero and negative durations are not.
  const row rows[] = {
      {0, 1, 0, 1.0, true},                             // bones only
      {0, 0, 1, 1.0, true},                             // tracks only
      {0, 2, 3, 0.0101, true}, {0, 0, 0, 10.0, false},  // nothing collected
      {0, 5, 5, 0.01, false},                           // exactly the limit
      {0, 5, 5, 0.005, false}, {0, 5, 5, 0.0, false},
      {0, 5, 5, -1.0, false},  {1, 5, 5, 10.0, false},  // not an aircraft model
      {2, 5, 5, 10.0, false},  {-1, 5, 5, 10.0, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tmxgl_animation::IsExportDue(r.export_type, r.bones, r.tracks, r.duration), r.due)
        << "type " << r.export_type << " bones " << r.bones << " tracks " << r.tracks << " duration "
        << r.duration;
  }
}

TEST(tmxgl_animation_export, FileNames) {
  struct row {
    const char* geometry;
    const char* base;
    const char* file;
    const char* text;
  };
  // The base drops the last three characters whatever they are, so "abcd" gives "a" and ".QGD" in
  // capitals also goes. Names of three characters or fewer give an empty base. The file name
  // appends "tma" to the base, and the text name appends ".txt" to the file name.
  const row rows[] = {
      {"model.qgd", "model.", "model.tma", "model.tma.txt"},
      {"a.qgd", "a.", "a.tma", "a.tma.txt"},
      {"C:\\planes\\jet.qgd", "C:\\planes\\jet.", "C:\\planes\\jet.tma", "C:\\planes\\jet.tma.txt"},
      {"/tmp/out/x.QGD", "/tmp/out/x.", "/tmp/out/x.tma", "/tmp/out/x.tma.txt"},
      {"abcd", "a", "atma", "atma.txt"},
      {"qgd", "", "tma", "tma.txt"},
      {"ab", "", "tma", "tma.txt"},
      {"", "", "tma", "tma.txt"},
  };
  for (const row& r : rows) {
    const tmstring geometry(r.geometry);
    EXPECT_EQ(Utf8(tmxgl_animation::GetFileBaseName(geometry)), r.base) << r.geometry;
    EXPECT_EQ(Utf8(tmxgl_animation::GetFileName(geometry)), r.file) << r.geometry;
    EXPECT_EQ(Utf8(tmxgl_animation::GetTextFileName(geometry)), r.text) << r.geometry;
  }
}

}  // namespace
