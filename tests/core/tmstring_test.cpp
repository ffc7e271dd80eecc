/*
 * Exercises tmstring, a string of 16-bit units with a 40-unit inline buffer that moves to a heap
 * block once outgrown. The tests pin down the growth and exact-capacity rules and the reading of
 * 8-bit text as ISO 8859-1, with any text stopping at a 0 unit. They also cover heap blocks handed
 * over on move and swap, ASCII-only case mapping, OverwriteAt, the unit difference Compare
 * returns, and the search and substring helpers. Units turns results into std::u16string, and
 * Repeat builds strings one unit at a time so they follow the growth rule.
 */
#include "core/tmstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Copies exactly Length units, so any 0 unit inside is kept in the comparison.
std::u16string Units(const tmstring& s) { return std::u16string(s.Data(), s.Length()); }

// Built one AppendChar at a time, so capacity follows the growth rule: 41 to 92 units land in 92,
// 93 to 170 in 170.
tmstring Repeat(char c, uint64_t n) {
  tmstring s;
  for (uint64_t i = 0; i < n; ++i) s.AppendChar(c);
  return s;
}

TEST(tmstring, OneUnitGrowthSequence) {
  tmstring s;
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(s.Capacity(), 40u);
  // capacity x 3/2 + 32, fractions dropped.
  const uint64_t expected[] = {40, 92, 170, 287, 462, 725};
  uint64_t step = 0;
  for (uint64_t i = 0; i < 700; ++i) {
    // step advances before the append that finds the string full, since that append is the one
    // that grows it: at length 40 the capacity goes to 40 x 3/2 + 32 = 92.
    if (s.Length() == s.Capacity()) ++step;
    s.AppendChar(static_cast<char>('a' + i % 26));
    ASSERT_EQ(s.Capacity(), expected[step]) << "length " << s.Length();
  }
  for (uint64_t i = 0; i < 700; ++i) ASSERT_EQ(s[i], u'a' + i % 26);
}

TEST(tmstring, FortyUnitsStayInlineAndTheFortyFirstMovesWithContentIntact) {
  tmstring s = Repeat('x', 40);
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(s.Capacity(), 40u);
  s.AppendChar('y');
  EXPECT_FALSE(s.IsInline());
  EXPECT_EQ(s.Capacity(), 92u);
  EXPECT_EQ(Units(s), std::u16string(40, u'x') + u"y");
}

TEST(tmstring, AppendStringGrowth) {
  tmstring s;
  // 50 units do not fit inline; growth from 40 gives 92, more than the 50 needed.
  s.Append(Repeat('a', 50));
  EXPECT_EQ(s.Length(), 50u);
  EXPECT_EQ(s.Capacity(), 92u);
  s.Append(Repeat('b', 200));
  EXPECT_EQ(s.Length(), 250u);
  EXPECT_EQ(s.Capacity(), 250u);  // needed length beats 92 x 3/2 + 32 = 170
  EXPECT_EQ(Units(s), std::u16string(50, u'a') + std::u16string(200, u'b'));

  tmstring empty;
  s.Append(empty);
  EXPECT_EQ(s.Length(), 250u);

  // Appending a string to itself reads the units before they move.
  tmstring self = Repeat('z', 30);
  self.Append(self);
  EXPECT_EQ(Units(self), std::u16string(60, u'z'));
}

TEST(tmstring, ExactCapacityForConstructionAssignAndResize) {
  const std::string long_text(60, 'q');
  EXPECT_EQ(tmstring(long_text.c_str(), 60).Capacity(), 60u);
  // Below 40 units the inline buffer serves, so capacity stays 40.
  EXPECT_EQ(tmstring(long_text.c_str(), 30).Capacity(), 40u);
  // The reservation is made for n even when the text stops earlier.
  EXPECT_EQ(tmstring("ab", 50).Capacity(), 50u);

  tmstring assigned;
  assigned.AssignText(long_text.c_str(), 45);
  EXPECT_EQ(assigned.Capacity(), 45u);

  tmstring copied(tmstring(long_text.c_str(), 60));
  EXPECT_EQ(copied.Capacity(), 60u);

  tmstring resized("abc");
  resized.Resize(41);
  // Resize reserves exactly the new length and fills the added units with 0.
  EXPECT_EQ(resized.Capacity(), 41u);
  EXPECT_EQ(resized.Length(), 41u);
  EXPECT_EQ(resized[2], u'c');
  EXPECT_EQ(resized[3], 0);
  EXPECT_EQ(resized[40], 0);
  resized.Resize(2);
  EXPECT_EQ(Units(resized), u"ab");
  EXPECT_EQ(resized.Capacity(), 41u);  // the block never shrinks

  tmstring concat(tmliteral("list_"), tmliteral("vector3_float64"));
  EXPECT_EQ(Units(concat), u"list_vector3_float64");
  EXPECT_TRUE(concat.IsInline());
  const tmliteral long_literal("an_exceedingly_long_registered_type_name");  // 40 characters
  tmstring long_concat(tmliteral("pointer_list_"), long_literal);
  EXPECT_EQ(long_concat.Capacity(), 53u);
  EXPECT_EQ(long_concat.Length(), 53u);
  tmstring from_string(tmstring("geometry"), tmliteral(".qgd"));
  EXPECT_EQ(Units(from_string), u"geometry.qgd");
}

TEST(tmstring, ConstructionFromTexts) {
  // Stops at the NUL inside n; bytes are zero-extended (ISO 8859-1 reading).
  EXPECT_EQ(Units(tmstring("ab\0cd", 5)), u"ab");
  EXPECT_EQ(Units(tmstring("\xE9", 1)), u"\u00E9");
  EXPECT_EQ(Units(tmstring("abcdef", 3)), u"abc");
  EXPECT_EQ(tmstring(static_cast<const char*>(nullptr)).Length(), 0u);
  EXPECT_EQ(tmstring(static_cast<const char16_t*>(nullptr)).Length(), 0u);
  const char16_t wide[] = {u'a', 0x20AC, 0, u'b'};
  // 16-bit text also stops at the 0 unit within n.
  EXPECT_EQ(Units(tmstring(wide, 4)), u"a\u20AC");
  EXPECT_EQ(Units(tmstring(u"wide")), u"wide");
  EXPECT_EQ(Units(tmstring::ConstructFromCString("c")), u"c");

  tmstring appended;
  // AppendChar returns a pointer to the new unit; '\xFF' becomes 0x00FF, not a sign-extended
  // 0xFFFF.
  EXPECT_EQ(*appended.AppendChar('\xFF'), 0x00FF);
  EXPECT_EQ(*appended.AppendWideChar(0xD83D), 0xD83D);
  // The explicit length 3 still stops at the NUL, so only x is appended.
  appended.AppendLiteral(tmliteral("x\0y", 3));
  appended.AppendLiteral("z");
  EXPECT_EQ(Units(appended), u"\u00FF\xD83Dxz");
}

TEST(tmstring, MoveAndSwap) {
  tmstring heap = Repeat('h', 100);
  const char16_t* block = heap.Data();
  tmstring moved(std::move(heap));
  EXPECT_EQ(moved.Data(), block);  // the block is taken over, not copied
  EXPECT_EQ(heap.Length(), 0u);
  EXPECT_TRUE(heap.IsInline());
  heap.AppendLiteral("again");  // the emptied source can grow again
  EXPECT_EQ(Units(heap), u"again");

  tmstring small("short");
  tmstring moved_small(std::move(small));
  EXPECT_EQ(Units(moved_small), u"short");
  EXPECT_TRUE(moved_small.IsInline());
  EXPECT_EQ(small.Length(), 0u);

  // Inline with heap: the block changes hands, the inline units are copied.
  tmstring a("inline");
  tmstring b = Repeat('b', 60);
  const char16_t* b_block = b.Data();
  a.Swap(b);
  EXPECT_EQ(a.Data(), b_block);
  // a takes b's block with its capacity of 92, the one Repeat grew for 60 units.
  EXPECT_EQ(a.Capacity(), 92u);
  EXPECT_EQ(Units(a), std::u16string(60, u'b'));
  EXPECT_TRUE(b.IsInline());
  EXPECT_EQ(Units(b), u"inline");
  b.Swap(a);
  EXPECT_EQ(Units(b), std::u16string(60, u'b'));
  EXPECT_EQ(Units(a), u"inline");

  tmstring c("one"), d("two!");
  c.Swap(d);
  EXPECT_EQ(Units(c), u"two!");
  EXPECT_EQ(Units(d), u"one");

  tmstring e(std::string(50, 'e').c_str()), f(std::string(70, 'f').c_str());
  // Two heap blocks of exact capacities 50 and 70 are exchanged along with their capacities.
  e.Swap(f);
  EXPECT_EQ(Units(e), std::u16string(70, u'f'));
  EXPECT_EQ(e.Capacity(), 70u);
  EXPECT_EQ(Units(f), std::u16string(50, u'e'));
  EXPECT_EQ(f.Capacity(), 50u);

  tmstring target("old");
  target = tmstring("new");
  EXPECT_EQ(Units(target), u"new");
  target = target;  // NOLINT: self-assignment does nothing
  EXPECT_EQ(Units(target), u"new");
  tmstring copy;
  copy = target;
  EXPECT_EQ(Units(copy), u"new");
}

TEST(tmstring, CaseMappingTouchesAsciiLettersOnly) {
  // @ and [ sit just before A and just after Z, so they check the range edges; 0xC9 and 0xE9 lie
  // outside ASCII and stay.
  const char16_t text[] = {u'A', u'z', u'@', u'[', 0xC9, 0xE9, u'0', 0};
  tmstring lower(text);
  lower.ToLower();
  EXPECT_EQ(Units(lower), (std::u16string{u'a', u'z', u'@', u'[', 0xC9, 0xE9, u'0'}));
  tmstring upper(text);
  upper.ToUpper();
  EXPECT_EQ(Units(upper), (std::u16string{u'A', u'Z', u'@', u'[', 0xC9, 0xE9, u'0'}));
}

TEST(tmstring, OverwriteAt) {
  struct overwrite_case {
    const char* text;
    const char* source;
    uint64_t position;
    const char16_t* expected;
  } cases[] = {
      {"abc", "xy", 3, u"abcxy"},  // at the end: appends
      {"abc", "xy", 4, u"abc"},    // past the end: nothing
      {"abcd", "xy", 1, u"axyd"},
      {"abcd", "xyz", 2, u"abxyz"},
      {"abc", "", 0, u"abc"},
      {"scene.max", ".qgd", 5, u"scene.qgd"},
      {"ab", ".qgd", static_cast<uint64_t>(2) - 4, u"ab"},  // wrapped position
  };
  // OverwriteAt writes source from position on, keeps any tail past its end and extends the string
  // when source runs beyond; a position past the length changes nothing.
  for (const overwrite_case& c : cases) {
    tmstring s(c.text);
    s.OverwriteAt(tmstring(c.source), c.position);
    EXPECT_EQ(Units(s), std::u16string(c.expected)) << c.text << " " << c.source << " " << c.position;
  }

  // A 0 unit in the kept prefix ends it early.
  const char16_t with_zero[] = {u'a', 0, u'c', u'd', u'e'};
  tmstring s(u"");
  s.Append(with_zero, 5);
  // The prefix before position 3 is a, 0, c and stops at the 0, leaving a; X follows, then the
  // units from 3 + 1 on, which is e.
  s.OverwriteAt(tmstring("X"), 3);
  EXPECT_EQ(Units(s), (std::u16string{u'a', u'X', u'e'}));
}

TEST(tmstring, Compare) {
  const char16_t high[] = {0xFFFF, 0};
  const char16_t e_acute[] = {0xE9, 0};
  struct compare_case {
    tmstring a;
    tmstring b;
    int32_t expected;
  } cases[] = {
      {tmstring("a"), tmstring("c"), -2},
      {tmstring("b"), tmstring("a"), 1},
      {tmstring("ab"), tmstring("abc"), -1},
      {tmstring("abcdef"), tmstring("abc"), 1},  // prefix: 1, not the length difference
      {tmstring("abc"), tmstring("abd"), -1},
      {tmstring("abd"), tmstring("abc"), 1},
      {tmstring(""), tmstring(""), 0},
      {tmstring(e_acute), tmstring("z"), 111},  // units compare unsigned
      {tmstring(high), tmstring("a"), 65438},
      {tmstring("B"), tmstring("a"), -31},  // upper case sorts first
  };
  // Compare returns the difference of the first unequal units: a - c = -2, 0xE9 - z = 233 - 122 =
  // 111, B - a = 66 - 97 = -31; a proper prefix gives -1 or 1 regardless of length.
  for (const compare_case& c : cases) {
    EXPECT_EQ(c.a.Compare(c.b), c.expected);
  }
}

TEST(tmstring, SearchQueries) {
  const tmstring abc("abcabc");
  // Find returns the first index of the needle or -1; an empty needle or one longer than the text
  // gives -1.
  EXPECT_EQ(abc.Find(tmstring("cab")), 2);
  EXPECT_EQ(abc.Find(tmstring("abc")), 0);
  EXPECT_EQ(abc.Find(tmstring("bc")), 1);
  EXPECT_EQ(abc.Find(tmstring("abcabc")), 0);
  EXPECT_EQ(abc.Find(tmstring("x")), -1);
  EXPECT_EQ(abc.Find(tmstring("")), -1);
  EXPECT_EQ(abc.Find(tmstring("abcabcd")), -1);
  EXPECT_EQ(tmstring("").Find(tmstring("a")), -1);

  // FindChar with no argument finds the first underscore, as these cases show.
  EXPECT_EQ(tmstring("runway_09").FindChar(), 6);
  EXPECT_EQ(tmstring("_x").FindChar(), 0);
  EXPECT_EQ(tmstring("none").FindChar(), -1);

  EXPECT_TRUE(tmstring("bool").EqualsLiteral("bool"));
  // EqualsLiteral is case-sensitive and needs equal length; 8-bit bytes match as their
  // zero-extended units.
  EXPECT_FALSE(tmstring("Bool").EqualsLiteral("bool"));
  EXPECT_FALSE(tmstring("bool8").EqualsLiteral("bool"));
  EXPECT_FALSE(tmstring("boo").EqualsLiteral("bool"));
  EXPECT_TRUE(tmstring("\xE9t\xE9").EqualsLiteral("\xE9t\xE9"));
  EXPECT_TRUE(tmstring("").EqualsLiteral(""));

  EXPECT_TRUE(tmstring("list_int32").StartsWithLiteral("list_"));
  EXPECT_TRUE(tmstring("list_").StartsWithLiteral("list_"));
  EXPECT_FALSE(tmstring("list").StartsWithLiteral("list_"));
  EXPECT_FALSE(tmstring("List_int32").StartsWithLiteral("list_"));
  EXPECT_TRUE(tmstring("x").StartsWithLiteral(""));
}

TEST(tmstring, Substrings) {
  const tmstring abc("abc");
  struct substring_case {
    tmstring got;
    const char16_t* expected;
  } cases[] = {
      {abc.Left(2), u"ab"},     {abc.Left(0), u""},   {abc.Left(100), u"abc"}, {abc.Right(2), u"bc"},
      {abc.Right(100), u"abc"}, {abc.Right(0), u""},  {abc.Mid(1, 1), u"b"},   {abc.Mid(1, 100), u"bc"},
      {abc.Mid(3, 1), u""},     {abc.Mid(3, 3), u""}, {abc.Mid(2, 1), u""},    {abc.Mid(0, 2), u"abc"},
      {abc.Tail(1), u"bc"},     {abc.Tail(3), u""},   {abc.Tail(10), u""},
  };
  // Right(n) takes the last n units, Tail(n) everything from index n, and Mid(first, last)
  // includes both ends: Mid(0, 2) is abc, Mid(1, 1) is b, and Mid(2, 1), with last before first,
  // is empty; all clamp at the length.
  for (const substring_case& c : cases) EXPECT_EQ(Units(c.got), std::u16string(c.expected));

  // A 0 unit inside the range ends the copy.
  const char16_t with_zero[] = {u'a', u'b', 0, u'd'};
  tmstring z;
  z.Append(with_zero, 4);
  EXPECT_EQ(Units(z.Left(4)), u"ab");
  EXPECT_EQ(Units(z.Mid(1, 3)), u"b");
  EXPECT_EQ(Units(z.Tail(3)), u"d");
  // Right(2) covers the 0 and d; starting at the 0 gives nothing.
  EXPECT_EQ(Units(z.Right(2)), u"");

  // Substrings of a heap string over 40 units come back on the heap intact.
  tmstring big = Repeat('q', 80);
  EXPECT_EQ(Units(big.Tail(10)), std::u16string(70, u'q'));
}

}  // namespace
