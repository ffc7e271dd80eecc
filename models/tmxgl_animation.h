#pragma once
// The animation model: bones with their keys and animation tracks of whole
// nodes, and the animation file that holds them. The 3ds Max exporter collects
// bone records and tracks while it samples the scene; after the geometry file
// is written it builds one tmxgl_animation from them and writes it beside the
// geometry file, compressed under the name ending "tma" and as text under the
// name ending "tma.txt". Nothing reads an animation file back.
//
// All four types are plain values: copies are deep, and a move leaves the
// source empty.

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/tm2typeinfo.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

// One key.
struct tmxgl_animation_frame {
  static constexpr tmliteral kTypeName{"tmxgl_animation_frame"};
  static void RegisterMembers(tm2typeinfo<tmxgl_animation_frame>& type);

  double time = 0;                     // seconds from the start of the animation
  tmvector3t<double> position{};       // translation
  tmquaternion<double> orientation{};  // rotation, stored w, x, y, z; (1, 0, 0, 0) by default
};

// Key lists are relocated and copied as raw blocks.
static_assert(std::is_trivially_copyable_v<tmxgl_animation_frame>);

// One bone.
struct tmxgl_animation_bone {
  static constexpr tmliteral kTypeName{"tmxgl_animation_bone"};
  static void RegisterMembers(tm2typeinfo<tmxgl_animation_bone>& type);

  uint32_t id = 0;                                 // the bone's index in the exporter's bone list
  tmxgl_animation_frame base_position{};           // rest transform, written as a nested record
  tmslist<tmxgl_animation_frame> frame_data_list;  // keys in time order
};

// One animation track of a node.
struct tmxgl_animation_sequence {
  static constexpr tmliteral kTypeName{"tmxgl_animation_sequence"};
  static void RegisterMembers(tm2typeinfo<tmxgl_animation_sequence>& type);

  tmslist<tmstring> geometry_name_list;            // the geometries the track moves
  tmstring geometry_name;                          // the track's own geometry
  tmslist<tmxgl_animation_frame> frame_data_list;  // keys in time order

  tmxgl_animation_sequence() = default;
  tmxgl_animation_sequence(const tmxgl_animation_sequence& other) = default;
  tmxgl_animation_sequence& operator=(const tmxgl_animation_sequence& other);
  // Takes over both lists and the name; the source is left empty.
  tmxgl_animation_sequence(tmxgl_animation_sequence&& other) noexcept;
  tmxgl_animation_sequence& operator=(tmxgl_animation_sequence&& other) noexcept;
  ~tmxgl_animation_sequence() = default;
};

// A bone record as the exporter keeps it: any record with the three members
// that the animation file carries (the exporter's own records hold the host
// node id as well, which stays behind).
template <class R>
concept tmxgl_animation_bone_record = requires(const R& record) {
  { record.id } -> std::convertible_to<uint32_t>;
  { record.base_position } -> std::convertible_to<const tmxgl_animation_frame&>;
  { record.frame_data_list } -> std::convertible_to<const tmslist<tmxgl_animation_frame>&>;
};

// The content of the animation file.
struct tmxgl_animation {
  static constexpr tmliteral kTypeName{"tmxgl_animation"};
  static void RegisterMembers(tm2typeinfo<tmxgl_animation>& type);

  double duration = 0;  // seconds
  tmslist<tmxgl_animation_bone> bone_list;
  tmslist<tmxgl_animation_sequence> sequence_list;

  // Results of SaveFiles and ExportFiles.
  static constexpr int kNotDue = 0;
  static constexpr int kWritten = 1;
  static constexpr int kWriteFailed = -1;      // the compressed file: neither file was written
  static constexpr int kTextWriteFailed = -2;  // the compressed file was written, its text twin was not

  // Animations of a shorter (or equal) duration are not written.
  static constexpr double kMinimumDuration = 0.01;

  tmxgl_animation() = default;

  // Builds an animation from the exporter's collections: the duration, then a
  // copy of id, base_position and frame_data_list of every bone record, then a
  // copy of every track, all in order. The sources are not changed.
  template <tmxgl_animation_bone_record R>
  tmxgl_animation(double seconds, const tmslist<R>& bones, const tmslist<tmxgl_animation_sequence>& sequences)
      : duration(seconds) {
    for (const R& record : bones) {
      tmxgl_animation_bone* bone = bone_list.PushBackDefault();
      bone->id = record.id;
      bone->base_position = record.base_position;
      bone->frame_data_list = record.frame_data_list;
    }
    sequence_list = sequences;
  }

  // Destroys every bone and sequence and frees both lists.
  void Clear();

  // The animation is written only for an aircraft model (export type 0) that
  // has at least one bone or track and lasts longer than kMinimumDuration.
  static bool IsExportDue(int32_t export_type, uint64_t bone_count, uint64_t track_count, double seconds);

  // The geometry file path without its last three characters ("model.qgd"
  // gives "model."); empty for a path of three characters or fewer.
  static tmstring GetFileBaseName(const tmstring& geometry_path);
  // base + "tma" and base + "tma.txt".
  static tmstring GetFileName(const tmstring& geometry_path);
  static tmstring GetTextFileName(const tmstring& geometry_path);

  // Writes the compressed file beside the geometry file, then, only when that
  // succeeded, its text twin, by the geometry file's rule (tmxgl_twin_save): a
  // failed compressed file leaves both earlier files as they were, a failed
  // twin is removed. A failed write gets an error line naming its path.
  // kWritten, kWriteFailed or kTextWriteFailed.
  int SaveFiles(const tmstring& geometry_path);

  // The animation step of a geometry export: when IsExportDue holds, builds
  // the animation, writes both files and frees it. kNotDue or a result of
  // SaveFiles; the export goes on whatever this returns.
  template <tmxgl_animation_bone_record R>
  static int ExportFiles(int32_t export_type, const tmstring& geometry_path, double seconds,
                         const tmslist<R>& bones, const tmslist<tmxgl_animation_sequence>& tracks) {
    if (!IsExportDue(export_type, bones.Count(), tracks.Count(), seconds)) return kNotDue;
    tmxgl_animation animation(seconds, bones, tracks);
    const int result = animation.SaveFiles(geometry_path);
    animation.Clear();
    return result;
  }
};

// Registers the four animation types in their load order: frame, bone,
// sequence, animation.
void tmxgl_animation_register_types();
