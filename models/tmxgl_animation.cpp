/*
 * Registers the members of the four animation types with their descriptors and reaches all four
 * descriptors in one call. It also gives the sequence its copy and move assignments, and gives the
 * animation its Clear, its export test and the names of its two files. Both file names come from
 * the geometry path alone, by cutting its last three characters.
 */
#include "models/tmxgl_animation.h"

#include "core/tm2propertyinfo.h"

void tmxgl_animation_frame::RegisterMembers(tm2typeinfo<tmxgl_animation_frame>& type) {
  using T = tmxgl_animation_frame;
  type.AddMember("time", &T::time);
  type.AddMember("position", &T::position);
  type.AddMember("orientation", &T::orientation);
}

void tmxgl_animation_bone::RegisterMembers(tm2typeinfo<tmxgl_animation_bone>& type) {
  using T = tmxgl_animation_bone;
  type.AddMember("id", &T::id);
  type.AddMember("base_position", &T::base_position);
  // The keys go in as a list member, while base_position above is a single member that holds one
  // frame.
  type.AddListMember("frame_data_list", &T::frame_data_list);
}

void tmxgl_animation_sequence::RegisterMembers(tm2typeinfo<tmxgl_animation_sequence>& type) {
  using T = tmxgl_animation_sequence;
  type.AddListMember("geometry_name_list", &T::geometry_name_list);
  type.AddMember("geometry_name", &T::geometry_name);
  type.AddListMember("frame_data_list", &T::frame_data_list);
}

void tmxgl_animation::RegisterMembers(tm2typeinfo<tmxgl_animation>& type) {
  using T = tmxgl_animation;
  type.AddMember("duration", &T::duration);
  type.AddListMember("bone_list", &T::bone_list);
  type.AddListMember("sequence_list", &T::sequence_list);
}

void tmxgl_animation_register_types() {
  tm2typeinfo<tmxgl_animation_frame>::Instance();
  tm2typeinfo<tmxgl_animation_bone>::Instance();
  tm2typeinfo<tmxgl_animation_sequence>::Instance();
  tm2typeinfo<tmxgl_animation>::Instance();
}

// --- sequence ------------------------------------------------------------------

tmxgl_animation_sequence& tmxgl_animation_sequence::operator=(const tmxgl_animation_sequence& other) {
  // A self-assignment copies nothing; otherwise the three members are assigned one by one, in
  // declaration order.
  if (this != &other) {
    geometry_name_list = other.geometry_name_list;
    geometry_name = other.geometry_name;
    frame_data_list = other.frame_data_list;
  }
  return *this;
}

tmxgl_animation_sequence::tmxgl_animation_sequence(tmxgl_animation_sequence&& other) noexcept
    : geometry_name_list(std::move(other.geometry_name_list)),
      geometry_name(std::move(other.geometry_name)),
      frame_data_list(std::move(other.frame_data_list)) {}

tmxgl_animation_sequence& tmxgl_animation_sequence::operator=(tmxgl_animation_sequence&& other) noexcept {
  if (this != &other) {
    geometry_name_list = std::move(other.geometry_name_list);
    // A string's move assignment swaps; the source must come out empty.
    geometry_name = std::move(other.geometry_name);
    other.geometry_name = tmstring();
    frame_data_list = std::move(other.frame_data_list);
  }
  return *this;
}

// --- animation -----------------------------------------------------------------

void tmxgl_animation::Clear() {
  // duration is left as it was; only the two lists are emptied.
  bone_list.Clear();
  sequence_list.Clear();
}

bool tmxgl_animation::IsExportDue(int32_t export_type, uint64_t bone_count, uint64_t track_count,
                                  double seconds) {
  // seconds must exceed kMinimumDuration strictly: with export type 0 and one bone, 0.01 seconds
  // gives false and 0.02 gives true. Any export type other than 0 gives false.
  return export_type == 0 && (bone_count > 0 || track_count > 0) && seconds > kMinimumDuration;
}

tmstring tmxgl_animation::GetFileBaseName(const tmstring& geometry_path) {
  const uint64_t n = geometry_path.Length();
  // The last three characters go whatever they are: "a.qgd" gives "a.", "model.qgdx" gives
  // "model.q", and "abc" gives an empty base.
  return n > 3 ? geometry_path.Left(n - 3) : tmstring();
}

tmstring tmxgl_animation::GetFileName(const tmstring& geometry_path) {
  // "a.qgd" yields "a.tma"; a path of three characters or fewer yields just "tma", since its base
  // is empty.
  return tmstring(GetFileBaseName(geometry_path), "tma"_tml);
}

tmstring tmxgl_animation::GetTextFileName(const tmstring& geometry_path) {
  return tmstring(GetFileBaseName(geometry_path), "tma.txt"_tml);
}
