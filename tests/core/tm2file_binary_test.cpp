/*
 * Tests the binary form of the property files: small registered types are written with
 * tm2file::WriteBinary and compared byte for byte with images assembled by record_builder, the
 * streamed object record is compared with the written one, and images are loaded back into the
 * same type, a different type, polymorphic holders and lists named twice. Loads of damaged images
 * must fail with one error line and leave the target unchanged. FormOf and the loaders choose
 * text, binary or compressed from the first bytes, and the fixture tests go through real files.
 * Log output is checked through HistoryNarrow.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmlog.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/record_builder.h"

namespace {

using orvex_test::HistoryNarrow;
using orvex_test::ReadBytes;
using orvex_test::VectorOf;

// The smallest leaf: a bool is one payload byte, padded to 8 in the image.
struct bin_flag {
  static constexpr tmliteral kTypeName{"bin_flag"};
  bool flag = false;
  static void RegisterMembers(tm2typeinfo<bin_flag>& type) { type.AddMember("flag", &bin_flag::flag); }
};

// Registers no members, so its object record is a bare 32-byte head.
struct bin_empty {
  static constexpr tmliteral kTypeName{"bin_empty"};
};

// Used as an embedded member, an owned pointer target and a list element.
struct bin_inner {
  static constexpr tmliteral kTypeName{"bin_inner"};
  uint32_t value = 0;
  static void RegisterMembers(tm2typeinfo<bin_inner>& type) { type.AddMember("value", &bin_inner::value); }
};

// One member for each kind of record: a scalar, a string, an embedded object, an owned pointer, a
// list of objects, a fixed array and a list of bytes.
struct bin_outer {
  static constexpr tmliteral kTypeName{"bin_outer"};
  uint32_t count = 0;
  tmstring name;
  bin_inner inner;
  // While null it writes no record at all.
  tmpointer<bin_inner> maybe;
  // Written as one record holding an element record per item, each element tagged with the list's
  // name.
  tmslist<bin_inner> items;
  // Written as one leaf with the eight int32 values packed at 4 bytes each.
  tmarray<int32_t, 8> slots;
  // A byte list is written as one uint8 leaf, not as element records; empty, it is a bare head.
  tmslist<uint8_t> bytes;
  static void RegisterMembers(tm2typeinfo<bin_outer>& type) {
    type.AddMember("count", &bin_outer::count);
    type.AddMember("name", &bin_outer::name);
    type.AddMember("inner", &bin_outer::inner);
    type.AddPointerMember("maybe", &bin_outer::maybe);
    type.AddListMember("items", &bin_outer::items);
    type.AddArrayMember("slots", &bin_outer::slots);
    type.AddListMember("bytes", &bin_outer::bytes);
  }
};

// Shares "count" and "name" with bin_outer and has a member of its own.
struct bin_other {
  // Loading the bin_outer sample into it fills count, leaves extra alone and reports each other
  // record.
  static constexpr tmliteral kTypeName{"bin_other"};
  uint32_t count = 0;
  double extra = 0;
  static void RegisterMembers(tm2typeinfo<bin_other>& type) {
    type.AddMember("count", &bin_other::count);
    type.AddMember("extra", &bin_other::extra);
  }
};

// Each string becomes its own string8 element record.
struct bin_names {
  static constexpr tmliteral kTypeName{"bin_names"};
  tmslist<tmstring> list;
  static void RegisterMembers(tm2typeinfo<bin_names>& type) { type.AddListMember("list", &bin_names::list); }
};

// A base type and a derived one, held polymorphically by a drawing.
struct bin_shape {
  static constexpr tmliteral kTypeName{"bin_shape"};
  virtual ~bin_shape() = default;
  // Each class returns its own type info, so a held shape reports its dynamic type; the
  // polymorphic image below carries id_bin_circle for circles.
  virtual tm2typeinfobase* GetTypeInfo() const { return &tm2typeinfo<bin_shape>::Instance(); }
  int32_t sides = 0;
  static void RegisterMembers(tm2typeinfo<bin_shape>& type) { type.AddMember("sides", &bin_shape::sides); }
};

struct bin_circle : bin_shape {
  static constexpr tmliteral kTypeName{"bin_circle"};
  tm2typeinfobase* GetTypeInfo() const override { return &tm2typeinfo<bin_circle>::Instance(); }
  double radius = 0;
  static void RegisterMembers(tm2typeinfo<bin_circle>& type) {
    // Base members are written before the derived ones: a circle record holds sides, then radius.
    type.AddBaseType<bin_shape>();
    type.AddMember("radius", &bin_circle::radius);
  }
};

// Owns the raw pointers in shapes and deletes them; copying is deleted so no pointer is freed
// twice.
struct bin_drawing {
  static constexpr tmliteral kTypeName{"bin_drawing"};
  tmslist<bin_shape*> shapes;
  tmpointer<bin_shape> main;
  bin_drawing() = default;
  bin_drawing(const bin_drawing&) = delete;
  bin_drawing& operator=(const bin_drawing&) = delete;
  ~bin_drawing() {
    for (bin_shape* shape : shapes) delete shape;
  }
  static void RegisterMembers(tm2typeinfo<bin_drawing>& type) {
    // kPolymorphic makes each value record carry its dynamic type id instead of the declared one.
    type.AddPointerListMember("shapes", &bin_drawing::shapes, tm2propertyinfo::kPolymorphic);
    type.AddPointerMember("main", &bin_drawing::main, tm2propertyinfo::kPolymorphic);
  }
};

template <class T>
tm2typed_pointer Typed(T& object) {
  // Pairs the static type info of T with the object, the form Load takes its target in.
  return {&tm2typeinfo<T>::Instance(), &object};
}

template <class T>
std::vector<uint8_t> Written(T& object) {
  tmslist<uint8_t> out;
  // WriteBinary returns the number of bytes it wrote, which must equal what reached the list.
  const uint64_t n = tm2file::WriteBinary(out, tm2typeinfo<T>::Instance(), &object);
  EXPECT_EQ(n, out.Count());
  return VectorOf(out);
}

// Expected images are spelled as 64-bit words (record heads, 8-byte values) and raw bytes.
using image_builder = orvex_test::record_builder;

// Ids and name hashes, worked out with FNV-1a 64 over the name and its NUL.
constexpr uint64_t file_tag = 0xec5f6d20cb86e3c3ull;
// Every image is a file record tagged file_tag around one object record tagged object_tag, both
// typed as the root type.
constexpr uint64_t object_tag = 0x26d45b846b0825ceull;
constexpr uint64_t id_bool = 0xc101010101010101ull;
constexpr uint64_t id_int32 = 0xc34634723ed123a2ull;
constexpr uint64_t id_uint8 = 0x020202020256769eull;
constexpr uint64_t id_uint32 = 0xc23e709884af8c9eull;
constexpr uint64_t id_string8 = 0xa428768cbd736e62ull;
constexpr uint64_t id_bin_flag = 0xb4cbf7496cad2dc7ull;
constexpr uint64_t id_bin_empty = 0xdf95f1476103b4e0ull;
constexpr uint64_t id_bin_outer = 0x9da7a3c399ce6082ull;
constexpr uint64_t id_bin_inner = 0x68c8f1ea59a1a5c7ull;
constexpr uint64_t tag_flag = 0x17a354a985f6d815ull;
constexpr uint64_t tag_count = 0xc3426bbe5aaf0b1cull;
constexpr uint64_t tag_name = 0xafb6b9fff267c4b2ull;
constexpr uint64_t tag_inner = 0x80c1ac9f5510fb65ull;
constexpr uint64_t tag_items = 0x67f60013abbe809dull;
constexpr uint64_t tag_slots = 0xae8926ff57fc98f2ull;
constexpr uint64_t tag_bytes = 0x48c09d2b6d1bc06cull;
constexpr uint64_t tag_value = 0x2127cccf1a4df19eull;
constexpr uint64_t id_float64 = 0xb82349a9e5cba34full;
constexpr uint64_t id_bin_shape = 0xbcefdf2fbcc30c54ull;
constexpr uint64_t id_bin_circle = 0xbd43e02efe2db761ull;
constexpr uint64_t id_bin_drawing = 0x9899d2e6e5ca67cdull;
constexpr uint64_t tag_shapes = 0x175160620e92a47dull;
constexpr uint64_t tag_main = 0xdce662a50c4e6cd8ull;
constexpr uint64_t tag_sides = 0x84adac894fefd355ull;
constexpr uint64_t tag_radius = 0xb930c65cbb3460e9ull;

// maybe stays null and bytes empty, so the image has no pointer record and a bare bytes leaf.
bin_outer SampleOuter() {
  bin_outer o;
  o.count = 7;
  o.name = tmstring("abc");
  o.inner.value = 5;
  o.items.PushBackDefault()->value = 1;
  o.items.PushBackDefault()->value = 2;
  for (int i = 0; i < 8; ++i) o.slots[i] = i + 1;
  return o;
}

// The object record's 464 bytes are its 32-byte head plus count 40, name 48, inner 72, items 176,
// slots 64 and bytes 32; with the file head the image is 496.
std::vector<uint8_t> SampleOuterImage() {
  image_builder b;
  // Head takes type id, name tag, record size and the offset where children start: 32 for a
  // container, just past the padded payload for a leaf.
  b.Head(id_bin_outer, file_tag, 496, 32);
  b.Head(id_bin_outer, object_tag, 464, 32);
  // Size 36 is the head plus 4 value bytes; the payload is padded to 8, so the next record starts
  // at 40.
  b.Head(id_uint32, tag_count, 36, 40).Bytes({7, 0, 0, 0, 0, 0, 0, 0});
  // An 8-byte count of 3, then the characters zero-filled to 8 bytes; the size includes the fill.
  b.Head(id_string8, tag_name, 48, 48).U64(3).Bytes({'a', 'b', 'c', 0, 0, 0, 0, 0});
  b.Head(id_bin_inner, tag_inner, 72, 32);
  b.Head(id_uint32, tag_value, 36, 40).Bytes({5, 0, 0, 0, 0, 0, 0, 0});
  // "maybe" is null: no record
  b.Head(id_bin_inner, tag_items, 176, 32);
  b.Head(id_bin_inner, tag_items, 72, 32);
  b.Head(id_uint32, tag_value, 36, 40).Bytes({1, 0, 0, 0, 0, 0, 0, 0});
  b.Head(id_bin_inner, tag_items, 72, 32);
  b.Head(id_uint32, tag_value, 36, 40).Bytes({2, 0, 0, 0, 0, 0, 0, 0});
  // 32-byte head plus eight 4-byte values: 64.
  b.Head(id_int32, tag_slots, 64, 64);
  for (int i = 1; i <= 8; ++i) b.Bytes({uint8_t(i), 0, 0, 0});
  b.Head(id_uint8, tag_bytes, 32, 32);
  return b.bytes;
}

// Copies the bytes into tm2file::image and loads from there; path only names the file in error
// lines.
bool LoadImage(const std::vector<uint8_t>& bytes, tm2typed_pointer target, const char* path = "image") {
  tm2file file;
  file.image.AppendBytes(bytes.data(), bytes.size());
  tm2link_context links;
  return file.Load(tmstring(path), target, tmstring(), links);
}

// Each test gets its own temporary folder, dir_, made with the given prefix.
class tm2file_binary_files : public orvex_test::temp_folder_test {
 protected:
  tm2file_binary_files() : temp_folder_test("tm2file_binary_") {}
  tmstring Path(const char* name) const { return tmstring((dir_ / name).string().c_str()); }
  std::vector<uint8_t> FileBytes(const char* name) const { return ReadBytes(dir_ / name); }
  void WriteFile(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

TEST(tm2file_binary, ObjectWithOneBool) {
  bin_flag f;
  f.flag = true;
  image_builder b;
  b.Head(id_bin_flag, file_tag, 104, 32);
  b.Head(id_bin_flag, object_tag, 72, 32);
  // Size 33 is the head and one byte; padding brings the record to 40, so object 72 = 32 + 40 and
  // file 104 = 32 + 72.
  b.Head(id_bool, tag_flag, 33, 40).Bytes({1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Written(f), b.bytes);
}

TEST(tm2file_binary, ObjectWithoutProperties) {
  bin_empty e;
  image_builder b;
  // Two bare heads: the object is 32 bytes and the file 64.
  b.Head(id_bin_empty, file_tag, 64, 32);
  b.Head(id_bin_empty, object_tag, 32, 32);
  EXPECT_EQ(Written(e), b.bytes);
}

TEST(tm2file_binary, EveryKindOfRecord) {
  bin_outer o = SampleOuter();
  EXPECT_EQ(Written(o), SampleOuterImage());
}

// The object record as the compressed writer makes it: in pieces, never whole.
template <class T>
std::vector<uint8_t> Streamed(T& object, size_t* pieces = nullptr) {
  // StreamBinaryObject hands the object record to the callback piece by piece and returns the
  // total length, which must match what arrived.
  std::vector<uint8_t> bytes;
  const uint64_t n = tm2file::StreamBinaryObject(tm2typeinfo<T>::Instance(), &object,
                                                 [&](const uint8_t* data, uint64_t size) {
                                                   bytes.insert(bytes.end(), data, data + size);
                                                   if (pieces != nullptr) ++*pieces;
                                                 });
  EXPECT_EQ(n, bytes.size());
  return bytes;
}

template <class T>
std::vector<uint8_t> WrittenObject(T& object) {
  tmslist<uint8_t> out;
  // The object record written in one go, the reference each streamed result must equal.
  tm2file::WriteBinaryObject(out, tm2typeinfo<T>::Instance(), &object);
  return VectorOf(out);
}

TEST(tm2file_binary, StreamedRecordIsTheWrittenRecord) {
  bin_outer o = SampleOuter();
  const std::vector<uint8_t> image = SampleOuterImage();
  EXPECT_EQ(Streamed(o), std::vector<uint8_t>(image.begin() + 32, image.end()));  // without the file record

  // Sizes of records that enclose more than one piece: a leaf larger than a piece
  // between many small records.
  for (int i = 0; i < 100000; ++i) o.items.PushBackDefault()->value = uint32_t(i);
  for (int i = 0; i < 3 * 1024 * 1024 + 5; ++i) o.bytes.PushBack(uint8_t(i * 7));
  size_t pieces = 0;
  const std::vector<uint8_t> streamed = Streamed(o, &pieces);
  EXPECT_TRUE(streamed == WrittenObject(o));
  // More than two callbacks shows the record really arrived in pieces.
  EXPECT_GT(pieces, 2u);

  // Dynamic types, and a null element, which is reported once although the object
  // is walked twice.
  bin_drawing d;
  bin_circle* circle = new bin_circle;
  circle->radius = 2.0;
  d.shapes.PushBack(circle);
  d.shapes.PushBack(nullptr);
  d.main.Reset(new bin_circle);
  const std::vector<uint8_t> streamed_drawing = Streamed(d);
  const std::string history = HistoryNarrow();
  const std::string line = "element 1 of list 'shapes' is null";
  const size_t first = history.find(line);
  ASSERT_NE(first, std::string::npos) << history;
  // No occurrence after the first, so the null element was logged once.
  EXPECT_EQ(history.find(line, first + 1), std::string::npos) << history;
  EXPECT_EQ(streamed_drawing, WrittenObject(d));
}

TEST(tm2file_binary, ReadsEveryKindOfRecord) {
  bin_outer o;
  // Three elements before the load; the image's two items must replace them.
  o.items.PushBackDefault()->value = 99;  // replaced, not appended to
  o.items.PushBackDefault()->value = 98;
  o.items.PushBackDefault()->value = 97;
  // The image has no record for maybe, so the pointer and its value must survive the load.
  o.maybe.Reset(new bin_inner);
  o.maybe->value = 42;  // the file has no record for it: kept
  ASSERT_TRUE(LoadImage(SampleOuterImage(), Typed(o)));
  EXPECT_EQ(o.count, 7u);
  EXPECT_TRUE(o.name == tmstring("abc"));
  EXPECT_EQ(o.inner.value, 5u);
  ASSERT_TRUE(o.maybe);
  EXPECT_EQ(o.maybe->value, 42u);
  ASSERT_EQ(o.items.Count(), 2u);
  EXPECT_EQ(o.items[0].value, 1u);
  EXPECT_EQ(o.items[1].value, 2u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(o.slots[i], i + 1);
  // A clean load writes nothing to the log.
  EXPECT_EQ(HistoryNarrow(), "");
}

TEST(tm2file_binary, OwnedPointerRoundTrip) {
  bin_outer o = SampleOuter();
  o.maybe.Reset(new bin_inner);
  o.maybe->value = 11;
  const std::vector<uint8_t> image = Written(o);
  bin_outer back;
  // back.maybe starts null; the pointer record makes the load allocate one.
  ASSERT_TRUE(LoadImage(image, Typed(back)));
  ASSERT_TRUE(back.maybe);
  EXPECT_EQ(back.maybe->value, 11u);
}

TEST(tm2file_binary, OtherTypeLoadsWhatMatches) {
  bin_other other;
  other.extra = 2.5;
  // count matches by tag and type; name, inner, items, slots and bytes have no member in
  // bin_other, which gives the five notices counted below.
  ASSERT_TRUE(LoadImage(SampleOuterImage(), Typed(other)));
  EXPECT_EQ(other.count, 7u);
  EXPECT_EQ(other.extra, 2.5);
  const std::string history = HistoryNarrow();
  // One notice per unknown record, naming the type read into.
  size_t notices = 0;
  for (size_t at = history.find("property not found in this context bin_other\n"); at != std::string::npos;
       at = history.find("property not found in this context bin_other\n", at + 1))
    ++notices;
  EXPECT_EQ(notices, 5u) << history;
  EXPECT_EQ(history.find("ERROR"), std::string::npos) << history;
  // The notices are grouped under a -tmfile_properties: heading.
  EXPECT_NE(history.find("-tmfile_properties:"), std::string::npos) << history;
}

TEST(tm2file_binary, FormIsChosenByTheFirstBytes) {
  const std::string text = "<[file][][]\n    <[bin_flag][][]\n        <[bool][flag][true]>\n    >\n>\n";
  std::vector<uint8_t> plain(text.begin(), text.end());
  std::vector<uint8_t> bom = {0xEF, 0xBB, 0xBF};
  bom.insert(bom.end(), plain.begin(), plain.end());
  for (const std::vector<uint8_t>* image : {&plain, &bom}) {
    bin_flag f;
    // The same text image with and without a UTF-8 byte order mark.
    ASSERT_TRUE(LoadImage(*image, Typed(f)));
    EXPECT_TRUE(f.flag);
  }

  // Eleven bytes are too short for any form; with a line feed the text form reads.
  const std::string eleven = "<[file][][]";
  bin_flag f;
  // Under twelve bytes the loader refuses the image whatever its form, as the damaged-image cases
  // show with "too short for any property file".
  EXPECT_FALSE(LoadImage(std::vector<uint8_t>(eleven.begin(), eleven.end()), Typed(f)));
  const std::string twelve = eleven + "\n";
  // Twelve bytes with the line feed load as text.
  EXPECT_TRUE(LoadImage(std::vector<uint8_t>(twelve.begin(), twelve.end()), Typed(f)));
}

// The form detection that the loader and the AC3D importer share, on the first bytes
// alone, including images too short to hold what they start.
TEST(tm2file_binary, FormOfFirstBytes) {
  const std::string bom = "\xEF\xBB\xBF";
  // The compressed container's 8-byte id; the case with only seven of its bytes counts as binary.
  const std::string container_id("\xb5\xfe\x24\xc7\xb7\x3c\xeb\xb7", 8);
  const struct {
    std::string bytes;
    tm2file::form form;
  } cases[] = {
      {"<[file][", tm2file::form::text},
      {"<[file][][]\n", tm2file::form::text},
      {bom + "<[file][", tm2file::form::text},
      {"<[file]", tm2file::form::binary},      // one byte short
      {bom + "<[file]", tm2file::form::binary},
      {"<[File][", tm2file::form::binary},     // case matters
      {" <[file][", tm2file::form::binary},
      {container_id, tm2file::form::compressed},
      {container_id + "rest", tm2file::form::compressed},
      {container_id.substr(0, 7), tm2file::form::binary},
      {std::string(64, '\0'), tm2file::form::binary},
      {"", tm2file::form::binary},
  };
  // Text needs the 8-byte prefix <[file][ at the start or after a byte order mark, matched
  // case-sensitively; the full container id means compressed; everything else, empty input
  // included, is binary.
  for (const auto& c : cases) {
    EXPECT_EQ(tm2file::FormOf(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.form)
        << testing::PrintToString(c.bytes);
  }
}

// Each damaged image gives false, one error line naming the file, and an untouched target.
TEST(tm2file_binary, DamagedImages) {
  const std::vector<uint8_t> good = SampleOuterImage();
  // with overwrites one 8-byte field, little-endian, at offset; cut keeps the first n bytes.
  auto with = [&good](size_t offset, uint64_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 8; ++i) b[offset + i] = uint8_t(value >> (8 * i));
    return b;
  };
  auto cut = [&good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> head_only = cut(40);
  head_only[16] = 40;
  // Record offsets in the sample: object 32, count 64, name 104, inner 152 (its value
  // 184), items 224 (elements 256 and 328), slots 400, bytes 464.
  struct damaged_case {
    const char* what;
    std::vector<uint8_t> image;
    const char* problem;
  };
  // Each head holds id at 0, tag at 8, size at 16 and child offset at 24; in the file head that
  // offset is where the object record starts. Each case changes one field of one record.
  const damaged_case cases[] = {
      {"empty", {}, "it is too short for any property file"},
      {"eleven bytes", cut(11), "it is too short for any property file"},
      {"file head only", head_only, "it is too short for a binary property file"},
      {"size field", cut(488), "its size field does not match its length"},
      {"object offset past the end", with(24, uint64_t(1) << 62), "the object record lies outside the file"},
      {"object record cut off", with(24, 480), "the object record lies outside the file"},
      {"object larger than the file", with(48, 472), "a record reaches past the end of its parent"},
      {"record size 0", with(64 + 16, 0), "a record is smaller than its 32-byte head"},
      {"record size 31", with(64 + 16, 31), "a record is smaller than its 32-byte head"},
      {"record size huge", with(64 + 16, ~uint64_t(0) - 3), "a record reaches past the end of its parent"},
      {"child past its parent", with(152 + 16, 80), "a record reaches past the end of its parent"},
      {"children over the head", with(152 + 24, 0), "the children of a record overlap its head"},
      {"list over its head", with(224 + 24, 8), "the children of a record overlap its head"},
      {"element size 0", with(328 + 16, 0), "a record is smaller than its 32-byte head"},
      {"short uint32", with(64 + 16, 33), "a value is shorter than its type needs"},
      {"string8 count past its payload", with(104 + 32, 9), "a value is shorter than its type needs"},
      {"string8 without count", with(104 + 16, 36), "a value is shorter than its type needs"},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    bin_outer o;
    o.count = 1234;
    o.items.PushBackDefault()->value = 77;
    // The path given here is the one the error line must name.
    EXPECT_FALSE(LoadImage(c.image, Typed(o), "damaged.qgd"));
    // A failed load must not change the target: count, the one-element list and inner keep their
    // values.
    EXPECT_EQ(o.count, 1234u);
    ASSERT_EQ(o.items.Count(), 1u);
    EXPECT_EQ(o.items[0].value, 77u);
    EXPECT_EQ(o.inner.value, 0u);
    const std::string line =
        std::string("ERROR:  (tm2file::Load failed. file 'damaged.qgd' is damaged: ") + c.problem + ")\n";
    EXPECT_NE(HistoryNarrow().find(line), std::string::npos) << HistoryNarrow();
  }
}

// Polymorphic values carry their dynamic type id; base type properties come first.
TEST(tm2file_binary, PolymorphicValuesAndBaseTypes) {
  bin_drawing d;
  bin_circle* circle = new bin_circle;
  circle->radius = 2.0;
  d.shapes.PushBack(circle);
  bin_shape* square = new bin_shape;
  square->sides = 4;
  d.shapes.PushBack(square);
  bin_circle* main = new bin_circle;
  main->sides = 1;
  main->radius = 0.5;
  d.main.Reset(main);

  image_builder b;
  b.Head(id_bin_drawing, file_tag, 392, 32);
  b.Head(id_bin_drawing, object_tag, 360, 32);
  // The list head carries the declared value type, each element its dynamic type; shapes = 32 +
  // 112 + 72 = 216.
  b.Head(id_bin_shape, tag_shapes, 216, 32);
  // A circle is 32 + sides 40 + radius 40 = 112.
  b.Head(id_bin_circle, tag_shapes, 112, 32);
  b.Head(id_int32, tag_sides, 36, 40).Bytes({0, 0, 0, 0, 0, 0, 0, 0});
  // IEEE 754 bits of 2.0; the 0.5 below is 0x3FE0000000000000.
  b.Head(id_float64, tag_radius, 40, 40).U64(0x4000000000000000ull);
  b.Head(id_bin_shape, tag_shapes, 72, 32);
  b.Head(id_int32, tag_sides, 36, 40).Bytes({4, 0, 0, 0, 0, 0, 0, 0});
  b.Head(id_bin_circle, tag_main, 112, 32);
  b.Head(id_int32, tag_sides, 36, 40).Bytes({1, 0, 0, 0, 0, 0, 0, 0});
  b.Head(id_float64, tag_radius, 40, 40).U64(0x3FE0000000000000ull);
  ASSERT_EQ(Written(d), b.bytes);

  bin_drawing back;
  ASSERT_TRUE(LoadImage(b.bytes, Typed(back)));
  ASSERT_EQ(back.shapes.Count(), 2u);
  const bin_circle* c = dynamic_cast<const bin_circle*>(back.shapes[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->radius, 2.0);
  EXPECT_EQ(dynamic_cast<const bin_circle*>(back.shapes[1]), nullptr);
  EXPECT_EQ(back.shapes[1]->sides, 4);
  const bin_circle* m = dynamic_cast<const bin_circle*>(back.main.Get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->sides, 1);
  EXPECT_EQ(m->radius, 0.5);

  // An element whose type is not the value type or derived from it is skipped.
  std::vector<uint8_t> unknown = b.bytes;
  // Byte 208 starts the square element's type id: the list at 64, its head 32 and the circle 112
  // give 64 + 32 + 112 = 208.
  unknown[208] ^= 0xff;
  bin_drawing partial;
  ASSERT_TRUE(LoadImage(unknown, Typed(partial)));
  ASSERT_EQ(partial.shapes.Count(), 1u);
  EXPECT_NE(dynamic_cast<const bin_circle*>(partial.shapes[0]), nullptr);
}

TEST(tm2file_binary, ListOfStringsMustHoldEveryString) {
  bin_names n;
  n.list.PushBack(tmstring("first"));
  n.list.PushBack(tmstring("second"));
  std::vector<uint8_t> image = Written(n);
  bin_names back;
  ASSERT_TRUE(LoadImage(image, Typed(back)));
  ASSERT_EQ(back.list.Count(), 2u);
  EXPECT_TRUE(back.list[1] == tmstring("second"));

  // The second string's count (at 64 + 32 + 16) claims more bytes than the payload has.
  image[64 + 32 + 16] = 200;
  EXPECT_FALSE(LoadImage(image, Typed(back)));
  // The refused load keeps the two strings loaded before.
  EXPECT_EQ(back.list.Count(), 2u);
}

// A pointer list owned by its holder, as the model types own theirs.
struct bin_owner {
  // Owns the raw pointers in owned and deletes them; unlike bin_drawing, its pointer list is not
  // polymorphic.
  static constexpr tmliteral kTypeName{"bin_owner"};
  tmslist<bin_inner*> owned;
  tmslist<bin_inner> items;
  bin_owner() = default;
  bin_owner(const bin_owner&) = delete;
  bin_owner& operator=(const bin_owner&) = delete;
  ~bin_owner() {
    for (bin_inner* inner : owned) delete inner;
  }
  static void RegisterMembers(tm2typeinfo<bin_owner>& type) {
    type.AddPointerListMember("owned", &bin_owner::owned);
    type.AddListMember("items", &bin_owner::items);
  }
};

// A list named by two records of one file keeps the elements of both records, in
// file order, as the text reader does; what the list held before the load is
// still replaced. (The sanitizer build checks that no object of the first
// record is lost.)
TEST(tm2file_binary, ListNamedTwiceKeepsTheElementsOfBoth) {
  // Hash gives the same kind of name hash as the constants above, for a type that has no constant.
  const uint64_t id_owner = image_builder::Hash("bin_owner");
  image_builder b;
  // Records opened here are closed in reverse order below, so each encloses what was written
  // between.
  const size_t file = b.Open(id_owner, file_tag);
  const size_t object = b.Open(id_owner, object_tag);
  const struct {
    const char* list;
    uint32_t first;
  } records[] = {{"owned", 10}, {"items", 20}, {"owned", 15}, {"items", 25}};
  for (const auto& r : records) {
    const size_t record = b.Open(id_bin_inner, image_builder::Hash(r.list));
    for (uint32_t v : {r.first, r.first + 1}) {
      const size_t element = b.Open(id_bin_inner, image_builder::Hash(r.list));
      b.Leaf(id_uint32, tag_value, image_builder::Raw<uint32_t>({v}));
      b.Close(element);
    }
    b.Close(record);
  }
  b.Close(object).Close(file);

  bin_owner o;
  // The 99 present before the load is replaced, not kept.
  o.items.PushBackDefault()->value = 99;
  ASSERT_TRUE(LoadImage(b.bytes, Typed(o)));
  std::vector<uint32_t> owned, items;
  for (const bin_inner* inner : o.owned) owned.push_back(inner->value);
  for (const bin_inner& inner : o.items) items.push_back(inner.value);
  EXPECT_EQ(owned, (std::vector<uint32_t>{10, 11, 15, 16}));
  EXPECT_EQ(items, (std::vector<uint32_t>{20, 21, 25, 26}));
}

TEST_F(tm2file_binary_files, SaveAndLoadFile) {
  bin_outer o = SampleOuter();
  tm2file writer;
  // false asks for the uncompressed form, which must equal the in-memory image byte for byte.
  ASSERT_TRUE(
      writer.SaveBinary(Path("plain.bin"), tm2typeinfo<bin_outer>::Instance(), &o, false, tmstring()));
  EXPECT_EQ(FileBytes("plain.bin"), SampleOuterImage());

  bin_outer back;
  tm2file reader;
  ASSERT_TRUE(reader.LoadFile(Path("plain.bin"), Typed(back), tmstring()));
  EXPECT_EQ(back.count, 7u);
  EXPECT_EQ(back.items.Count(), 2u);
  EXPECT_EQ(VectorOf(reader.image), SampleOuterImage());  // the image stays with the tm2file
}

TEST_F(tm2file_binary_files, LoadFileThatCannotBeRead) {
  // An empty file and a missing one must fail the same way, with the full path in the error line.
  WriteFile("empty.bin", {});
  for (const char* name : {"missing.bin", "empty.bin"}) {
    SCOPED_TRACE(name);
    bin_outer o;
    tm2file reader;
    EXPECT_FALSE(reader.LoadFile(Path(name), Typed(o), tmstring()));
    const std::string path = (dir_ / name).string();
    EXPECT_NE(HistoryNarrow().find("ERROR:  (tm2file::LoadFile failed. error loading file '" + path + "')\n"),
              std::string::npos)
        << HistoryNarrow();
  }
}

TEST_F(tm2file_binary_files, AllThreeFormsThroughLoadFile) {
  bin_outer o = SampleOuter();
  // Enough repetitive data for the compressed form to be kept.
  for (int i = 0; i < 4000; ++i) o.bytes.PushBack(uint8_t(i % 7));
  const tm2typeinfobase& type = tm2typeinfo<bin_outer>::Instance();
  ASSERT_TRUE(tm2file::SaveText(Path("o.txt"), type, &o));
  ASSERT_TRUE(tm2file().SaveBinary(Path("o.bin"), type, &o, false, tmstring()));
  // true asks for the compressed form; the repeated bytes added above make it worth keeping.
  ASSERT_TRUE(tm2file().SaveBinary(Path("o.qgd"), type, &o, true, tmstring()));
  EXPECT_EQ(FileBytes("o.qgd")[0], 0xb5);  // the container's id comes first
  for (const char* name : {"o.txt", "o.bin", "o.qgd"}) {
    SCOPED_TRACE(name);
    bin_outer back;
    // LoadFile picks the form from the first bytes, so one call reads all three files.
    ASSERT_TRUE(tm2file().LoadFile(Path(name), Typed(back), tmstring()));
    EXPECT_EQ(back.count, 7u);
    EXPECT_TRUE(back.name == tmstring("abc"));
    EXPECT_EQ(back.inner.value, 5u);
    ASSERT_EQ(back.items.Count(), 2u);
    EXPECT_EQ(back.items[1].value, 2u);
    EXPECT_EQ(back.slots[7], 8);
    EXPECT_EQ(VectorOf(back.bytes), VectorOf(o.bytes));
  }
}

}  // namespace
