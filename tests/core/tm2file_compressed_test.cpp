/*
 * Tests the compressed binary container: a cmp_mesh saved with compression through tm2file is
 * checked byte for byte against a container built record by record by Container, then loaded back.
 * The helpers build raw object records, zlib streams and whole containers in memory. LoadImage
 * feeds bytes straight into a tm2file image, while the fixture saves to and reads from a temporary
 * folder. Keyed and damaged cases check the returned false, a target left as it was, and the exact
 * line in the log history read through HistoryNarrow.
 */
#include "core/tm2file_compressed.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmcompress.h"
#include "core/tmedc.h"
#include "core/tmlog.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/record_builder.h"

namespace {

using orvex_test::HistoryNarrow;
using orvex_test::ListOf;
using orvex_test::ReadBytes;
using orvex_test::VectorOf;

// Test type with a name and a float list, both registered so tm2file can write and read them.
struct cmp_mesh {
  static constexpr tmliteral kTypeName{"cmp_mesh"};
  tmstring name;
  tmslist<float> points;
  static void RegisterMembers(tm2typeinfo<cmp_mesh>& type) {
    type.AddMember("name", &cmp_mesh::name);
    type.AddListMember("points", &cmp_mesh::points);
  }
};

// Point i holds (i % 100) * 0.25, so the values repeat every 100 and index 19999 is 99 * 0.25 =
// 24.75, which the tests check.
cmp_mesh Mesh(size_t points) {
  cmp_mesh m;
  m.name = tmstring("wing");
  for (size_t i = 0; i < points; ++i) m.points.PushBack(float(i % 100) * 0.25f);
  return m;
}

// Pairs the object with its type info, the form Load and LoadFile take as their target.
tm2typed_pointer Typed(cmp_mesh& m) { return {&tm2typeinfo<cmp_mesh>::Instance(), &m}; }

// Reads eight bytes as little-endian, taking the highest byte first and shifting it up; bytes 01
// 02 then six zeros give 0x0201.
uint64_t Le64At(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// container_id is the type id RecordDescriptor expects from tm2file_compressed; the others are the
// ids Container writes into record heads.
constexpr uint64_t container_id = 0xb7eb3cb7c724feb5ull;
constexpr uint64_t file_tag = 0xec5f6d20cb86e3c3ull;
constexpr uint64_t object_tag = 0x26d45b846b0825ceull;
constexpr uint64_t id_uint8 = 0x020202020256769eull;
constexpr uint64_t id_uint32 = 0xc23e709884af8c9eull;
constexpr uint64_t id_uint64 = 0xf382702ad28e62bcull;

// A container laid out record by record: sizes, checksums and data as given.
std::vector<uint8_t> Container(uint64_t size_uncompressed, uint64_t size_compressed,
                               uint32_t crc_uncompressed, uint32_t crc_compressed,
                               const std::vector<uint8_t>& data) {
  // Data record length is its 32-byte head plus the data, rounded up to a multiple of 8; 13 data
  // bytes give (32 + 13 + 7) / 8 * 8 = 48.
  const uint64_t padded = (32 + data.size() + 7) / 8 * 8;
  // Object head, four 40-byte leaves, then the data record, so the data always begin at 32 + 32 +
  // 160 + 32 = 256 in the file.
  const uint64_t object_size = 32 + 40 + 40 + 40 + 40 + padded;
  orvex_test::record_builder b;
  b.Head(container_id, file_tag, 32 + object_size, 32);
  b.Head(container_id, object_tag, object_size, 32);
  b.Head(id_uint64, 0xe014b2ea6efa52ceull, 40, 40).U64(size_uncompressed);
  b.Head(id_uint64, 0xa08f53b2ac520083ull, 40, 40).U64(size_compressed);
  // The checksum leaves declare 36 bytes yet take 40, with the 32-bit checksum written as a 64-bit
  // value.
  b.Head(id_uint32, 0x7c0d820a3f615ae8ull, 36, 40).U64(crc_uncompressed);
  b.Head(id_uint32, 0x9ce2efab6ae05f19ull, 36, 40).U64(crc_compressed);
  b.Head(id_uint8, 0x34f2f18984d8b79cull, 32 + data.size(), padded).Bytes(data);
  // Zero-fills up to the full file size, which supplies the padding after the data.
  b.bytes.resize(32 + object_size, 0);
  return b.bytes;
}

// zlib's CRC-32 over the whole vector, starting from 0.
uint32_t Crc(const std::vector<uint8_t>& b) { return uint32_t(crc32(0, b.data(), uInt(b.size()))); }

// The bare object record: what the container compresses and what its uncompressed size and
// checksum describe.
std::vector<uint8_t> RawRecord(cmp_mesh& m) {
  tmslist<uint8_t> raw;
  tm2file::WriteBinaryObject(raw, tm2typeinfo<cmp_mesh>::Instance(), &m);
  return VectorOf(raw);
}

// Loads from memory without touching disk; the name passed here is the one error lines quote, as
// KeyedContainerCutShort expects.
bool LoadImage(const std::vector<uint8_t>& bytes, cmp_mesh& target, const char* key = "") {
  tm2file file;
  file.image.AppendBytes(bytes.data(), bytes.size());
  tm2link_context links;
  return file.Load(tmstring("mesh.qgd"), Typed(target), tmstring(key), links);
}

class tm2file_compressed_files : public orvex_test::temp_folder_test {
 protected:
  tm2file_compressed_files() : temp_folder_test("tm2file_compressed_") {}
  tmstring Path(const char* name) const { return tmstring((dir_ / name).string().c_str()); }
  std::vector<uint8_t> FileBytes(const char* name) const { return ReadBytes(dir_ / name); }
  // With the true argument a large mesh comes out as a container, and a small one plain.
  bool Save(cmp_mesh& m, const char* name, const char* key = "") {
    tm2file file;
    return file.SaveBinary(Path(name), tm2typeinfo<cmp_mesh>::Instance(), &m, true, tmstring(key));
  }
  void CheckContainer(cmp_mesh m);
};

// 0xCBF43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
TEST(tm2file_compressed, Crc32CheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(tm2file_compressed::Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(tm2file_compressed::Crc32(nullptr, 0), 0u);
}

// 959 of 1000 is worth it and 960 is not, so the compressed size must stay below 96% of the raw
// size.
TEST(tm2file_compressed, WorthCompressingBelowNinetySixPercent) {
  EXPECT_TRUE(tm2file_compressed::IsWorthCompressing(959, 1000, false));
  EXPECT_FALSE(tm2file_compressed::IsWorthCompressing(960, 1000, false));
  EXPECT_TRUE(tm2file_compressed::IsWorthCompressing(2000, 1000, true));  // a key always keeps the container
}

TEST(tm2file_compressed, RecordDescriptor) {
  const tm2typeinfobase& type = tm2typeinfo<tm2file_compressed>::Instance();
  EXPECT_EQ(type.GetTypeId(), container_id);
  EXPECT_STREQ(type.GetName().text, "tmfile_compressed");
}

TEST_F(tm2file_compressed_files, ContainerLayout) {
  CheckContainer(Mesh(20000));
  // A record that reaches the compressor in several pieces and is compressed in
  // several blocks.
  cmp_mesh large = Mesh(20000);
  // Linear congruential generator with a fixed seed: the same data each run, and far less
  // repetitive than Mesh's cycle of 100.
  uint32_t x = 1;
  for (int i = 0; i < 400000; ++i) {
    x = 1664525u * x + 1013904223u;
    large.points.PushBack(float(x >> 20));
  }
  CheckContainer(std::move(large));
}

void tm2file_compressed_files::CheckContainer(cmp_mesh m) {
  ASSERT_TRUE(Save(m, "mesh.qgd"));
  const std::vector<uint8_t> file = FileBytes("mesh.qgd");
  const std::vector<uint8_t> raw = RawRecord(m);

  // Two heads, four leaves and the data head must all be present before any offset below is read.
  ASSERT_GE(file.size(), 64u + 4 * 40 + 32);
  // The data record head starts at 64 + 160, and its size field sits 16 bytes into the head;
  // subtracting the head leaves the data length.
  const uint64_t n = Le64At(file, 64 + 160 + 16) - 32;  // length of the compressed data
  ASSERT_LT(n, raw.size());
  const std::vector<uint8_t> data(file.begin() + 256, file.begin() + 256 + long(n));
  // Whole-file equality checks every head, leaf value, checksum and padding byte in one go.
  EXPECT_EQ(file, Container(raw.size(), n, Crc(raw), Crc(data), data));
  // The data are our compression stream: its header first.
  const std::vector<uint8_t> magic = {0x40, 0, 0, 0, 0xf4, 0xbe, 0x10, 0xa8};
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8), magic);

  cmp_mesh back;
  tm2file reader;
  ASSERT_TRUE(reader.LoadFile(Path("mesh.qgd"), Typed(back), tmstring())) << HistoryNarrow();
  EXPECT_TRUE(back.name == tmstring("wing"));
  ASSERT_EQ(back.points.Count(), m.points.Count());
  EXPECT_EQ(back.points[19999], 99 * 0.25f);
  // After loading, the image holds the uncompressed object record, not the container.
  EXPECT_EQ(VectorOf(reader.image), raw);  // the image holds the object record afterwards
}

TEST_F(tm2file_compressed_files, SmallObjectIsWrittenPlain) {
  cmp_mesh m = Mesh(3);
  ASSERT_TRUE(Save(m, "small.qgd"));
  const std::vector<uint8_t> file = FileBytes("small.qgd");
  tmslist<uint8_t> plain;
  tm2file::WriteBinary(plain, tm2typeinfo<cmp_mesh>::Instance(), &m);
  EXPECT_EQ(file, VectorOf(plain));

  // A notice, not an error, with the compressed length before the raw length.
  const std::string path = (dir_ / "small.qgd").string();
  // The raw length is the file minus its 32-byte file head; group 1 captures the compressed
  // length, which must be larger.
  const std::regex notice("-tmfile_properties_compressed:INFORMATION:  compression of '" + path +
                          "' not worth it -> ([0-9]+) -> " + std::to_string(file.size() - 32) + "\n");
  std::smatch match;
  const std::string history = HistoryNarrow();
  ASSERT_TRUE(std::regex_search(history, match, notice)) << history;
  EXPECT_GT(std::stoul(match[1]), file.size() - 32);
  // The notice must not come with any error line.
  EXPECT_EQ(history.find("ERROR"), std::string::npos);

  cmp_mesh back;
  ASSERT_TRUE(tm2file().LoadFile(Path("small.qgd"), Typed(back), tmstring()));
  EXPECT_EQ(back.points.Count(), 3u);
}

// The stream comes from zlib's compress2 at level 9 rather than from the writer, and the loader
// must still accept it.
TEST(tm2file_compressed, ContainerWithAPlainZlibStream) {
  cmp_mesh m = Mesh(500);
  const std::vector<uint8_t> raw = RawRecord(m);
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> zlib(size);
  ASSERT_EQ(compress2(zlib.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  zlib.resize(size);

  cmp_mesh back;
  ASSERT_TRUE(LoadImage(Container(raw.size(), zlib.size(), Crc(raw), Crc(zlib), zlib), back))
      << HistoryNarrow();
  EXPECT_EQ(back.points.Count(), 500u);
  EXPECT_EQ(back.points[499], 99 * 0.25f);
}

TEST_F(tm2file_compressed_files, KeyedContainer) {
  cmp_mesh m = Mesh(20000);
  ASSERT_TRUE(Save(m, "keyed.qgd", "orvex"));
  const std::vector<uint8_t> file = FileBytes("keyed.qgd");
  // Leaves start at 64 and each value sits after its 32-byte head: SizeCompressed is the second
  // leaf and the compressed checksum the fourth.
  const uint64_t size_compressed = Le64At(file, 64 + 40 + 32);
  const uint32_t crc_compressed = uint32_t(Le64At(file, 64 + 120 + 32));
  const uint64_t stored = Le64At(file, 64 + 160 + 16) - 32;
  // The cipher works in 8-byte blocks, so the stored length is SizeCompressed rounded up; 1001
  // would be stored as 1008.
  EXPECT_EQ(stored % 8, 0u);
  EXPECT_GE(stored, size_compressed);
  EXPECT_LT(stored, size_compressed + 8);

  // Deciphered with the known key, the data are our stream and match the stored checksum.
  tmslist<uint8_t> data = ListOf(std::vector<uint8_t>(file.begin() + 256, file.begin() + 256 + long(stored)));
  ASSERT_TRUE(tmedc::Decrypt(data, tmstring("orvex")));
  // The padding past SizeCompressed is dropped before the checksum is taken.
  std::vector<uint8_t> plain(data.begin(), data.begin() + long(size_compressed));
  EXPECT_EQ(Crc(plain), crc_compressed);
  const std::vector<uint8_t> magic = {0x40, 0, 0, 0, 0xf4, 0xbe, 0x10, 0xa8};
  EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 8), magic);

  cmp_mesh back;
  ASSERT_TRUE(tm2file().LoadFile(Path("keyed.qgd"), Typed(back), tmstring("orvex")));
  EXPECT_EQ(back.points.Count(), 20000u);

  const std::string path = (dir_ / "keyed.qgd").string();
  // The mismatch line gives the compressed size twice.
  const std::string mismatch = "ERROR:  error loading file '" + path + "':  size(" +
                               std::to_string(size_compressed) + "," + std::to_string(size_compressed) +
                               ") -> checksums don't match\n";
  // A wrong key and no key both fail and leave the target empty.
  for (const char* key : {"other", ""}) {
    SCOPED_TRACE(key);
    cmp_mesh wrong;
    EXPECT_FALSE(tm2file().LoadFile(Path("keyed.qgd"), Typed(wrong), tmstring(key)));
    EXPECT_EQ(wrong.points.Count(), 0u);
  }
  EXPECT_NE(HistoryNarrow().find(mismatch), std::string::npos) << HistoryNarrow();
}

TEST(tm2file_compressed, SmallKeyedContainerIsStillAContainer) {
  cmp_mesh m = Mesh(2);
  // The process id keeps the file name apart for each process.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tm2file_keyed_small_" + std::to_string(::getpid()));
  ASSERT_TRUE(tm2file().SaveBinary(tmstring(path.string().c_str()), tm2typeinfo<cmp_mesh>::Instance(), &m,
                                   true, tmstring("k")));
  cmp_mesh back;
  tm2file reader;
  const bool loaded = reader.LoadFile(tmstring(path.string().c_str()), Typed(back), tmstring("k"));
  std::ifstream in(path, std::ios::binary);
  // The first byte is read before the file is removed, and the checks come after removal so a
  // failed check cannot leave the file behind.
  const int first = in.get();
  in.close();
  std::filesystem::remove(path);
  EXPECT_TRUE(loaded);
  // 0xb5 is the low byte of container_id written little-endian, so even a two-point keyed save
  // starts with the container head.
  EXPECT_EQ(first, 0xb5);
  EXPECT_EQ(back.points.Count(), 2u);
}

// Each damaged container gives false with an error line and leaves the target alone.
TEST(tm2file_compressed, DamagedContainers) {
  cmp_mesh m = Mesh(500);
  const std::vector<uint8_t> raw = RawRecord(m);
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> zlib(size);
  ASSERT_EQ(compress2(zlib.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  zlib.resize(size);
  // Each damaged image below starts from this valid container.
  const std::vector<uint8_t> good = Container(raw.size(), zlib.size(), Crc(raw), Crc(zlib), zlib);

  std::vector<uint8_t> flipped = good;
  // Flipping one bit in the middle of the compressed data keeps the lengths right but breaks the
  // checksum.
  flipped[256 + zlib.size() / 2] ^= 0x10;
  std::vector<uint8_t> length_field = good;
  // Byte 16 is the low byte of the file head's size field.
  length_field[16] ^= 1;
  std::vector<uint8_t> damaged_inner = raw;
  // Sets the inner record's size field to 8 and recompresses, so the container itself stays valid
  // and only the decompressed record is damaged.
  for (int i = 0; i < 8; ++i) damaged_inner[16 + i] = i == 0 ? 8 : 0;  // object record size below its head
  uLongf inner_size = compressBound(damaged_inner.size());
  std::vector<uint8_t> inner_zlib(inner_size);
  ASSERT_EQ(compress2(inner_zlib.data(), &inner_size, damaged_inner.data(), damaged_inner.size(), 9), Z_OK);
  inner_zlib.resize(inner_size);

  struct damaged_case {
    const char* what;
    std::vector<uint8_t> image;
    const char* line;
  };
  // Each case pairs a damaged image with a piece of the error line it must log.
  const damaged_case cases[] = {
      {"flipped data byte", flipped, "-> checksums don't match\n"},
      {"length field", length_field, "ERROR:  tinfl_decompress() failed with status -1!\n"},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 8),
       "tinfl_decompress() failed with status"},
      {"stream longer than declared", Container(raw.size() - 100, zlib.size(), 0, Crc(zlib), zlib),
       "ERROR:  inflate output is larger than the expected "},
      {"declared size over the limit", Container(0xF0000000u, zlib.size(), 0, Crc(zlib), zlib),
       "ERROR:  (uncompressed size 4026531840 is over the limit of 1073741824 bytes)\n"},
      {"damaged inner record", Container(raw.size(), inner_zlib.size(), 0, Crc(inner_zlib), inner_zlib),
       "is damaged: a record is smaller than its 32-byte head)\n"},
      {"container record damaged",
       [&] {
         std::vector<uint8_t> b = good;
         b[64 + 16] = 3;  // SizeUncompressed leaf smaller than its head
         return b;
       }(),
       "is damaged: a record is smaller than its 32-byte head)\n"},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    cmp_mesh target;
    // A value set beforehand shows whether a failed load touched the target.
    target.points.PushBack(1.5f);
    EXPECT_FALSE(LoadImage(c.image, target));
    ASSERT_EQ(target.points.Count(), 1u);
    EXPECT_EQ(target.points[0], 1.5f);
    EXPECT_TRUE(target.name == tmstring());
    EXPECT_NE(HistoryNarrow().find(c.line), std::string::npos) << HistoryNarrow();
  }
}

TEST(tm2file_compressed, KeyedContainerCutShort) {
  // The stored data are shorter than SizeCompressed says.
  const std::vector<uint8_t> data(16, 0x5a);
  cmp_mesh target;
  // SizeCompressed says 24 while only 16 bytes are stored; the error gives the stored length
  // first, then the declared one.
  EXPECT_FALSE(LoadImage(Container(100, 24, 0, 0, data), target, "key"));
  EXPECT_NE(HistoryNarrow().find(
                "ERROR:  error loading file 'mesh.qgd':  size(16,24) -> compressed data cut short\n"),
            std::string::npos)
      << HistoryNarrow();
  // A length that is not whole cipher blocks is refused by the cipher.
  EXPECT_FALSE(LoadImage(Container(100, 12, 0, 0, std::vector<uint8_t>(12, 1)), target, "key"));
  EXPECT_NE(HistoryNarrow().find("ERROR:  (wrong size for dc(12)\n"), std::string::npos) << HistoryNarrow();
}

}  // namespace
