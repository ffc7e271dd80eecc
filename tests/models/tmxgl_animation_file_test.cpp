// The animation step of a geometry export on disk: which files appear, the
// compressed file read back through the general loader, and failed writes.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/tm2file.h"
#include "core/tm2typeinfo.h"
#include "core/tmlog.h"
#include "core/tmstring.h"
#include "core/tmsysfile.h"
#include "models/tmxgl_animation.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/orvex_test_support.h"
#include "tests/support/record_builder.h"

namespace {

using orvex_test::HistoryUtf8;
using orvex_test::ReadText;

namespace fs = std::filesystem;

tmstring Path(const std::string& utf8) { return tmsysfile::FromNativeName(utf8.data(), utf8.size()); }

// Assembles the first eight bytes as a little-endian word: bytes[7] is shifted in first, so
// bytes[0] ends lowest. With fewer than eight bytes the loop never runs and the result is 0, which
// matches neither id below.
uint64_t FirstWord(const std::string& bytes) {
  uint64_t word = 0;
  for (int i = 7; i >= 0 && bytes.size() >= 8; --i) word = (word << 8) | static_cast<uint8_t>(bytes[i]);
  return word;
}

// The two words a .tma file can start with. kAnimationId equals the type id registered for
// tmxgl_animation, so a file starting with it is the bare record rather than the compressed
// container.
constexpr uint64_t kCompressedContainerId = 0xb7eb3cb7c724feb5ull;
constexpr uint64_t kAnimationId = 0x78d4bb407564502cull;

// Mirrors the exporter's bone record, with host_node_id between id and base_position. ExportFiles
// and the tmxgl_animation constructor take lists of it, and ExpectSameAnimation never compares
// host_node_id.
struct host_bone_record {
  uint32_t id = 0;
  uint32_t host_node_id = 0;
  tmxgl_animation_frame base_position{};
  tmslist<tmxgl_animation_frame> frame_data_list;
};

// Orientations that only an exact binary copy keeps: thirds, a negative zero,
// the smallest subnormal and a neighbour of 1.
tmquaternion<double> AwkwardOrientation(uint64_t k) {
  const double values[] = {
      1.0 / 3.0,           -0.0, std::numeric_limits<double>::denorm_min(), std::nextafter(1.0, 2.0),
      -0.7071067811865476, 0.1};
  // k modulo six picks four neighbouring values, wrapping round. For example, k = 4 gives
  // {-0.7071067811865476, 0.1, 1/3, -0.0}.
  const uint64_t n = std::size(values);
  return tmquaternion<double>{values[k % n], values[(k + 1) % n], values[(k + 2) % n], values[(k + 3) % n]};
}

// Bone i gets id i, host node 500 + i and keys frames. Its orientations start at
// AwkwardOrientation(i), so neighbouring bones differ.
tmslist<host_bone_record> Bones(uint32_t count, uint32_t keys) {
  tmslist<host_bone_record> bones;
  for (uint32_t i = 0; i < count; ++i) {
    host_bone_record* bone = bones.PushBackDefault();
    bone->id = i;
    bone->host_node_id = 500 + i;
    bone->base_position.position = tmvector3t<double>{0.5 * i, -2.0, 1e-9};
    bone->base_position.orientation = AwkwardOrientation(i);
    for (uint32_t k = 0; k < keys; ++k) {
      tmxgl_animation_frame frame;
      // Times pass through float, so k = 1 becomes 0.100000001490116 rather than 0.1. Any text
      // round-trip must then keep all the digits.
      frame.time = static_cast<double>(static_cast<float>(k) * 0.1f);
      frame.position = tmvector3t<double>{static_cast<double>(k), 0.25 * i, -1.0 * k};
      frame.orientation = AwkwardOrientation(k + i);
      bone->frame_data_list.PushBack(frame);
    }
  }
  return bones;
}

// Track i is named door_i, both in its name list and as its single geometry_name. Positions stay
// at their default, and the orientation index 3k + i keeps tracks apart.
tmslist<tmxgl_animation_sequence> Tracks(uint32_t count, uint32_t keys) {
  tmslist<tmxgl_animation_sequence> tracks;
  for (uint32_t i = 0; i < count; ++i) {
    tmxgl_animation_sequence* track = tracks.PushBackDefault();
    const tmstring name = Path("door_" + std::to_string(i));
    track->geometry_name_list.PushBack(name);
    track->geometry_name = name;
    for (uint32_t k = 0; k < keys; ++k) {
      tmxgl_animation_frame frame;
      frame.time = 0.1 * k;
      frame.orientation = AwkwardOrientation(3 * k + i);
      track->frame_data_list.PushBack(frame);
    }
  }
  return tracks;
}

// Compares the stored bytes, so -0.0 and 0.0 count as different, unlike with ==. This is what lets
// the negative zero and the subnormal prove an exact copy.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameFrame(const tmxgl_animation_frame& a, const tmxgl_animation_frame& b) {
  EXPECT_TRUE(SameBits(a.time, b.time));
  EXPECT_TRUE(SameBits(a.position.x, b.position.x));
  EXPECT_TRUE(SameBits(a.position.y, b.position.y));
  EXPECT_TRUE(SameBits(a.position.z, b.position.z));
  EXPECT_TRUE(SameBits(a.orientation.w, b.orientation.w));
  EXPECT_TRUE(SameBits(a.orientation.x, b.orientation.x));
  EXPECT_TRUE(SameBits(a.orientation.y, b.orientation.y));
  EXPECT_TRUE(SameBits(a.orientation.z, b.orientation.z));
}

// Each count is checked with ASSERT before indexing, so a length mismatch stops this helper before
// an out-of-range read. It does not stop the calling test.
void ExpectSameAnimation(const tmxgl_animation& a, const tmxgl_animation& b) {
  EXPECT_TRUE(SameBits(a.duration, b.duration));
  ASSERT_EQ(a.bone_list.Count(), b.bone_list.Count());
  for (uint64_t i = 0; i < a.bone_list.Count(); ++i) {
    SCOPED_TRACE("bone " + std::to_string(i));
    EXPECT_EQ(a.bone_list[i].id, b.bone_list[i].id);
    ExpectSameFrame(a.bone_list[i].base_position, b.bone_list[i].base_position);
    ASSERT_EQ(a.bone_list[i].frame_data_list.Count(), b.bone_list[i].frame_data_list.Count());
    for (uint64_t k = 0; k < a.bone_list[i].frame_data_list.Count(); ++k) {
      ExpectSameFrame(a.bone_list[i].frame_data_list[k], b.bone_list[i].frame_data_list[k]);
    }
  }
  ASSERT_EQ(a.sequence_list.Count(), b.sequence_list.Count());
  for (uint64_t i = 0; i < a.sequence_list.Count(); ++i) {
    SCOPED_TRACE("sequence " + std::to_string(i));
    const tmxgl_animation_sequence& sa = a.sequence_list[i];
    const tmxgl_animation_sequence& sb = b.sequence_list[i];
    ASSERT_EQ(sa.geometry_name_list.Count(), sb.geometry_name_list.Count());
    for (uint64_t n = 0; n < sa.geometry_name_list.Count(); ++n) {
      EXPECT_TRUE(sa.geometry_name_list[n] == sb.geometry_name_list[n]);
    }
    EXPECT_TRUE(sa.geometry_name == sb.geometry_name);
    ASSERT_EQ(sa.frame_data_list.Count(), sb.frame_data_list.Count());
    for (uint64_t k = 0; k < sa.frame_data_list.Count(); ++k) {
      ExpectSameFrame(sa.frame_data_list[k], sb.frame_data_list[k]);
    }
  }
}

// Each test writes through In and lists dir_, both from the base fixture. The prefix only names
// the temporary folder.
class tmxgl_animation_file_test : public orvex_test::temp_folder_test {
 protected:
  tmxgl_animation_file_test() : temp_folder_test("tmxgl-animation-") {}
};

// Only export type 0 with at least one bone or track and a duration above 0.01 writes files. The
// limit row shows that 0.01 itself is not enough.
TEST_F(tmxgl_animation_file_test, BothFilesWhenDueNoneOtherwise) {
  struct row {
    const char* label;
    int32_t export_type;
    uint32_t bones;
    uint32_t tracks;
    double duration;
    bool written;
  };
  const row rows[] = {
      {"bones only", 0, 2, 0, 1.0, true},          {"tracks only", 0, 0, 2, 1.0, true},
      {"bones and tracks", 0, 1, 1, 0.5, true},    {"nothing collected", 0, 0, 0, 1.0, false},
      {"exactly the limit", 0, 2, 2, 0.01, false}, {"object export", 1, 2, 2, 1.0, false},
      {"scenery export", 2, 2, 2, 1.0, false},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    // A fresh stem per row keeps one row's files from satisfying another row's exists checks.
    const std::string stem = "m" + std::to_string(n++);
    const tmslist<host_bone_record> bones = Bones(r.bones, 3);
    const tmslist<tmxgl_animation_sequence> tracks = Tracks(r.tracks, 3);
    // The .qgd geometry file is never created. Only its name is used, to derive the .tma and
    // .tma.txt names beside it.
    const int result =
        tmxgl_animation::ExportFiles(r.export_type, Path(In(stem + ".qgd")), r.duration, bones, tracks);
    EXPECT_EQ(result, r.written ? tmxgl_animation::kWritten : tmxgl_animation::kNotDue);
    EXPECT_EQ(fs::exists(In(stem + ".tma")), r.written);
    EXPECT_EQ(fs::exists(In(stem + ".tma.txt")), r.written);
    // The exporter's collections are left as they were.
    EXPECT_EQ(bones.Count(), r.bones);
    EXPECT_EQ(tracks.Count(), r.tracks);
  }
  // Nothing else appears beside the geometry file (no temporary files left).
  uint64_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  // Six entries: the three written rows leave a .tma and a .tma.txt each, and the rows that are
  // not due leave nothing.
  EXPECT_EQ(files, 6u);
}

// The twin on disk must equal tm2file::WriteText of an animation the constructor builds from the
// same inputs, so the export formats exactly what the constructor builds.
TEST_F(tmxgl_animation_file_test, TextTwinIsTheTextFormOfTheBuiltAnimation) {
  const tmslist<host_bone_record> bones = Bones(2, 4);
  const tmslist<tmxgl_animation_sequence> tracks = Tracks(1, 2);
  ASSERT_EQ(tmxgl_animation::ExportFiles(0, Path(In("jet.qgd")), 0.4, bones, tracks),
            tmxgl_animation::kWritten);

  tmxgl_animation expected(0.4, bones, tracks);
  tmslist<uint8_t> text;
  ASSERT_TRUE(tm2file::WriteText(text, tm2typeinfo<tmxgl_animation>::Instance(), &expected));
  // Compared as whole byte strings, so line endings and trailing blanks count too.
  EXPECT_EQ(ReadText(In("jet.tma.txt")),
            std::string(reinterpret_cast<const char*>(text.Data()), text.Count()));
}

TEST_F(tmxgl_animation_file_test, CompressedAndPlainBinaryFormsReadBackExactly) {
  struct row {
    const char* label;
    uint32_t bones;
    uint32_t tracks;
    uint32_t keys;
    uint64_t first_word;
  };
  const row rows[] = {
      // Similar keys compress well: the container is written.
      {"long animation", 4, 3, 200, kCompressedContainerId},
      {"one key", 1, 0, 1, kCompressedContainerId},
      // The bare record of an animation without bones or tracks gains too
      // little: the plain binary form of the animation.
      {"empty lists", 0, 0, 0, kAnimationId},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    const std::string stem = "a" + std::to_string(n++);
    const tmslist<host_bone_record> bones = Bones(r.bones, r.keys);
    const tmslist<tmxgl_animation_sequence> tracks = Tracks(r.tracks, r.keys);
    // A duration of 20.0 matches the hand-built record in
    // EmptyAnimationIsWrittenInThePlainBinaryForm, whose inputs equal the empty-lists row.
    tmxgl_animation written(20.0, bones, tracks);
    ASSERT_TRUE(written.SaveFiles(Path(In(stem + ".qgd"))));
    // The first word tells which of the two forms SaveFiles chose for this input.
    EXPECT_EQ(FirstWord(ReadText(In(stem + ".tma"))), r.first_word);

    tmxgl_animation loaded;
    tm2file image;
    // The same general loader call reads both forms, with no hint of which one the file holds.
    ASSERT_TRUE(image.LoadFile(Path(In(stem + ".tma")),
                               tm2typed_pointer{&tm2typeinfo<tmxgl_animation>::Instance(), &loaded},
                               tmstring()));
    ExpectSameAnimation(loaded, written);
  }
}

// The second part reads the whole log history again, so the last check also proves that the first
// part never named text.tma.
TEST_F(tmxgl_animation_file_test, EveryFailedWriteIsLoggedWithItsPath) {
  const tmslist<host_bone_record> bones = Bones(1, 2);
  const tmslist<tmxgl_animation_sequence> tracks;

  // A folder that does not exist: the compressed file fails and its twin is
  // not tried.
  const std::string missing = In("no_such_folder/model.qgd");
  EXPECT_EQ(tmxgl_animation::ExportFiles(0, Path(missing), 1.0, bones, tracks),
            tmxgl_animation::kWriteFailed);
  // The missing folder makes the .tma write fail. The export then returns kWriteFailed before
  // touching the twin, so no log line mentions .tma.txt.
  std::string log = HistoryUtf8();
  EXPECT_NE(log.find("cannot write animation file '" + In("no_such_folder/model.tma") + "'"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(".tma.txt"), std::string::npos) << log;

  // Only the text twin fails: the compressed file is still written, and what
  // holds the twin's name is no twin, so it stays.
  fs::create_directory(In("text.tma.txt"));
  EXPECT_EQ(tmxgl_animation::ExportFiles(0, Path(In("text.qgd")), 1.0, bones, tracks),
            tmxgl_animation::kTextWriteFailed);
  log = HistoryUtf8();
  EXPECT_TRUE(fs::is_regular_file(In("text.tma")));
  EXPECT_TRUE(fs::is_directory(In("text.tma.txt")));
  EXPECT_NE(log.find("cannot write animation file '" + In("text.tma.txt") + "'"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot write animation file '" + In("text.tma") + "'"), std::string::npos) << log;
}

// A first export wrote both files; the second one changed the keys (a larger
// scale, say) and one of its writes fails. Afterwards the text twin on disk,
// if any, describes the compressed file beside it.
TEST_F(tmxgl_animation_file_test, TheTextTwinIsWrittenOnlyAfterAGoodCompressedFile) {
  enum class fault { compressed_file_blocked, disk_full_for_the_twin };
  struct row {
    const char* label;
    fault cause;
    int result;
    const char* failed;  // the file the error line names
  };
  const row rows[] = {
      {"the compressed file's name is taken by a folder", fault::compressed_file_blocked,
       tmxgl_animation::kWriteFailed, "jet.tma"},
      {"the disk fills up with the text twin", fault::disk_full_for_the_twin, tmxgl_animation::kTextWriteFailed,
       "jet.tma.txt"},
  };
  // The tracks are shared by both rows. The bones are rebuilt with Bones(2, 100), so each row
  // starts from the same first export.
  const tmslist<tmxgl_animation_sequence> tracks = Tracks(2, 100);
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    // remove_all rather than remove, because the first row leaves jet.tma behind as a folder.
    fs::remove_all(In("jet.tma"));
    fs::remove_all(In("jet.tma.txt"));
    const tmstring geometry = Path(In("jet.qgd"));
    ASSERT_EQ(tmxgl_animation::ExportFiles(0, geometry, 1.0, Bones(2, 100), tracks), tmxgl_animation::kWritten);
    const std::string earlier_twin = ReadText(In("jet.tma.txt"));
    const uint64_t compressed_size = fs::file_size(In("jet.tma"));
    // Compressed keys take far less room than their text.
    ASSERT_LT(compressed_size * 4, earlier_twin.size());

    tmslist<host_bone_record> moved = Bones(2, 100);
    // Doubling bone 0's x positions makes the second export differ from the files already on disk.
    for (tmxgl_animation_frame& key : moved[0].frame_data_list) key.position.x *= 2;
    // Only log lines written after this offset belong to the second export.
    const size_t log_start = HistoryUtf8().size();
    int result = 0;
    if (r.cause == fault::compressed_file_blocked) {
      fs::remove(In("jet.tma"));
      fs::create_directory(In("jet.tma"));
      result = tmxgl_animation::ExportFiles(0, geometry, 1.0, moved, tracks);
    } else {
      // The limit lasts only until the end of this block. If it cannot be set, the test stops
      // rather than passing without a full disk.
      const orvex_test::file_size_limit full_disk(earlier_twin.size() / 2);
      ASSERT_TRUE(full_disk.active());
      result = tmxgl_animation::ExportFiles(0, geometry, 1.0, moved, tracks);
    }
    EXPECT_EQ(result, r.result);
    const std::string log = HistoryUtf8().substr(log_start);
    // The error line ends in a newline, so a path that merely starts with r.failed does not match.
    EXPECT_NE(log.find("cannot write animation file '" + In(r.failed) + "'\n"), std::string::npos) << log;

    if (r.cause == fault::compressed_file_blocked) {
      // Nothing of the new animation: the earlier twin stays as it was.
      EXPECT_TRUE(ReadText(In("jet.tma.txt")) == earlier_twin);
      EXPECT_EQ(log.find("cannot write animation file '" + In("jet.tma.txt") + "'"), std::string::npos) << log;
    } else {
      // The new compressed file is kept and no twin of the earlier one is left.
      EXPECT_FALSE(fs::exists(In("jet.tma.txt")));
      tmxgl_animation loaded;
      tm2file image;
      ASSERT_TRUE(image.LoadFile(Path(In("jet.tma")),
                                 tm2typed_pointer{&tm2typeinfo<tmxgl_animation>::Instance(), &loaded}, tmstring()));
      // The expected value is built from the moved bones, proving that the kept compressed file is
      // the new one.
      ExpectSameAnimation(loaded, tmxgl_animation(1.0, moved, tracks));
    }
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      // rfind with position 0 is a starts-with test, so only jet.tma and jet.tma.txt may remain.
      EXPECT_EQ(entry.path().filename().string().rfind("jet.tma", 0), 0u) << entry.path();
    }
  }
}

TEST_F(tmxgl_animation_file_test, EmptyAnimationIsWrittenInThePlainBinaryForm) {
  // Worked out by hand: 32-byte headers {type id, tag, size, fourth}, the tags
  // being FNV-1a 64 hashes of the member names.
  orvex_test::record_builder words;
  // 168 bytes = 32 for this header plus the 136-byte object record below.
  words.Head(kAnimationId, 0xec5f6d20cb86e3c3ull, 168, 32);                    // file record
  // 136 = 32 for this header + 40 for duration + 32 for each of the two empty list headers.
  words.Head(kAnimationId, 0x26d45b846b0825ceull, 136, 32);                    // object record
  // 40 = 32 for the header plus the 8-byte double that follows.
  words.Head(0xb82349a9e5cba34full, 0xec5ccb502dc04f97ull, 40, 40);            // float64 "duration"
  words.U64(0x4034000000000000ull);                                            // 20.0
  // The type id equals the one registered for tmxgl_animation_bone. An empty list is its 32-byte
  // header alone.
  words.Head(0x331cb760909c3069ull, 0x08803708b0a634e8ull, 32, 32);            // "bone_list", no elements
  // The type id equals the one registered for tmxgl_animation_sequence.
  words.Head(0xde5c1cb9009abd24ull, 0x78ec9bd335cd2ce3ull, 32, 32);            // "sequence_list", no elements
  const std::string expected(words.bytes.begin(), words.bytes.end());
  // Empty lists with duration 20.0 are the empty-lists row of the round-trip test. There the file
  // also starts with kAnimationId instead of the container id.
  tmxgl_animation animation(20.0, tmslist<host_bone_record>(), tmslist<tmxgl_animation_sequence>());
  ASSERT_TRUE(animation.SaveFiles(Path(In("empty.qgd"))));
  EXPECT_EQ(ReadText(In("empty.tma")), expected);
}

}  // namespace
