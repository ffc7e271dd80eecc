// Text and binary forms of the basic values. Expected texts follow printf's
// "%.15g" / "%.Nf" and strtol/strtod rules in the "C" locale, worked out by
// hand; expected bytes are little-endian IEEE layouts.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/tm2typeinfo.h"

namespace {

tmstring U(const char16_t* text) { return tmstring(text); }

std::string Narrow(const tmstring& text) {
  std::string out;
  for (uint64_t i = 0; i < text.Length(); ++i) {
    const char16_t unit = text.Data()[i];
    out += unit < 128 ? static_cast<char>(unit) : '#';
  }
  return out;
}

// Copies by length rather than up to a terminator, so inner 0 units and units above 127 are
// compared exactly, unlike with Narrow.
std::u16string Wide(const tmstring& text) { return std::u16string(text.Data(), text.Length()); }

std::vector<uint8_t> Bytes(const tmslist<uint8_t>& list) {
  return std::vector<uint8_t>(list.Data(), list.Data() + list.Count());
}

// The output list starts empty, so the returned bytes are exactly what the trait's AppendBinary
// writes for this one value.
template <class T>
std::vector<uint8_t> BinaryOf(const T& value) {
  tmslist<uint8_t> out;
  tm2basic_value<T>::AppendBinary(out, value);
  return Bytes(out);
}

template <class T>
std::string TextOf(const T& value) {
  tmstring text;
  tm2basic_value<T>::AppendText(text, value);
  return Narrow(text);
}

// Takes a starting value so a test can see whether ReadText overwrites it; for example, the
// empty-field row starts at 5 and expects 0.
template <class T>
T ReadTextAs(const char16_t* field, T value = T{}) {
  tm2basic_value<T>::ReadText(U(field), value);
  return value;
}

// ---------------------------------------------------------------------------
// Number text.

TEST(tmvalue, Float64Text) {
  struct row {
    double value;
    const char* text;
  };
  // Each row is checked twice, through FromFloat64 and through AppendFloat64 after an "x=" prefix.
  // "%.15g" switches to exponent form when the decimal exponent is below -4 or at least 15, so
  // 1e-4 gives "0.0001" but 1e-5 gives "1e-05", and 1e15 gives "1e+15" while 999999999999999 stays
  // plain.
  const row rows[] = {
      {0.1, "0.1"},
      {100.0, "100"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e15, "1e+15"},
      {999999999999999.0, "999999999999999"},
      {1e-20, "1e-20"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},
      {-0.0, "-0"},
      {0.0, "0"},
      {-1.5, "-1.5"},
      {0.30000000000000004, "0.3"},  // "%.15g" drops the 17th digit
      {123456789012345678.0, "1.23456789012346e+17"},
      {DBL_MAX, "1.79769313486232e+308"},
      {-1.23456789012346e-308, "-1.23456789012346e-308"},  // the longest form: 22 characters
      {2.5, "2.5"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Narrow(tmstring::FromFloat64(r.value)), r.text) << r.text;
    // The prefix shows that appending keeps the earlier contents rather than replacing them.
    tmstring appended = U(u"x=");
    appended.AppendFloat64(r.value);
    EXPECT_EQ(Narrow(appended), std::string("x=") + r.text);
  }
}

// The float is widened to double before "%.15g", so 0.1f shows its exact binary value. 16777217
// does not fit in a float's 24-bit significand and rounds to 16777216 before the call.
TEST(tmvalue, Float32TextGoesThroughDouble) {
  EXPECT_EQ(TextOf(0.1f), "0.100000001490116");
  EXPECT_EQ(TextOf(0.5f), "0.5");
  EXPECT_EQ(TextOf(-3.0f), "-3");
  EXPECT_EQ(TextOf(16777217.0f), "16777216");
}

TEST(tmvalue, IntegerText) {
  EXPECT_EQ(Narrow(tmstring::FromInt64(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Narrow(tmstring::FromInt64(INT64_MAX)), "9223372036854775807");
  EXPECT_EQ(Narrow(tmstring::FromInt64(0)), "0");
  EXPECT_EQ(Narrow(tmstring::FromInt64(-5)), "-5");
  EXPECT_EQ(Narrow(tmstring::FromUInt64(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(TextOf(int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(TextOf(uint32_t{4294967295u}), "4294967295");
  EXPECT_EQ(TextOf(uint8_t{255}), "255");

  // The longer earlier contents must be dropped entirely, giving "42" and not "42" written over
  // the start of the old text.
  tmstring text = U(u"a long text that is replaced");
  text.AssignUInt64(42);
  EXPECT_EQ(Narrow(text), "42");
}

TEST(tmvalue, FixedText) {
  struct row {
    double value;
    int decimals;
    const char* text;
  };
  // For 0.125 and 0.375 with 2 decimals, both values are exact binary ties, so round-half-even
  // gives "0.12" and "0.38".
  const row rows[] = {
      {2.5, 3, "2.500"},
      {2.5, 10, "2.5"},  // outside 0..9: "%.15g"
      {2.5, -1, "2.5"},
      {2.5, 0, "2"},  // ties go to even, as printf does
      {3.5, 0, "4"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {-0.5, 1, "-0.5"},
      {1.0 / 3.0, 9, "0.333333333"},
      {-123456789.5, 9, "-123456789.500000000"},
      // More than 22 characters: never an empty field for a finite number.
      {1e13, 9, "10000000000000.000000000"},
      {1e20, 9, "100000000000000000000.000000000"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Narrow(tmstring::FromFloat64Fixed(r.value, r.decimals)), r.text)
        << r.value << " " << r.decimals;
  }
  // DBL_MAX is about 1.8e308, so its integer part has 309 digits. Adding the sign, the point and 9
  // decimals gives 320 characters, and only the leading digits are compared.
  const std::string max = Narrow(tmstring::FromFloat64Fixed(-DBL_MAX, 9));
  EXPECT_EQ(max.size(), 1u + 309u + 1u + 9u);
  EXPECT_EQ(max.substr(0, 18), "-17976931348623157");
}

// Components are joined by single spaces and each one uses the float64 text form. The default
// matrix is the identity, listed in m order. Quaternion arguments are given as w x y z. String
// text is written as it is, with brackets kept.
TEST(tmvalue, CompositeText) {
  EXPECT_EQ(TextOf(true), "true");
  EXPECT_EQ(TextOf(false), "false");
  EXPECT_EQ(TextOf(tmvector3t<float>{0.1f, 2.0f, -3.0f}), "0.100000001490116 2 -3");
  EXPECT_EQ(TextOf(tmvector2t<double>{0.5, 1e15}), "0.5 1e+15");
  EXPECT_EQ(TextOf(tmvector3t<double>{1, 2, 3}), "1 2 3");
  EXPECT_EQ(TextOf(tmmatrix4t<double>{}), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  EXPECT_EQ(TextOf(tmquaternion<double>{0.5, 1, 2, 3}), "0.5 1 2 3");
  EXPECT_EQ(TextOf(U(u"a ]b")), "a ]b");
}

// ---------------------------------------------------------------------------
// Number parsing.

TEST(tmvalue, Parsing) {
  enum kind { int64, uint64, float64, float32 };
  struct row {
    kind k;
    const char16_t* text;
    // start is the position passed to the parser and end is the position expected after the call.
    uint64_t start;
    double value;  // integers compared through their exact values below
    uint64_t end;
  };
  // When no number is read, the position stays where it started, even past the end of the text
  // (start 10 on a 2-unit text). Otherwise it moves past leading blanks and the digits used. "3.9"
  // as an integer stops at the '.', at position 1. "1e" stops after the 1 because the exponent has
  // no digits. "0x10" follows strtod's hex form, giving 16.
  const row rows[] = {
      {int64, u"  42abc", 0, 42, 4},
      {int64, u"abc", 0, 0, 0},
      {int64, u"", 0, 0, 0},
      {int64, u"12", 2, 0, 2},  // at the end
      {int64, u"12", 10, 0, 10},
      {int64, u"-17", 0, -17, 3},
      {int64, u"+5", 0, 5, 2},
      {int64, u"1 2 3", 1, 2, 3},
      {int64, u"\n\t 7", 0, 7, 4},
      {int64, u"3.9", 0, 3, 1},
      {int64, u"\u00e97", 0, 0, 0},  // a unit above 127 is '?'
      {uint64, u"-1", 0, 0, 2},      // value checked below
      {float64, u"1.5e3x", 0, 1500, 5},
      {float64, u"  -0.25", 0, -0.25, 7},
      {float64, u".5", 0, 0.5, 2},
      {float64, u"1,5", 0, 1, 1},  // "C" rules: the comma is not a decimal point
      {float64, u"x", 0, 0, 0},
      {float64, u"1e", 0, 1, 1},
      {float64, u"0x10", 0, 16, 4},
      // 40 digits: only the first 35 are considered.
      {float64, u"1000000000000000000000000000000000000000", 0, 1e34, 35},
      {float32, u"0.1", 0, static_cast<double>(0.1f), 3},
      {float32, u"1e-2 ", 0, static_cast<double>(0.01f), 4},
  };
  for (const row& r : rows) {
    const tmstring text = U(r.text);
    uint64_t position = r.start;
    double value = 0;
    switch (r.k) {
      case int64:
        value = static_cast<double>(text.ParseInt64(position));
        break;
      case uint64:
        value = static_cast<double>(text.ParseUInt64(position));
        break;
      case float64:
        value = text.ParseFloat64(position);
        break;
      case float32:
        value = static_cast<double>(text.ParseFloat32(position));
        break;
    }
    // The uint64 row gives UINT64_MAX, which is checked exactly in ParsingLimits, so only its end
    // position is compared here.
    if (r.k != uint64) {
      EXPECT_EQ(value, r.value) << Narrow(text);
    }
    EXPECT_EQ(position, r.end) << Narrow(text);
  }
}

// Out-of-range integers saturate as strtoll/strtoull do, and the position still moves past every
// digit (20 here). "-1" read as unsigned wraps to UINT64_MAX by strtoull's negation rule.
TEST(tmvalue, ParsingLimits) {
  uint64_t position = 0;
  EXPECT_EQ(U(u"99999999999999999999").ParseInt64(position), INT64_MAX);
  EXPECT_EQ(position, 20u);
  position = 0;
  EXPECT_EQ(U(u"-99999999999999999999").ParseInt64(position), INT64_MIN);
  position = 0;
  EXPECT_EQ(U(u"-1").ParseUInt64(position), UINT64_MAX);
  position = 0;
  EXPECT_EQ(U(u"18446744073709551616").ParseUInt64(position), UINT64_MAX);
  position = 0;
  EXPECT_EQ(U(u"18446744073709551615").ParseUInt64(position), UINT64_MAX);
  position = 0;
  EXPECT_TRUE(std::isinf(U(u"3.5e38000").ParseFloat32(position)));
  position = 0;
  // 1e39 is larger than the float maximum of about 3.4e38, so the result is infinite even though a
  // double could hold the value.
  EXPECT_TRUE(std::isinf(U(u"1e39").ParseFloat32(position)));  // float range, not double
  // A 40-digit integer: 35 digits overflow to the limit, the rest is left.
  const tmstring forty = U(u"1234567890123456789012345678901234567890");
  position = 0;
  EXPECT_EQ(forty.ParseInt64(position), INT64_MAX);
  EXPECT_EQ(position, 35u);
  // The second call continues at index 35 of the repeated "1234567890" text and reads the
  // remaining "67890".
  EXPECT_EQ(forty.ParseInt64(position), 67890);
  EXPECT_EQ(position, 40u);
}

// Each value is read as 64 bits and then cut to the member's width. 4294967297 is 2^32+1, which
// leaves 1. 99999999999999999999 saturates to INT64_MAX, whose low 32 bits are all ones, giving
// -1. 300 mod 256 is 44.
TEST(tmvalue, ReadingNarrowsToTheMember) {
  EXPECT_EQ(ReadTextAs<int32_t>(u"4294967297"), 1);
  EXPECT_EQ(ReadTextAs<int32_t>(u"99999999999999999999"), -1);
  EXPECT_EQ(ReadTextAs<int32_t>(u"-7"), -7);
  EXPECT_EQ(ReadTextAs<uint32_t>(u"-1"), 4294967295u);
  EXPECT_EQ(ReadTextAs<uint8_t>(u"300"), 44);
  EXPECT_EQ(ReadTextAs<uint64_t>(u"18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(ReadTextAs<int32_t>(u"", 5), 0);  // an empty field reads as 0
  EXPECT_EQ(ReadTextAs<double>(u"0.1"), 0.1);
  // Fifteen significant digits are more than the 9 a float needs, so the printed text of 0.1f
  // reads back to the same float.
  EXPECT_EQ(ReadTextAs<float>(u"0.100000001490116"), 0.1f);
}

TEST(tmvalue, ReadingBoolText) {
  struct row {
    const char16_t* text;
    bool value;
  };
  // Only the exact word "true", in any letter case, reads as true. Blanks, digits, other words and
  // a non-ASCII last unit all read as false.
  const row rows[] = {{u"true", true},   {u"TRUE", true},   {u"True", true},      {u"tRuE", true},
                      {u"true ", false}, {u" true", false}, {u"1", false},        {u"yes", false},
                      {u"", false},      {u"false", false}, {u"tru\u00e5", false}};
  // Each row starts from the opposite of its expected value, so it passes only if ReadText really
  // writes the value.
  for (const row& r : rows) EXPECT_EQ(ReadTextAs<bool>(r.text, !r.value), r.value) << Narrow(U(r.text));
}

TEST(tmvalue, ReadingCompositeText) {
  const auto v = ReadTextAs<tmvector3t<double>>(u"1 x 3", {9, 9, 9});
  EXPECT_EQ(v.x, 1);  // a missing number reads as 0 and does not move on
  EXPECT_EQ(v.y, 0);
  // z also stays 0 rather than reading 3, because the stalled position leaves every later
  // component at the 'x'. The {9, 9, 9} start shows that all three components are written.
  EXPECT_EQ(v.z, 0);
  const auto f = ReadTextAs<tmvector3t<float>>(u"0.1 -2 3e1");
  EXPECT_EQ(f.x, 0.1f);
  EXPECT_EQ(f.y, -2.0f);
  EXPECT_EQ(f.z, 30.0f);
  // A newline separates components just as a space does.
  const auto two = ReadTextAs<tmvector2t<double>>(u"  4.5\n-1");
  EXPECT_EQ(two.x, 4.5);
  EXPECT_EQ(two.y, -1);
  const auto m = ReadTextAs<tmmatrix4t<double>>(u"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i + 1);
  const auto q = ReadTextAs<tmquaternion<double>>(u"0.5 1 2 3");  // storage order w x y z
  EXPECT_EQ(q.w, 0.5);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.y, 2);
  EXPECT_EQ(q.z, 3);
  // A string field is read whole, keeping its leading and trailing spaces, the ']' and a unit
  // above 127.
  EXPECT_EQ(Wide(ReadTextAs<tmstring>(u" a]b\u20ac ")), u" a]b\u20ac ");
}

TEST(tmvalue, TextRoundTrip) {
  // Covers a small negative value and FLT_MAX, both of which must survive the 15-digit text.
  const tmvector3t<float> f{0.1f, -1e-7f, 3.4028235e38f};
  tmstring text;
  tm2basic_value<tmvector3t<float>>::AppendText(text, f);
  tmvector3t<float> back{};
  tm2basic_value<tmvector3t<float>>::ReadText(text, back);
  EXPECT_EQ(back.x, f.x);
  EXPECT_EQ(back.y, f.y);
  EXPECT_EQ(back.z, f.z);
}

// Returns the first name that setlocale accepts. setlocale changes the locale for the whole
// process, so the caller must set "C" again afterwards.
const char* SetDecimalCommaLocale() {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
  for (const char* name : names) {
    if (std::setlocale(LC_ALL, name) != nullptr) return name;
  }
  return nullptr;
}

// A host process may run with a decimal-comma locale: files must not change.
TEST(tmvalue, DecimalCommaLocaleChangesNothing) {
  const char* found = SetDecimalCommaLocale();
  if (found == nullptr) {
    // Not installed: build one in a scratch folder when the machine can.
    const std::string folder = ::testing::TempDir() + "tmvalue_locales";
    // Compiles a de_DE locale into the temp folder. LOCPATH then makes the C library look for
    // locales there, and setenv affects the rest of the process.
    const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      setenv("LOCPATH", folder.c_str(), 1);
      found = SetDecimalCommaLocale();
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no decimal-comma locale on this machine";
  char probe[16];
  // Confirms through snprintf that the chosen locale really prints a decimal comma; otherwise the
  // test would prove nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  const bool comma = std::string(probe) == "0,5";

  // Every call under test runs while the comma locale is active. "C" is set again before any
  // check, so later tests run under "C" whatever the results.
  const std::string g = Narrow(tmstring::FromFloat64(0.5));
  const std::string fixed = Narrow(tmstring::FromFloat64Fixed(2.5, 3));
  const std::string vec = TextOf(tmvector3t<float>{0.1f, 1.5f, -2.25f});
  uint64_t p1 = 0, p2 = 0, p3 = 0;
  const double dot = U(u"1.5").ParseFloat64(p1);
  // Under the active comma locale the comma must still end the number, giving 1 with the position
  // at 1.
  const double comma_text = U(u"1,5").ParseFloat64(p2);
  const float single = U(u"2.75 ").ParseFloat32(p3);
  std::setlocale(LC_ALL, "C");

  EXPECT_TRUE(comma) << found << " does not use a decimal comma";
  EXPECT_EQ(g, "0.5");
  EXPECT_EQ(fixed, "2.500");
  EXPECT_EQ(vec, "0.100000001490116 1.5 -2.25");
  EXPECT_EQ(dot, 1.5);
  EXPECT_EQ(p1, 3u);
  EXPECT_EQ(comma_text, 1.0);
  EXPECT_EQ(p2, 1u);
  EXPECT_EQ(single, 2.75f);
  EXPECT_EQ(p3, 4u);
}

// ---------------------------------------------------------------------------
// Tokenizer.

TEST(tmvalue, Tokenize) {
  struct row {
    std::u16string text;
    std::vector<std::u16string> tokens;
  };
  // Tokens are split at spaces and newlines. A '(' at the start of a token groups up to the first
  // ')', without counting nesting, so "(a (b) c)" gives "a (b" and "c)". A leading quote groups up
  // to the next quote. Quotes and parentheses inside a word are ordinary units. An unclosed group
  // runs to the end, and a closing quote ends the token even with no blank after it.
  const row rows[] = {
      {u"1 2 3 ", {u"1", u"2", u"3"}},
      {u"(1 2 3) (4 5 6) ", {u"1 2 3", u"4 5 6"}},
      {u"\"a b\"", {u"a b"}},
      {u"\"\"", {u""}},
      {u"\"(x) y\" z", {u"(x) y", u"z"}},
      {u"(a (b) c)", {u"a (b", u"c)"}},
      {u"(a \"b) c", {u"a \"b", u"c"}},
      {u"ab\"cd", {u"ab\"cd"}},
      {u"a(b)c", {u"a(b)c"}},
      {u"(1 2", {u"1 2"}},
      {u"\"a b", {u"a b"}},
      {u"(", {u""}},
      {u"\"a b\"c", {u"a b", u"c"}},
      {u"", {}},
      {u"   \n  ", {}},
      {u"a\nb", {u"a", u"b"}},
      {u"a\tb\rc d", {u"a\tb\rc", u"d"}},            // tab and CR are ordinary units
      {std::u16string(u"x\0y z", 5), {u"x", u"z"}},  // a 0 unit ends the token's copy
  };
  for (const row& r : rows) {
    const tmstring text(r.text.data(), r.text.size());
    // Built unit by unit: the constructor would stop at the inner 0 unit.
    tmstring exact;
    for (char16_t unit : r.text) exact.AppendWideChar(unit);
    const tmslist<tmstring> tokens = exact.Tokenize();
    std::vector<std::u16string> got;
    for (const tmstring& t : tokens) got.push_back(Wide(t));
    EXPECT_EQ(got, r.tokens) << Narrow(exact);
  }
}

// Even a one-token result has room for at least 128 tokens.
TEST(tmvalue, TokenizeStartsWithRoomFor128) { EXPECT_GE(U(u"a").Tokenize().Capacity(), 128u); }

// ---------------------------------------------------------------------------
// Binary forms.

TEST(tmvalue, FixedWidthBinary) {
  EXPECT_EQ(BinaryOf(true), (std::vector<uint8_t>{1}));
  EXPECT_EQ(BinaryOf(false), (std::vector<uint8_t>{0}));
  // Integers use two's complement, least significant byte first, so -2 is FE FF FF FF. 1.0f is
  // 0x3F800000 and -2.0 is 0xC000000000000000, both written low byte first.
  EXPECT_EQ(BinaryOf(int32_t{-2}), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BinaryOf(uint8_t{0xAB}), (std::vector<uint8_t>{0xAB}));
  EXPECT_EQ(BinaryOf(uint32_t{0x01020304}), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(BinaryOf(uint64_t{0x0102030405060708}), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(BinaryOf(1.0f), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(BinaryOf(-2.0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x00, 0xC0}));
  // Components are written back to back with no count or padding: 3 × 4 = 12 bytes.
  EXPECT_EQ(BinaryOf(tmvector3t<float>{1, 2, 3}),
            (std::vector<uint8_t>{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}));
  EXPECT_EQ(BinaryOf(tmvector2t<double>{1, 0.5}),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));
  EXPECT_EQ(BinaryOf(tmvector3t<double>{}).size(), 24u);

  // Identity matrix: 1.0 at m[0], m[5], m[10], m[15], row by row.
  const std::vector<uint8_t> matrix = BinaryOf(tmmatrix4t<double>{});
  ASSERT_EQ(matrix.size(), 128u);
  // Among 0..15, the diagonal indices 0, 5, 10 and 15 are exactly those with i % 5 == 0. 1.0 is
  // 0x3FF0000000000000, so bytes 6 and 7 of each diagonal 8-byte slot are F0 3F, and 0 elsewhere.
  for (int i = 0; i < 16; ++i) {
    const bool one = i % 5 == 0;
    EXPECT_EQ(matrix[8 * i + 6], one ? 0xF0 : 0x00) << i;
    EXPECT_EQ(matrix[8 * i + 7], one ? 0x3F : 0x00) << i;
  }
  tmslist<uint8_t> direct;
  // The list's own matrix method must produce the same bytes as the trait.
  direct.AppendBinaryMatrix4Float64(tmmatrix4t<double>{});
  EXPECT_EQ(Bytes(direct), matrix);

  // Quaternion: w first.
  const std::vector<uint8_t> q = BinaryOf(tmquaternion<double>{});
  ASSERT_EQ(q.size(), 32u);
  // The first 8-byte slot is w, whose high byte 0x3F fits a default of 1.0. x's slot ends in 0x00.
  EXPECT_EQ(q[7], 0x3F);
  EXPECT_EQ(q[15], 0x00);
}

TEST(tmvalue, FixedWidthBinaryReadBack) {
  uint64_t big = 0;
  const std::vector<uint8_t> bytes = {8, 7, 6, 5, 4, 3, 2, 1, 0xEE};
  // The return value is the number of bytes used. The trailing 0xEE is left unread.
  EXPECT_EQ(tm2basic_value<uint64_t>::ReadBinary(bytes.data(), bytes.size(), big), 8u);
  EXPECT_EQ(big, 0x0102030405060708u);

  bool flag = false;
  const uint8_t two = 2;
  // Any nonzero byte reads as true, not only 1.
  EXPECT_EQ(tm2basic_value<bool>::ReadBinary(&two, 1, flag), 1u);
  EXPECT_TRUE(flag);

  tmmatrix4t<double> m;
  m.m[3] = 7;
  const std::vector<uint8_t> image = BinaryOf(m);
  tmmatrix4t<double> back;
  EXPECT_EQ(tm2basic_value<tmmatrix4t<double>>::ReadBinary(image.data(), image.size(), back), 128u);
  EXPECT_EQ(back.m[3], 7);

  const std::vector<uint8_t> quat = BinaryOf(tmquaternion<double>{0.5, 1, 2, 3});
  tmquaternion<double> qb;
  EXPECT_EQ(tm2basic_value<tmquaternion<double>>::ReadBinary(quat.data(), quat.size(), qb), 32u);
  EXPECT_EQ(qb.w, 0.5);
  EXPECT_EQ(qb.z, 3);
}

// A payload too short for the value leaves it unchanged.
TEST(tmvalue, ShortPayloadLeavesTheValue) {
  const std::vector<uint8_t> bytes(127, 0x11);
  uint64_t big = 5;
  // A fixed-width value needs its full width (8, 4, 1, 128 or 12 bytes), so one byte short returns
  // 0 and leaves the value untouched. A null pointer does the same even when the length is large
  // enough.
  EXPECT_EQ(tm2basic_value<uint64_t>::ReadBinary(bytes.data(), 4, big), 0u);
  EXPECT_EQ(big, 5u);
  int32_t small = 6;
  EXPECT_EQ(tm2basic_value<int32_t>::ReadBinary(bytes.data(), 3, small), 0u);
  EXPECT_EQ(small, 6);
  bool flag = true;
  EXPECT_EQ(tm2basic_value<bool>::ReadBinary(bytes.data(), 0, flag), 0u);
  EXPECT_TRUE(flag);
  tmmatrix4t<double> m;
  EXPECT_EQ(tm2basic_value<tmmatrix4t<double>>::ReadBinary(bytes.data(), 127, m), 0u);
  EXPECT_EQ(m.m[0], 1);
  EXPECT_EQ(m.m[1], 0);
  tmvector3t<float> v{1, 2, 3};
  EXPECT_EQ(tm2basic_value<tmvector3t<float>>::ReadBinary(bytes.data(), 11, v), 0u);
  EXPECT_EQ(v.z, 3);
  tmstring s = U(u"keep");
  // Seven bytes are too few even for the 8-byte count, so the string keeps its text.
  EXPECT_EQ(s.ReadBinaryString8(bytes.data(), 7), 0u);
  EXPECT_EQ(Wide(s), u"keep");
  double d = 1;
  EXPECT_EQ(tm2basic_value<double>::ReadBinary(nullptr, 8, d), 0u);
  EXPECT_EQ(d, 1);
}

TEST(tmvalue, String8Bytes) {
  struct row {
    std::u16string text;
    std::vector<uint8_t> bytes;
  };
  // The layout is an 8-byte little-endian unit count, then one byte per unit, padded with zeros to
  // a multiple of 8. Units up to 255 keep their low byte (0xE9, 0xFF) and higher units become '?'
  // (0x3F). Nine units therefore take 8 + 16 = 24 bytes, and an inner 0 unit is written as a 0
  // byte.
  const row rows[] = {
      {u"a\u00e9\u20ac", {3, 0, 0, 0, 0, 0, 0, 0, 0x61, 0xE9, 0x3F, 0, 0, 0, 0, 0}},
      {u"", {0, 0, 0, 0, 0, 0, 0, 0}},
      {u"abcdefgh", {8, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {u"abcdefghi",
       {9, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0, 0, 0, 0, 0, 0, 0}},
      {std::u16string(u"\0ab", 3), {3, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0}},
      {u"\u00ff\u0100", {2, 0, 0, 0, 0, 0, 0, 0, 0xFF, '?', 0, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    tmstring text;
    for (char16_t unit : r.text) text.AppendWideChar(unit);
    tmslist<uint8_t> out;
    out.PushBack(0x55);  // appends after what is there
    out.AppendBinaryString8(text);
    std::vector<uint8_t> expected = {0x55};
    expected.insert(expected.end(), r.bytes.begin(), r.bytes.end());
    EXPECT_EQ(Bytes(out), expected) << Narrow(text);
  }
}

TEST(tmvalue, String8ReadBack) {
  struct row {
    std::vector<uint8_t> bytes;
    std::u16string text;
    uint64_t consumed;
  };
  // The bytes used are 8 plus the count rounded up to 8, but never more than the bytes available.
  // The text stops at the first 0 byte. Each row starts from "previous", so an empty result shows
  // that the old text is replaced.
  const row rows[] = {
      {{3, 0, 0, 0, 0, 0, 0, 0, 0x61, 0xE9, 0x3F, 0, 0, 0, 0, 0, 0x77}, u"a\u00e9?", 16},
      {{3, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0}, u"", 16},  // first unit 0
      {{0, 0, 0, 0, 0, 0, 0, 0}, u"", 8},
      {{8, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, u"abcdefgh", 16},
      // Only the low 32 bits of the count are used.
      {{2, 0, 0, 0, 1, 0, 0, 0, 'x', 'y', 'z', 0, 0, 0, 0, 0}, u"xy", 16},
      // A damaged count reads only the bytes that are there.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'a', 'b', 'c', 'd'}, u"abcd", 12},
      {{20, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'}, u"ab", 10},
  };
  for (const row& r : rows) {
    tmstring text = U(u"previous");
    EXPECT_EQ(text.ReadBinaryString8(r.bytes.data(), r.bytes.size()), r.consumed);
    EXPECT_EQ(Wide(text), r.text);
  }
}

TEST(tmvalue, String8RoundTripThroughTraits) {
  const tmstring text = U(u"name with blanks");
  const std::vector<uint8_t> bytes = BinaryOf(text);
  // "name with blanks" is 16 units, already a multiple of 8, so 8 + 16 = 24 with no padding.
  EXPECT_EQ(bytes.size(), 24u);
  tmstring back;
  EXPECT_EQ(tm2basic_value<tmstring>::ReadBinary(bytes.data(), bytes.size(), back), 24u);
  EXPECT_EQ(Wide(back), u"name with blanks");
}

}  // namespace
