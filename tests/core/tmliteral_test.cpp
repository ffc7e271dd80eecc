#include "core/tmliteral.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/tmstring.h"

namespace {

// The hash is computed by the compiler: these only build if it is.
static_assert(tmliteral("").hash == 0xaf63bd4c8601b7dfull);
static_assert(tmliteral("bool").hash == 0x585b01b29d333d27ull);
static_assert("tmmodule"_tml.hash == 0x27610ad25f046ee2ull);
static_assert("tmmodule"_tml.length == 8);

struct hash_case {
  const char* text;
  uint32_t length;
  uint64_t hash;
};

// Values worked out by hand from the rule: FNV-1a 64 over the text and its NUL,
// each byte sign-extended. Bytes >= 0x80 differ from plain FNV-1a (which gives
// 0x275829f0b3323d81 for E9 74 E9 + NUL).
const hash_case kHashes[] = {
    {"", 0, 0xaf63bd4c8601b7dfull},
    {"bool", 4, 0x585b01b29d333d27ull},
    {"tmmodule", 8, 0x27610ad25f046ee2ull},
    {"object", 6, 0x26d45b846b0825ceull},
    {"tmfile_properties", 17, 0xb47a95fb198206d0ull},
    {"\xE9t\xE9", 3, 0x2fd2fcfbd32e5781ull},
    {"ab\0cd", 5, 0x9e9ee26ac341f17bull},  // inner NUL: hashed over the stated length
};

TEST(tmliteral, HashTable) {
  for (const hash_case& c : kHashes) {
    const tmliteral literal(c.text, c.length);
    EXPECT_EQ(literal.hash, c.hash) << c.text;
    EXPECT_EQ(literal.length, c.length);
    EXPECT_EQ(tmliteral::HashText(c.text, c.length), c.hash);
  }
}

TEST(tmliteral, ArrayFormTakesStatedLengthIncludingInnerNul) {
  constexpr tmliteral literal("ab\0cd");
  static_assert(literal.length == 5);
  EXPECT_EQ(literal.hash, 0x9e9ee26ac341f17bull);
  // Copying the text stops at the inner NUL.
  const tmstring s(literal);
  EXPECT_EQ(s.Length(), 2u);
  EXPECT_TRUE(s.EqualsLiteral("ab"));
}

TEST(tmliteral, FromCStringMatchesArrayForm) {
  const char* text = "tmfile_properties";
  EXPECT_EQ(tmliteral::FromCString(text).hash, tmliteral("tmfile_properties").hash);
  EXPECT_EQ(tmliteral::FromCString(nullptr).hash, 0xaf63bd4c8601b7dfull);
}

TEST(tmliteral, StringHashUsesLowByteOfEachUnit) {
  // A name read from a file hashes like a literal; U+0161 counts as byte 0x61 'a'
  // and U+00E9 as the sign-extended byte 0xE9.
  EXPECT_EQ(tmstring("bool").Hash(), 0x585b01b29d333d27ull);
  const char16_t accented[] = {0xE9, u't', 0xE9, 0};
  EXPECT_EQ(tmstring(accented).Hash(), 0x2fd2fcfbd32e5781ull);
  const char16_t wide[] = {u'n', 0x0161, u'm', u'e', 0};
  EXPECT_EQ(tmstring(wide).Hash(), tmliteral("name").hash);
}

}  // namespace
