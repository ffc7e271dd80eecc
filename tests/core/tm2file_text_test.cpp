// Text property files: the writer's exact bytes, reading them back, and the
// parser's tolerance of hand-edited and damaged files.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tm2typeinfo.h"
#include "core/tmlog.h"
#include "core/tmstring.h"
#include "tests/core/tm2file_text_types.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using orvex_test::HistoryUtf8;
using orvex_test::Utf8;

// Decodes a NUL-terminated UTF-8 literal through DecodeText, so each clean-up case starts from the
// same units a file of those bytes would give. Because std::strlen stops at the first zero byte, a
// literal here cannot carry one.
tmstring Text(const char* utf8) {
  return tm2file::DecodeText(reinterpret_cast<const uint8_t*>(utf8), std::strlen(utf8));
}

// Serializes with WriteText into a byte list and copies it out for exact string comparison. A
// failed write is recorded as a non-fatal failure, and whatever bytes were produced are still
// returned.
std::string Written(tm2typeinfobase& type, void* object) {
  tmslist<uint8_t> bytes;
  EXPECT_TRUE(tm2file::WriteText(bytes, type, object));
  return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
}

// The root's type info comes from the static type T, so that registration drives the parse. Every
// caller in this file expects LoadText to report success, even for empty, rootless or damaged
// text.
template <class T>
void Load(const std::string& file, T& object) {
  // Each load gets a fresh link context. Its failure flag is not looked at here; the polymorphic
  // tests check it themselves.
  tm2link_context links;
  EXPECT_TRUE(tm2file::LoadText(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                tm2typed_pointer{&tm2typeinfo<T>::Instance(), &object}, links));
}

// One value per member kind, chosen for awkward formatting: a negative int, a uint32 above 2^31,
// the largest uint64, and 0.1, which a float cannot hold exactly and so is written as
// 0.100000001490116. The pointer member 'missing' is left null, so it writes no line.
void FillSample(text_sample& s) {
  s.flag = true;
  s.count = -42;
  s.mask = 4000000000u;
  s.big = 18446744073709551615ull;
  s.ratio = 0.1f;
  s.scale = 0.1;
  s.uv.x = 0.5;
  s.uv.y = -1;
  s.position.x = 1;
  s.position.y = 2.25;
  s.position.z = -3;
  // Only the translation entries are set; the written file shows every other entry at its default
  // of an identity matrix.
  s.matrix.m[3] = 10;
  s.matrix.m[7] = 20;
  s.matrix.m[11] = -30;
  s.rotation.w = 0.5;
  s.rotation.x = 0.5;
  s.rotation.y = -0.5;
  s.rotation.z = 0.5;
  // The doubled slash shows that "//" inside a bracketed field is not taken as a comment. The
  // e-acute must come out as the two bytes C3 A9.
  s.name = tmstring(u"C:/data//caf\u00e9");
  s.bytes.PushBack(0);
  s.bytes.PushBack(255);
  s.ids.PushBack(7);
  s.ids.PushBack(4294967295u);
  s.weights.PushBack(0.5f);
  s.weights.PushBack(0.1f);
  s.values.PushBack(1e15);
  s.values.PushBack(-0.125);
  // Starts zeroed, so setting z gives (0 0 1). Reusing it for the second normal gives (1 0.5 0).
  tmvector3t<float> normal{};
  normal.z = 1;
  s.normals.PushBack(normal);
  normal.x = 1;
  normal.y = 0.5f;
  normal.z = 0;
  s.normals.PushBack(normal);
  s.tags.PushBack(tmstring("a"));
  s.tags.PushBack(tmstring("b"));
  const int32_t slots[8] = {1, -2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) s.slots[i] = slots[i];
  // Opacity goes through a setter and is written as "[float32][opacity][0.75]", after the array,
  // in registration order.
  s.SetOpacity(0.75f);
  s.child.label = tmstring("inner");
  s.child.value = 1;
  text_child* c = s.children.PushBackDefault();
  c->label = tmstring("first");
  c->value = 2;
  c = s.children.PushBackDefault();
  c->label = tmstring("second");
  c->value = 3;
  // This heap object becomes element 0 of the pointer list and is written with the index field 0.
  text_child* heap = new text_child;
  heap->label = tmstring("heap");
  heap->value = 4;
  s.owned.PushBack(heap);
  // Only value is set, so the written label is the empty field "<[string8][label][]>".
  s.extra.Reset(new text_child);
  s.extra->value = -5;
}

// Worked out line by line from the format: every member kind, in registration
// order; the null pointer "missing" gives no line at all.
const std::string kSampleFile = std::string(
    "<[file][][]\n"
    "    <[text_sample][][]\n"
    "        <[bool][flag][true]>\n"
    "        <[int32][count][-42]>\n"
    "        <[uint32][mask][4000000000]>\n"
    "        <[uint64][big][18446744073709551615]>\n"
    "        <[float32][ratio][0.100000001490116]>\n"
    "        <[float64][scale][0.1]>\n"
    "        <[vector2_float64][uv][0.5 -1]>\n"
    "        <[vector3_float64][position][1 2.25 -3]>\n"
    "        <[matrix4_float64][matrix][1 0 0 10 0 1 0 20 0 0 1 -30 0 0 0 1]>\n"
    "        <[quaternion_float64][rotation][0.5 0.5 -0.5 0.5]>\n"
    "        <[string8][name][C:/data//caf\xC3\xA9]>\n"
    "        <[list_uint8][bytes][0 255 ]>\n"
    "        <[list_uint32][ids][7 4294967295 ]>\n"
    "        <[list_float32][weights][0.5 0.100000001490116 ]>\n"
    "        <[list_float64][values][1e+15 -0.125 ]>\n"
    "        <[list_vector3_float32][normals][(0 0 1) (1 0.5 0) ]>\n"
    "        <[list_string8][tags][a b ]>\n"
    "        <[array_int32][slots][1 -2 3 4 5 6 7 8 ]>\n"
    "        <[float32][opacity][0.75]>\n"
    "        <[text_child][child][]\n"
    "            <[string8][label][inner]>\n"
    "            <[int32][value][1]>\n"
    "        >\n"
    "        <[list_text_child][children][]\n"
    "            <[text_child][element][0]\n"
    "                <[string8][label][first]>\n"
    "                <[int32][value][2]>\n"
    "            >\n"
    "            <[text_child][element][1]\n"
    "                <[string8][label][second]>\n"
    "                <[int32][value][3]>\n"
    "            >\n"
    "        >\n"
    "        <[list_text_child][empty_children][]\n"
    "        >\n"
    "        <[pointer_list_text_child][owned][]\n"
    "            <[text_child][element][0]\n"
    "                <[string8][label][heap]>\n"
    "                <[int32][value][4]>\n"
    "            >\n"
    "        >\n"
    "        <[pointer_text_child][extra][]\n"
    "            <[string8][label][]>\n"
    "            <[int32][value][-5]>\n"
    "        >\n"
    "    >\n"
    ">\n");

// Checks a chosen subset of members after reading kSampleFile. Floats are compared exactly because
// the written digits round back to the same value.
void ExpectSample(const text_sample& s) {
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.count, -42);
  EXPECT_EQ(s.mask, 4000000000u);
  EXPECT_EQ(s.big, 18446744073709551615ull);
  // Parsing 0.100000001490116 as a float rounds to the nearest float, which is 0.1f itself.
  EXPECT_EQ(s.ratio, 0.1f);
  EXPECT_EQ(s.scale, 0.1);
  EXPECT_EQ(s.uv.x, 0.5);
  EXPECT_EQ(s.uv.y, -1);
  EXPECT_EQ(s.position.y, 2.25);
  EXPECT_EQ(s.position.z, -3);
  const double matrix[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, -30, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.matrix.m[i], matrix[i]) << i;
  EXPECT_EQ(s.rotation.w, 0.5);
  EXPECT_EQ(s.rotation.x, 0.5);
  EXPECT_EQ(s.rotation.y, -0.5);
  EXPECT_EQ(s.rotation.z, 0.5);
  // Comparing in UTF-8 requires the e-acute to have come back as one unit.
  EXPECT_EQ(Utf8(s.name), "C:/data//caf\xC3\xA9");
  ASSERT_EQ(s.bytes.Count(), 2u);
  EXPECT_EQ(s.bytes[1], 255);
  ASSERT_EQ(s.ids.Count(), 2u);
  EXPECT_EQ(s.ids[1], 4294967295u);
  ASSERT_EQ(s.weights.Count(), 2u);
  EXPECT_EQ(s.weights[1], 0.1f);
  ASSERT_EQ(s.values.Count(), 2u);
  EXPECT_EQ(s.values[0], 1e15);
  EXPECT_EQ(s.values[1], -0.125);
  ASSERT_EQ(s.normals.Count(), 2u);
  EXPECT_EQ(s.normals[0].z, 1.0f);
  EXPECT_EQ(s.normals[1].y, 0.5f);
  ASSERT_EQ(s.tags.Count(), 2u);
  EXPECT_EQ(Utf8(s.tags[1]), "b");
  EXPECT_EQ(s.slots[1], -2);
  EXPECT_EQ(s.slots[7], 8);
  EXPECT_EQ(s.GetOpacity(), 0.75f);
  EXPECT_EQ(Utf8(s.child.label), "inner");
  EXPECT_EQ(s.child.value, 1);
  ASSERT_EQ(s.children.Count(), 2u);
  EXPECT_EQ(Utf8(s.children[0].label), "first");
  EXPECT_EQ(s.children[1].value, 3);
  EXPECT_EQ(s.empty_children.Count(), 0u);
  ASSERT_EQ(s.owned.Count(), 1u);
  EXPECT_EQ(Utf8(s.owned[0]->label), "heap");
  EXPECT_EQ(s.owned[0]->value, 4);
  ASSERT_TRUE(s.extra);
  EXPECT_EQ(s.extra->value, -5);
  // The file gives extra an empty label field, so the label must be empty.
  EXPECT_TRUE(s.extra->label.IsEmpty());
  // No record names 'missing', so it must still be null after the load.
  EXPECT_FALSE(s.missing);
}

// --- writer ------------------------------------------------------------------

TEST(TextWriter, EveryMemberKindByteExact) {
  text_sample s;
  FillSample(s);
  // Compares the whole output: four blanks of indentation per nesting level, a trailing blank
  // after each list token, and the records in registration order.
  EXPECT_EQ(Written(tm2typeinfo<text_sample>::Instance(), &s), kSampleFile);
}

TEST(TextWriter, FileReadsBackIntoAnEqualObject) {
  text_sample s;
  // Reads into a default object, so every checked value must come from the file.
  Load(kSampleFile, s);
  ExpectSample(s);
  // And writes the same bytes again.
  EXPECT_EQ(Written(tm2typeinfo<text_sample>::Instance(), &s), kSampleFile);
}

// Has no RegisterMembers, so the type has no properties at all.
struct text_empty {
  static constexpr tmliteral kTypeName{"text_empty"};
};

TEST(TextWriter, TypeWithoutPropertiesGivesFourLines) {
  text_empty e;
  // The four lines are the file head, the object head and their two closing lines.
  EXPECT_EQ(Written(tm2typeinfo<text_empty>::Instance(), &e),
            "<[file][][]\n    <[text_empty][][]\n    >\n>\n");
}

// The container record of compressed files, as a type of the same shape.
struct text_container {
  // Carries the compressed-container type name and member names, so the text form of that record
  // can be checked exactly.
  static constexpr tmliteral kTypeName{"tmfile_compressed"};
  // Each field gets a distinct non-zero default, so a swapped or dropped field would show in the
  // bytes.
  uint64_t size_uncompressed = 5;
  uint64_t size_compressed = 3;
  uint32_t checksum_uncompressed = 7;
  uint32_t checksum_compressed = 9;
  tmslist<uint8_t> compressed;

  static void RegisterMembers(tm2typeinfo<text_container>& type) {
    type.AddMember("SizeUncompressed"_tml, &text_container::size_uncompressed);
    type.AddMember("SizeCompressed"_tml, &text_container::size_compressed);
    type.AddMember("ChecksumUncompressed"_tml, &text_container::checksum_uncompressed);
    type.AddMember("ChecksumCompressed"_tml, &text_container::checksum_compressed);
    type.AddListMember("Compressed"_tml, &text_container::compressed);
  }
};

TEST(TextWriter, ContainerRecordIs256Bytes) {
  text_container c;
  for (uint8_t b : {1, 2, 3}) c.compressed.PushBack(b);
  const std::string file = Written(tm2typeinfo<text_container>::Instance(), &c);
  // The expected lines add up to 12 + 29 + 40 + 38 + 44 + 42 + 43 + 6 + 2 = 256 bytes.
  EXPECT_EQ(file.size(), 256u);
  EXPECT_EQ(file,
            "<[file][][]\n"
            "    <[tmfile_compressed][][]\n"
            "        <[uint64][SizeUncompressed][5]>\n"
            "        <[uint64][SizeCompressed][3]>\n"
            "        <[uint32][ChecksumUncompressed][7]>\n"
            "        <[uint32][ChecksumCompressed][9]>\n"
            "        <[list_uint8][Compressed][1 2 3 ]>\n"
            "    >\n"
            ">\n");
}

TEST(TextWriter, NullPointerListElementKeepsItsIndexAndIsLogged) {
  text_sample s;
  // A null at index 0, followed by a real object at index 1.
  s.owned.PushBack(nullptr);
  text_child* second = new text_child;
  second->value = 8;
  s.owned.PushBack(second);
  const std::string file = Written(tm2typeinfo<text_sample>::Instance(), &s);
  // The null element still gets a head with index 0 and an empty body, so the second element keeps
  // index 1.
  EXPECT_NE(file.find("        <[pointer_list_text_child][owned][]\n"
                      "            <[text_child][element][0]\n"
                      "            >\n"
                      "            <[text_child][element][1]\n"
                      "                <[string8][label][]>\n"
                      "                <[int32][value][8]>\n"
                      "            >\n"
                      "        >\n"),
            std::string::npos)
      << file;
  // The writer also logs the null element as an error, while still producing the file.
  EXPECT_NE(
      HistoryUtf8().find("-tmfile_properties: ERROR:  element 0 of list 'owned' is null: written with an "
                         "empty body\n"),
      std::string::npos)
      << HistoryUtf8();
}

TEST(TextWriter, LoneSurrogateDoesNotSpoilTheRestOfTheFile) {
  // An encoded surrogate is not UTF-8: the reader would then take every byte of
  // the file as one unit, and the e-acute would come back as two units.
  text_child c;
  // A high surrogate with no low surrogate after it, so the units do not form a code point.
  const char16_t label[] = {0xD800, u'-', 0xE9};
  c.label = tmstring(label, 3);
  const std::string file = Written(tm2typeinfo<text_child>::Instance(), &c);
  // The surrogate is written as EF BF BD (U+FFFD), which keeps the rest of the file valid UTF-8.
  EXPECT_NE(file.find("<[string8][label][\xEF\xBF\xBD-\xC3\xA9]>"), std::string::npos) << file;
  text_child back;
  Load(file, back);
  // Reading back gives three units: U+FFFD, '-' and U+00E9.
  EXPECT_EQ(std::u16string(back.label.Data(), back.label.Length()), u"\ufffd-\u00e9");
}

class TextFiles : public orvex_test::temp_folder_test {
 protected:
  TextFiles() : temp_folder_test("tm2file_text_") {}
};

TEST_F(TextFiles, SaveTextWritesTheFileAndReportsFailure) {
  const std::string path = In("sample.txt");
  text_sample s;
  FillSample(s);
  EXPECT_TRUE(tm2file::SaveText(tmstring(path.c_str()), tm2typeinfo<text_sample>::Instance(), &s));
  EXPECT_EQ(orvex_test::ReadText(path), kSampleFile);
  const std::string missing = In("no/such/folder/sample.txt");
  // No folders are created along the path, so saving under folders that do not exist returns
  // false.
  EXPECT_FALSE(tm2file::SaveText(tmstring(missing.c_str()), tm2typeinfo<text_sample>::Instance(), &s));
}

// --- decoding and clean-up -----------------------------------------------------

TEST(TextDecoding, Utf8Sequences) {
  // The result codes, as the cases show: 0 is success, 1 is a sequence cut off at the end of the
  // input, and 3 is an invalid byte, an overlong form, a surrogate, or a value above U+10FFFF.
  struct decode_case {
    const char* bytes;
    size_t size;
    int result;
    // Compared only when the result is 0; on failure, out is not inspected.
    std::u16string units;  // on success
  };
  // The "a\0b" case passes its size explicitly, so the zero byte is inside the range and must
  // decode to a unit.
  const decode_case cases[] = {
      {"", 0, 0, u""},
      {"a", 1, 0, u"a"},
      {"\xC3\xA9", 2, 0, u"\u00e9"},
      {"\xE2\x82\xAC", 3, 0, u"\u20ac"},
      {"\xF0\x9F\x98\x80", 4, 0, u"\U0001F600"},
      {"\xEF\xBB\xBF"
       "A",
       4, 0, u"A"},  // byte order mark skipped
      {"a\0b", 3, 0, std::u16string(u"a\0b", 3)},
      {"\xC3", 1, 1, u""},
      {"\xE2\x82", 2, 1, u""},
      {"\xEF\xBB", 2, 1, u""},  // too short to be a byte order mark
      {"\xF0\x9F\x98", 3, 1, u""},
      {"\xC3\x28", 2, 3, u""},
      {"\xC0\x80", 2, 3, u""},  // overlong
      {"\xC1\xBF", 2, 3, u""},
      {"\xE0\x9F\x80", 3, 3, u""},  // overlong
      {"\xED\xA0\x80", 3, 3, u""},  // surrogate
      {"\xF0\x8F\x80\x80", 4, 3, u""},
      {"\xF4\x90\x80\x80", 4, 3, u""},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 4, 3, u""},
      {"\x80", 1, 3, u""},
      {"\xFF", 1, 3, u""},
      {"\xE2\x28\xAC", 3, 3, u""},
      {"\xE2\x82\x28", 3, 3, u""},
  };
  for (const decode_case& c : cases) {
    tmstring out;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(c.bytes);
    // The input is the half-open range [first, first + size). The failure message shows the bytes
    // only up to any zero byte.
    EXPECT_EQ(tm2file::DecodeUtf8(first, first + c.size, out), c.result) << c.bytes;
    if (c.result == 0) {
      EXPECT_EQ(std::u16string(out.Data(), out.Length()), c.units) << c.bytes;
    }
  }
}

TEST(TextDecoding, MalformedTextFallsBackToOneUnitPerByte) {
  // The byte order mark is kept and the copy stops at the zero byte.
  const uint8_t image[] = {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0xC3, 0x28, 'b', 0, 'c'};
  // One invalid pair, C3 28, switches the whole image to one unit per byte. So the valid C3 A9
  // also becomes two units, the byte order mark becomes three units, and the zero byte ends the
  // text, dropping 'c'.
  const tmstring text = tm2file::DecodeText(image, sizeof image);
  EXPECT_EQ(std::u16string(text.Data(), text.Length()), u"\u00ef\u00bb\u00bfa\u00c3\u00a9\u00c3(b");
}

TEST(TextDecoding, CleanUpOfCommentsLineEndsAndTabs) {
  struct clean_case {
    const char* in;
    const char* out;
  };
  // Each input character maps to exactly one output character, so lengths and columns stay the
  // same. "//b" becomes three blanks, CR becomes a line end and a tab becomes a blank. In "[a]//]"
  // the comment starts after the closed field and swallows the stray ']'.
  const clean_case cases[] = {
      {"a//b\nc", "a   \nc"},
      {"a\r\n\tb", "a\n\n b"},
      {"//x\r\ny", "   \n\ny"},
      {"a//", "a  "},
      {"/ /", "/ /"},
      // Inside a bracketed field "//" is part of the value.
      {"<[string8][name][C:/data//x]> // note", "<[string8][name][C:/data//x]>        "},
      {"[a]//]\n[b//c]", "[a]   \n[b//c]"},
      // A bracket inside a comment opens nothing.
      {"// [\n[x//y]", "    \n[x//y]"},
      // A field left open runs to the end of the text.
      {"[a//b\nc//d", "[a//b\nc//d"},
  };
  for (const clean_case& c : cases) {
    tmstring text = Text(c.in);
    // Cleans the text in place.
    tm2file::CleanText(text);
    EXPECT_EQ(Utf8(text), c.out) << c.in;
  }
}

// --- parser ------------------------------------------------------------------

TEST(TextParser, ToleratesHandEditedFiles) {
  // Byte order mark, CR LF line ends, tab indentation, comments, an unknown
  // member, a wrong type field, bare pairs and an empty value.
  const std::string file =
      "\xEF\xBB\xBF<[file][][] // settings\r\n"
      "\t<[text_sample][][]\r\n"
      "\t\t<[int32][count][100]> // percent\r\n"
      "\t\t<[float64][no_such_member][1]>\r\n"
      "\t\t<[string8][mask][7]>\r\n"
      "\t\t[scale][2.5]\r\n"
      "\t\t[nothing][x]\r\n"
      "\t\t<[string8][name][]>\r\n"
      "\t\t<[text_child][child][]\r\n"
      "\t\t\t<[string8][label][in child]>   // a comment [with a bracket\r\n"
      "\t\t>\r\n"
      "\t\t// <[bool][flag][false]>\r\n"
      "\t\t<[bool][flag][TRUE]>\r\n"
      "\t>\r\n"
      ">\r\n";
  text_sample s;
  // These two values were set before the load: the file's empty name field must clear name, while
  // big, which the file never names, must survive.
  s.name = tmstring("old");
  s.big = 5;
  Load(file, s);
  EXPECT_EQ(s.count, 100);
  // The record claims string8, but the member name decides how it is read, so mask takes the value
  // 7.
  EXPECT_EQ(s.mask, 7u);
  // A bare pair without angle brackets still sets the member.
  EXPECT_EQ(s.scale, 2.5);
  EXPECT_TRUE(s.name.IsEmpty());
  EXPECT_EQ(Utf8(s.child.label), "in child");
  // "TRUE" in capitals reads as true, and the commented-out false line has no effect.
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.big, 5u);  // not in the file: unchanged
  const std::string log = HistoryUtf8();
  // The warning for a full record carries a hash; the warning for a bare pair below has none.
  EXPECT_NE(log.find("-tmfile_properties: WARNING:  property 'no_such_member' is not a member of type "
                     "'text_sample'  hash=2361627368591513945.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find("-tmfile_properties: WARNING:  property 'nothing' is not a member of type 'text_sample'.\n"),
      std::string::npos)
      << log;
}

TEST(TextParser, SameFileWithCrLfTabsAndByteOrderMarkReadsTheSame) {
  std::string edited = "\xEF\xBB\xBF";
  // Turns every LF into CR LF, after a leading byte order mark.
  for (char c : kSampleFile) {
    if (c == '\n') {
      edited += "\r\n";
    } else {
      edited += c;
    }
  }
  // Indentation by tabs instead of blanks.
  std::string tabbed;
  // Replaces each run of four blanks with one tab. Adding 3 to i, plus the loop's own step, skips
  // the rest of the run.
  for (size_t i = 0; i < edited.size(); ++i) {
    if (edited.compare(i, 4, "    ") == 0) {
      tabbed += '\t';
      i += 3;
    } else {
      tabbed += edited[i];
    }
  }
  text_sample s;
  Load(tabbed, s);
  ExpectSample(s);
}

// The markup is ASCII, so it parses normally even though the malformed pair makes the whole file
// decode one unit per byte.
TEST(TextParser, MalformedUtf8ReadsEveryByteAsOneUnit) {
  const std::string file =
      "<[file][][]\n    <[text_child][][]\n        <[string8][label][caf\xC3\xA9 \xC3\x28]>\n    >\n>\n";
  text_child c;
  Load(file, c);
  // The valid e-acute comes back as the two units U+00C3 U+00A9 because of the fallback.
  EXPECT_EQ(std::u16string(c.label.Data(), c.label.Length()), u"caf\u00c3\u00a9 \u00c3(");
}

TEST(TextParser, ObjectListIsReplacedAndIndexFieldsAreIgnored) {
  text_sample s;
  // Five elements from before the load; the list record must replace them rather than add to them.
  for (int i = 0; i < 5; ++i) s.children.PushBackDefault()->value = 99;
  Load(
      "<[file][][]\n    <[text_sample][][]\n"
      "        <[list_text_child][children][]\n"
      "            <[text_child][element][7]\n                <[int32][value][1]>\n            >\n"
      "            <[whatever][element][x]\n                <[int32][value][2]>\n            >\n"
      "        >\n    >\n>\n",
      s);
  // The index fields 7 and x, and the element type field "whatever", are ignored: elements are
  // added in file order.
  ASSERT_EQ(s.children.Count(), 2u);
  EXPECT_EQ(s.children[0].value, 1);
  EXPECT_EQ(s.children[1].value, 2);
}

TEST(TextParser, RootOfAnotherTypeIsReadByName) {
  text_child c;
  // The file's root names text_sample, but the load still applies to the text_child target.
  Load(kSampleFile, c);
  // text_sample's members are unknown to text_child; its nested "value"
  // records belong to other objects and are skipped with them.
  EXPECT_EQ(c.value, 0);
  EXPECT_TRUE(c.label.IsEmpty());
  EXPECT_NE(HistoryUtf8().find("property 'flag' is not a member of type 'text_child'"), std::string::npos);
}

TEST(TextParser, FilesWithoutRootOrEmpty) {
  text_child c;
  c.value = 3;
  // None of these files completes a root object record, so value keeps 3 each time, even from a
  // bare '<' or a file cut just after its head.
  for (const char* file : {"", "<[file][][]", "<[file][][]\n", "garbage", "<", "<[file][][]\n<"}) {
    Load(file, c);
    EXPECT_EQ(c.value, 3) << file;
  }
}

TEST(TextParser, ChildOnTheSameLineAsItsHeadLosesItsOpeningBracket) {
  // The unit after a head is not examined, so the child's first two fields
  // read as a bare pair [string8][label].
  text_sample s;
  Load(
      "<[file][][]\n    <[text_sample][][]\n        <[text_child][child][]<[int32][value][4]>\n        >\n"
      "    >\n>\n",
      s);
  // The child's value stays 0. Its first bare pair takes its name from 'int32', which text_child
  // does not have, as the warning below shows.
  EXPECT_EQ(s.child.value, 0);
  EXPECT_NE(HistoryUtf8().find("property 'int32' is not a member of type 'text_child'.\n"),
            std::string::npos);
}

TEST(TextParser, ListNamedTwiceInOneFileKeepsTheElementsOfBoth) {
  // The owned objects of the first record must not be lost (the sanitizer
  // build reports them as leaked otherwise).
  text_sample s;
  s.children.PushBackDefault()->value = 99;  // from before the load: replaced
  const char* list =
      "        <[pointer_list_text_child][owned][]\n"
      "            <[text_child][element][0]\n                <[int32][value][1]>\n            >\n"
      "        >\n"
      "        <[list_text_child][children][]\n"
      "            <[text_child][element][0]\n                <[int32][value][2]>\n            >\n"
      "        >\n";
  // Both lists appear twice. In each, the second record adds to the first rather than replacing
  // it; only the contents from before the load are dropped.
  Load(std::string("<[file][][]\n    <[text_sample][][]\n") + list + list + "    >\n>\n", s);
  ASSERT_EQ(s.owned.Count(), 2u);
  // The second owned element comes from the repeated record, so it also has value 1.
  EXPECT_EQ(s.owned[1]->value, 1);
  ASSERT_EQ(s.children.Count(), 2u);
  EXPECT_EQ(s.children[0].value, 2);
  EXPECT_EQ(s.children[1].value, 2);
}

// A fixed array of two objects, followed by a member that must still be reached after surplus
// element records.
struct text_grid {
  static constexpr tmliteral kTypeName{"text_grid"};
  tmarray<text_child, 2> cells;
  int32_t after = 0;
  static void RegisterMembers(tm2typeinfo<text_grid>& type) {
    type.AddArrayMember("cells"_tml, &text_grid::cells);
    type.AddMember("after"_tml, &text_grid::after);
  }
};

TEST(TextParser, ExtraArrayElementRecordsAreSkipped) {
  text_grid g;
  Load(
      "<[file][][]\n    <[text_grid][][]\n        <[array_text_child][cells][]\n"
      "            <[text_child][element][0]\n                <[int32][value][1]>\n            >\n"
      "            <[text_child][element][1]\n                <[int32][value][2]>\n            >\n"
      "            <[text_child][element][2]\n                <[int32][value][3]>\n            >\n"
      "        >\n        <[int32][after][9]>\n    >\n>\n",
      g);
  // Element record 2 is skipped whole, including its nested value 3, so 'after' still reads 9.
  EXPECT_EQ(g.cells[0].value, 1);
  EXPECT_EQ(g.cells[1].value, 2);
  EXPECT_EQ(g.after, 9);
}

TEST(TextParser, DeepNestingOfUnknownRecordsDoesNotExhaustTheStack) {
  const int depth = 100000;
  std::string file = "<[file][][]\n    <[text_child][][]\n        <[x][unknown][]\n";
  // Each token opens one level, giving 100,000 levels on a single line. The next loop closes them
  // all, inside a record that names an unknown member.
  for (int i = 0; i < depth; ++i) file += "<[a][b][c]";
  for (int i = 0; i < depth; ++i) file += ">";
  file += "\n        >\n        <[int32][value][9]>\n    >\n>\n";
  text_child c;
  Load(file, c);
  // The value after the skipped block is read, so the skip ended at the right closing bracket.
  EXPECT_EQ(c.value, 9);
  // Bare '<' without any fields nest as well.
  file = "<[file][][]\n    <[text_child][][]\n        <[x][unknown][]\n" + std::string(10 * depth, '<') +
         std::string(10 * depth, '>') + "\n        >\n        <[int32][value][8]>\n    >\n>\n";
  Load(file, c);
  EXPECT_EQ(c.value, 8);
}

TEST(TextParser, SkippedRecordsPassBracketedFieldsWhole) {
  // '>' inside the fields of a nested record ends nothing.
  text_child c;
  // If the '>' in "a>b" closed the record, the skip would end early and leave brackets unbalanced;
  // reaching value 6 shows the field was passed whole.
  Load(
      "<[file][][]\n    <[text_child][][]\n        <[x][unknown][]\n"
      "            <[string8][name][a>b]>\n        >\n        <[int32][value][6]>\n    >\n>\n",
      c);
  EXPECT_EQ(c.value, 6);
}

TEST(TextParser, EveryPrefixOfAFileLoadsWithoutHarm) {
  // A file cut anywhere: every scan stops at the end; what was read stays read.
  for (size_t n = 0; n <= kSampleFile.size(); ++n) {
    text_sample s;
    // Every length from 0 to the full file, including the empty prefix and the complete file.
    Load(kSampleFile.substr(0, n), s);
  }
  text_sample s;
  // The count record is 21 characters long. Adding 23 keeps its line end and one blank of the next
  // line's indentation, so mask's record is cut off while flag and count are complete.
  Load(kSampleFile.substr(0, kSampleFile.find("<[int32][count]") + 23), s);
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.count, -42);
}

// --- polymorphic values and links ----------------------------------------------

struct text_shape {
  static constexpr tmliteral kTypeName{"text_shape"};
  virtual ~text_shape() = default;
  // The writer names each element by its dynamic type, so a circle held as a text_shape is written
  // as "[text_circle]".
  virtual tm2typeinfobase* GetTypeInfo() const { return &tm2typeinfo<text_shape>::Instance(); }
  tmstring GetLabel() const { return label; }
  void SetLabel(const tmstring& l) { label = l; }

  // Not registered as a member. It travels as the second field of an element head, like [c1] and
  // [s1], and is read back from there.
  tmstring label;
  int32_t sides = 0;

  static void RegisterMembers(tm2typeinfo<text_shape>& type) {
    type.AddMember("sides"_tml, &text_shape::sides);
  }
};

struct text_circle : text_shape {
  static constexpr tmliteral kTypeName{"text_circle"};
  tm2typeinfobase* GetTypeInfo() const override { return &tm2typeinfo<text_circle>::Instance(); }

  double radius = 0;

  static void RegisterMembers(tm2typeinfo<text_circle>& type) {
    // With the base registered, sides is written before radius and applies to circles too.
    type.AddBaseType<text_shape>();
    type.AddMember("radius"_tml, &text_circle::radius);
  }
};

// A drawing names its favourite shape by label; the name is resolved once the
// whole file has been read.
struct text_drawing {
  static constexpr tmliteral kTypeName{"text_drawing"};

  // The drawing owns these and deletes them in its destructor; copying is deleted so that two
  // drawings never delete the same shapes.
  tmslist<text_shape*> shapes;
  tmpointer<text_shape> main;
  text_shape* favourite = nullptr;

  text_drawing() = default;
  text_drawing(const text_drawing&) = delete;
  text_drawing& operator=(const text_drawing&) = delete;
  ~text_drawing() {
    for (text_shape* shape : shapes) delete shape;
  }

  // Gives the text written for the link, the favourite's label; a null favourite gives an empty
  // string.
  static tmstring FavouriteName(text_drawing& d) { return d.favourite ? d.favourite->label : tmstring(); }
  // Searches the shapes in order and takes the first one whose label matches. It returns false
  // when none matches, which the unresolved-link test sees as link_failed.
  static bool LinkFavourite(text_drawing& d, const tmstring& label, tm2link_context&) {
    for (text_shape* shape : d.shapes) {
      if (shape->label == label) {
        d.favourite = shape;
        return true;
      }
    }
    return false;
  }

  static void RegisterMembers(tm2typeinfo<text_drawing>& type) {
    // With kPolymorphic, each element head carries its own type name, and reading creates that
    // type.
    type.AddPointerListMember("shapes"_tml, &text_drawing::shapes, tm2propertyinfo::kPolymorphic);
    type.AddPointerMember("main"_tml, &text_drawing::main, tm2propertyinfo::kPolymorphic);
    type.AddLinkMember("favourite"_tml, &text_drawing::FavouriteName, &text_drawing::LinkFavourite);
  }
};

// The main pointer has no label, so its head's second field holds the member name [main]. List
// element heads carry a type, a label and an index.
const std::string kDrawingFile =
    "<[file][][]\n"
    "    <[text_drawing][][]\n"
    "        <[pointer_list_text_shape][shapes][]\n"
    "            <[text_circle][c1][0]\n"
    "                <[int32][sides][0]>\n"
    "                <[float64][radius][2]>\n"
    "            >\n"
    "            <[text_shape][s1][1]\n"
    "                <[int32][sides][4]>\n"
    "            >\n"
    "        >\n"
    "        <[text_circle][main][]\n"
    "            <[int32][sides][1]>\n"
    "            <[float64][radius][0.5]>\n"
    "        >\n"
    "        <[string8][favourite][s1]>\n"
    "    >\n"
    ">\n";

TEST(TextPolymorphic, WritesDynamicTypesAndLabels) {
  text_drawing d;
  text_circle* circle = new text_circle;
  circle->label = tmstring("c1");
  circle->radius = 2;
  d.shapes.PushBack(circle);
  text_shape* square = new text_shape;
  square->label = tmstring("s1");
  square->sides = 4;
  d.shapes.PushBack(square);
  text_circle* main = new text_circle;
  main->sides = 1;
  main->radius = 0.5;
  d.main.Reset(main);
  // Points at the second shape, so the link is written as its label, s1.
  d.favourite = square;
  EXPECT_EQ(Written(tm2typeinfo<text_drawing>::Instance(), &d), kDrawingFile);
}

TEST(TextPolymorphic, ReadsDynamicTypesAndResolvesLinksAfterwards) {
  tm2typeinfo<text_circle>::Instance();  // registers text_circle as derived from text_shape
  text_drawing d;
  int callbacks = 0;
  tm2link_context links;
  // The callback runs once per load, as the count of 1 below checks.
  links.callback = [&] { ++callbacks; };
  EXPECT_TRUE(tm2file::LoadText(reinterpret_cast<const uint8_t*>(kDrawingFile.data()), kDrawingFile.size(),
                                tm2typed_pointer{&tm2typeinfo<text_drawing>::Instance(), &d}, links));
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(links.link_failed);
  ASSERT_EQ(d.shapes.Count(), 2u);
  const text_circle* circle = dynamic_cast<const text_circle*>(d.shapes[0]);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(Utf8(circle->label), "c1");
  EXPECT_EQ(circle->radius, 2);
  // The second element was read as a plain text_shape, not a circle.
  EXPECT_EQ(dynamic_cast<const text_circle*>(d.shapes[1]), nullptr);
  EXPECT_EQ(d.shapes[1]->sides, 4);
  const text_circle* main = dynamic_cast<const text_circle*>(d.main.Get());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->radius, 0.5);
  // The link resolves to the very object in the list, not to a copy.
  EXPECT_EQ(d.favourite, d.shapes[1]);
}

TEST(TextPolymorphic, UnknownTypesAndUnresolvedLinksAreReported) {
  tm2typeinfo<text_circle>::Instance();
  const std::string file =
      "<[file][][]\n    <[text_drawing][][]\n"
      "        <[pointer_list_text_shape][shapes][]\n"
      "            <[text_hexagon][h1][0]\n                <[int32][sides][6]>\n            >\n"
      "            <[text_shape][s1][1]\n                <[int32][sides][4]>\n            >\n"
      "        >\n"
      "        <[int32][stray][1]>\n"
      "        <[string8][favourite][nobody]>\n    >\n>\n";
  text_drawing d;
  tm2link_context links;
  // The return value is not checked here: the unknown element type, the stray member and the
  // unresolved link are judged by their effects and by the log.
  tm2file::LoadText(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                    tm2typed_pointer{&tm2typeinfo<text_drawing>::Instance(), &d}, links);
  // The text_hexagon element is dropped with its body, leaving only the square.
  ASSERT_EQ(d.shapes.Count(), 1u);
  EXPECT_EQ(d.shapes[0]->sides, 4);
  EXPECT_EQ(d.favourite, nullptr);
  EXPECT_TRUE(links.link_failed);
  const std::string log = HistoryUtf8();
  EXPECT_NE(log.find("property |stray| not found in this context |text_drawing|\n"), std::string::npos)
      << log;
  // The unresolved label is logged as an error and leaves favourite null.
  EXPECT_NE(log.find("-tmfile_properties: ERROR:  cannot link 'nobody'\n"), std::string::npos) << log;
}

}  // namespace
