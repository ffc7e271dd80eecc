// Records whose layout a host or a file fixes, held by the 32-bit build as by
// the 64-bit one: the AC3D host's records as the 32-bit host lays them out,
// and the log's argument entries, whose value slot is 64 bits whatever a
// pointer takes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "core/tmlog.h"
#include "sdk/ac3d/ac3d_host.h"

namespace {

constexpr size_t kPointer = sizeof(void*);

TEST(record_width, ac3d_host_records_follow_the_pointer_width_of_the_host) {
  // A list node: the element, then the next node.
  EXPECT_EQ(offsetof(ac_list, data), 0u);
  EXPECT_EQ(offsetof(ac_list, next), kPointer);
  // A vertex reference: the vertex, u, v, then the corner normal.
  EXPECT_EQ(offsetof(ac_vertex_ref, vertex), 0u);
  EXPECT_EQ(offsetof(ac_vertex_ref, u), kPointer);
  EXPECT_EQ(offsetof(ac_vertex_ref, v), kPointer + 4);
  EXPECT_EQ(offsetof(ac_vertex_ref, normal), kPointer + 8);
  // A surface: its vertex references first; the palette index is 16 bits, at
  // byte 6 in the 32-bit host that AC3D is.
  EXPECT_EQ(offsetof(ac_surface, vertex_refs), 0u);
  EXPECT_EQ(sizeof(ac_surface::palette_index), 2u);
  EXPECT_EQ(offsetof(ac_surface, palette_index), kPointer + 2);
  if (kPointer == 4) EXPECT_EQ(offsetof(ac_surface, palette_index), 6u);
  EXPECT_EQ(offsetof(ac_vertex, x), 0u);
  EXPECT_EQ(sizeof(ac_vertex), 12u);
}

TEST(record_width, log_argument_values_are_64_bits_and_carry_pointers_of_either_width) {
  EXPECT_EQ(sizeof(tmlog_argument::value), 8u);
  EXPECT_EQ(sizeof(tmlog_argument::tag), 4u);
  EXPECT_EQ(tmlog_argument_list::kMaxEntries, 10u);

  const tmstring text("name");
  const char* bytes = "text";
  tmlog_argument_list args;
  args.AddInt64(-1).AddString(&text).AddText(bytes).AddUInt64(0xFFFFFFFF00000001ull);
  EXPECT_EQ(args.count, 4u);
  EXPECT_EQ(args.entries[0].value, 0xFFFFFFFFFFFFFFFFull);
  // A pointer is widened without sign: the upper half is 0 in a 32-bit build.
  EXPECT_EQ(args.entries[1].value, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&text)));
  EXPECT_EQ(reinterpret_cast<const tmstring*>(static_cast<uintptr_t>(args.entries[1].value)), &text);
  EXPECT_EQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(args.entries[2].value)), bytes);
  if (kPointer == 4) EXPECT_EQ(args.entries[1].value >> 32, 0u);
  EXPECT_EQ(args.entries[3].value, 0xFFFFFFFF00000001ull);
  // Unfilled entries hold tag 0 and value 0.
  EXPECT_EQ(args.entries[9].value, 0u);
  EXPECT_EQ(args.entries[9].tag, 0u);
}

}  // namespace
