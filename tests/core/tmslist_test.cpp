/*
 * Exercises tmslist, a growable list, through its public calls only. The growth helper records
 * each capacity a list passes through. Other tests check that owning tmstring elements survive
 * relocation, including a push of the list's own element, and that copies and byte assignments
 * size the block exactly. The rest check that Reserve only grows and that Sort with a three-way
 * comparator and the index-based iterators give the expected order and ends.
 */
#include "core/tmslist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tmstring.h"

namespace {

// A 12-byte element: 64 / 12 = 5, so growth goes 0, 5, 7 + 5 = 12, 18 + 5 = 23.
struct float3 {
  float x, y, z;
};

template <class T>
std::vector<uint64_t> CapacitiesOverAppends(uint64_t appends) {
  tmslist<T> list;
  std::vector<uint64_t> seen{list.Capacity()};
  for (uint64_t i = 0; i < appends; ++i) {
    list.PushBackDefault();
    if (list.Capacity() != seen.back()) seen.push_back(list.Capacity());
  }
  return seen;
}

TEST(tmslist, GrowthPerElementSize) {
  // capacity x 3/2 + max(4, 64 / element size)
  EXPECT_EQ(CapacitiesOverAppends<uint8_t>(200), (std::vector<uint64_t>{0, 64, 160, 304}));
  // 4-byte elements add 16: 0, 16, 16 x 3/2 + 16 = 40, 60 + 16 = 76.
  EXPECT_EQ(CapacitiesOverAppends<int32_t>(50), (std::vector<uint64_t>{0, 16, 40, 76}));
  EXPECT_EQ(CapacitiesOverAppends<float>(50), (std::vector<uint64_t>{0, 16, 40, 76}));
  // A pointer takes 8 bytes in a 64-bit build, 4 in a 32-bit one.
  EXPECT_EQ(CapacitiesOverAppends<void*>(30),
            sizeof(void*) == 8 ? (std::vector<uint64_t>{0, 8, 20, 38}) : (std::vector<uint64_t>{0, 16, 40}));
  EXPECT_EQ(CapacitiesOverAppends<double>(30), (std::vector<uint64_t>{0, 8, 20, 38}));
  EXPECT_EQ(CapacitiesOverAppends<float3>(20), (std::vector<uint64_t>{0, 5, 12, 23}));
  // tmstring is too large for 64 / size to reach 4, so the floor of 4 applies: 0, 4, 6 + 4 = 10,
  // 15 + 4 = 19.
  EXPECT_EQ(CapacitiesOverAppends<tmstring>(15), (std::vector<uint64_t>{0, 4, 10, 19}));
}

TEST(tmslist, OwningElementsSurviveGrowth) {
  // Strings, inline and on the heap, must come through every relocation intact.
  tmslist<tmstring> list;
  std::vector<std::u16string> expected;
  for (int i = 0; i < 60; ++i) {
    std::string text = "name_" + std::to_string(i);
    if (i % 3 == 0) text += std::string(50, 'x');  // heap string
    tmstring s(text.c_str());
    if (i % 2 == 0) {
      list.PushBack(s);
    } else {
      list.PushBackMove(std::move(s));
      EXPECT_EQ(s.Length(), 0u);
    }
    expected.emplace_back(text.begin(), text.end());
  }
  ASSERT_EQ(list.Count(), 60u);
  for (uint64_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(std::u16string(list[i].Data(), list[i].Length()), expected[i]);
  }

  // Pushing a copy of an element of the same list while it grows.
  tmslist<tmstring> self;
  for (int i = 0; i < 4; ++i) self.PushBack(tmstring(std::string(45, static_cast<char>('a' + i)).c_str()));
  // Four pushes fill capacity 4 exactly, so the next push must grow while its argument still
  // points into the old block.
  ASSERT_EQ(self.Count(), self.Capacity());
  self.PushBack(self[0]);
  EXPECT_EQ(std::u16string(self[4].Data(), self[4].Length()), std::u16string(45, u'a'));
}

TEST(tmslist, CopyTakesExactlyCount) {
  tmslist<tmstring> empty;
  tmslist<tmstring> empty_copy(empty);
  EXPECT_EQ(empty_copy.Data(), nullptr);
  EXPECT_EQ(empty_copy.Capacity(), 0u);

  tmslist<tmstring> list;
  for (int i = 0; i < 5; ++i) list.PushBack(tmstring("s"));
  // Growth 0, 4, 10 leaves 5 spare slots, which the copy below does not take.
  EXPECT_EQ(list.Capacity(), 10u);
  tmslist<tmstring> copy = tmslist<tmstring>::ConstructCopy(list);
  EXPECT_EQ(copy.Count(), 5u);
  EXPECT_EQ(copy.Capacity(), 5u);
  copy[0].AppendLiteral("!");
  EXPECT_EQ(list[0].Length(), 1u);  // deep copy

  tmslist<int32_t> ints;
  for (int32_t i = 0; i < 17; ++i) ints.PushBack(i);
  tmslist<int32_t> ints_copy(ints);
  // 17 pushes grew the source to 40; the copy holds exactly 17.
  EXPECT_EQ(ints_copy.Capacity(), 17u);
  EXPECT_EQ(ints_copy[16], 16);
}

TEST(tmslist, ReserveAndDefaultElements) {
  tmslist<double> values;
  values.Reserve(7);
  EXPECT_EQ(values.Capacity(), 7u);
  values.Reserve(3);
  EXPECT_EQ(values.Capacity(), 7u);
  // PushBackDefault returns a pointer to the new element, which starts at 0.
  EXPECT_EQ(*values.PushBackDefault(), 0.0);

  tmslist<tmstring> strings;
  strings.Reserve(128);
  EXPECT_EQ(strings.Capacity(), 128u);
  EXPECT_EQ(strings.PushBackDefault()->Length(), 0u);

  strings.Clear();
  EXPECT_EQ(strings.Count(), 0u);
  strings.PushBack(tmstring("after clear"));
  EXPECT_EQ(strings.Count(), 1u);
}

TEST(tmslist, ByteAssignment) {
  tmslist<uint8_t> bytes;
  bytes.AssignFill(3, 0xAB);
  EXPECT_EQ(bytes.Count(), 3u);
  EXPECT_EQ(bytes.Capacity(), 3u);
  EXPECT_EQ(bytes[2], 0xAB);
  bytes.AssignFill(2, 0x01);  // fits: the block stays
  EXPECT_EQ(bytes.Capacity(), 3u);
  EXPECT_EQ(bytes.Count(), 2u);

  const uint8_t source[] = {10, 11, 12, 13, 14, 15};
  // Copies 4 bytes starting at index 2, 12 through 15; the 3-byte block is too small and is
  // replaced by one of exactly 4.
  bytes.AssignBytes(source, 2, 4);
  EXPECT_EQ(bytes.Count(), 4u);
  EXPECT_EQ(bytes.Capacity(), 4u);
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(bytes[3], 15);
  bytes.AssignBytes(source, 0, 0);
  EXPECT_EQ(bytes.Count(), 0u);
  EXPECT_EQ(bytes.Capacity(), 4u);

  tmslist<uint8_t> appended;
  appended.AppendBytes(source, 6);
  // Appending grows by the list rule, 0 x 3/2 + 64 = 64, not to the 6 bytes needed.
  EXPECT_EQ(appended.Capacity(), 64u);
  std::vector<uint8_t> many(100, 7);
  appended.AppendBytes(many.data(), many.size());
  EXPECT_EQ(appended.Count(), 106u);
  // 106 bytes are needed; 64 x 3/2 + 64 = 160 covers them.
  EXPECT_EQ(appended.Capacity(), 160u);
  EXPECT_EQ(appended[5], 15);
  EXPECT_EQ(appended[105], 7);
}

int CompareStrings(const tmstring& a, const tmstring& b) { return a.Compare(b); }

TEST(tmslist, SortAscending) {
  const char* names[] = {"taxi", "Apron", "runway", "b", "apron", "Taxi", "a", "runway", "", "zz"};
  tmslist<tmstring> list;
  for (const char* n : names) list.PushBack(tmstring(n));
  // Upper case sorts before lower and the empty string first; both runway entries stay.
  list.Sort(CompareStrings);
  const char16_t* expected[] = {u"",  u"Apron",  u"Taxi",   u"a",    u"apron",
                                u"b", u"runway", u"runway", u"taxi", u"zz"};
  ASSERT_EQ(list.Count(), 10u);
  for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(std::u16string(list[i].Data(), list[i].Length()), expected[i]);

  // Large inputs in every shape end sorted.
  for (int shape = 0; shape < 4; ++shape) {
    tmslist<int32_t> ints;
    for (int32_t i = 0; i < 5000; ++i) {
      // Shapes: ascending, descending, all equal, and the stride pattern (i * 7919) % 5003.
      int32_t v = shape == 0 ? i : shape == 1 ? 5000 - i : shape == 2 ? 7 : (i * 7919) % 5003;
      ints.PushBack(v);
    }
    ints.Sort([](const int32_t& a, const int32_t& b) { return a < b ? -1 : a > b ? 1 : 0; });
    for (uint64_t i = 1; i < ints.Count(); ++i) ASSERT_LE(ints[i - 1], ints[i]) << "shape " << shape;
  }
}

TEST(tmslist, Iterator) {
  tmslist<int32_t> list;
  for (int32_t i = 0; i < 3; ++i) list.PushBack(i * 10);
  int32_t sum = 0;
  // Iterators are a list plus an index; NotAtEnd turns false at index Count, so the loop sums 0 +
  // 10 + 20.
  for (auto it = tmslist_iterator<int32_t>::Construct(&list, 0); it.NotAtEnd(); ++it.index) sum += *it.Get();
  EXPECT_EQ(sum, 30);
  auto end = list.End();
  EXPECT_EQ(end.index, 3u);
  EXPECT_FALSE(end.NotAtEnd());
  EXPECT_TRUE(list.Begin().NotEqual(end));
  EXPECT_FALSE(end.NotEqual(tmslist_iterator<int32_t>::Construct(&list, 3)));
  tmslist<int32_t> other;
  // Both indices are 0, yet iterators over different lists compare unequal.
  EXPECT_TRUE(other.End().NotEqual(tmslist_iterator<int32_t>::Construct(&list, 0)));
}

}  // namespace
