// Property files built to hurt a reader, in each form a reader takes: what the
// reader must do instead of overflowing the stack, filling the memory or the log.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2file_compressed.h"
#include "core/tm2propertyinfo.h"
#include "core/tmcompress.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_test_support.h"
#include "tests/support/record_builder.h"

namespace {

using orvex_test::HistoryNarrow;
using orvex_test::record_builder;

// A type that contains itself.
struct hostile_chain {
  static constexpr tmliteral kTypeName{"hostile_chain"};
  uint32_t value = 0;
  tmpointer<hostile_chain> next;
  static void RegisterMembers(tm2typeinfo<hostile_chain>& type) {
    type.AddMember("value", &hostile_chain::value);
    type.AddPointerMember("next", &hostile_chain::next);
  }
};

// An object much larger than the records that stand for it.
struct hostile_big {
  static constexpr tmliteral kTypeName{"hostile_big"};
  uint32_t value = 0;
  uint8_t unregistered[4096] = {};
  static void RegisterMembers(tm2typeinfo<hostile_big>& type) { type.AddMember("value", &hostile_big::value); }
};

struct hostile_holder {
  static constexpr tmliteral kTypeName{"hostile_holder"};
  tmslist<hostile_big> bigs;
  tmslist<float> values;
  tmarray<int32_t, 8> slots;
  static void RegisterMembers(tm2typeinfo<hostile_holder>& type) {
    type.AddListMember("bigs", &hostile_holder::bigs);
    type.AddListMember("values", &hostile_holder::values);
    type.AddArrayMember("slots", &hostile_holder::slots);
  }
};

template <class T>
tm2typed_pointer Typed(T& object) {
  return {&tm2typeinfo<T>::Instance(), &object};
}

bool Load(const std::string& bytes, tm2typed_pointer target, const char* path) {
  tm2file file;
  file.image.AppendBytes(bytes.data(), bytes.size());
  tm2link_context links;
  return file.Load(tmstring(path), target, tmstring(), links);
}

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Peak resident memory of this process so far (each test runs in a process of
// its own under CTest).
uint64_t PeakKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return uint64_t(usage.ru_maxrss);
}

const uint64_t kChainId = record_builder::Hash("hostile_chain");
const uint64_t kHolderId = record_builder::Hash("hostile_holder");
const uint64_t kBigId = record_builder::Hash("hostile_big");

// --- nesting -----------------------------------------------------------------------

std::string TextChain(int depth) {
  std::string file = "<[file][][]\n<[hostile_chain][][]\n";
  for (int i = 0; i < depth; ++i) file += "<[pointer_hostile_chain][next][]\n";
  file += "<[uint32][value][7]>\n";
  for (int i = 0; i < depth; ++i) file += ">\n";
  return file + ">\n>\n";
}

std::string BinaryChain(int depth) {
  record_builder b;
  const size_t file = b.Open(kChainId, record_builder::kFileTag);
  const size_t object = b.Open(kChainId, record_builder::kObjectTag);
  std::vector<size_t> open;
  for (int i = 0; i < depth; ++i) open.push_back(b.Open(kChainId, record_builder::Hash("next")));
  b.Leaf(record_builder::kUInt32, "value", record_builder::Raw<uint32_t>({7}));
  for (auto at = open.rbegin(); at != open.rend(); ++at) b.Close(*at);
  b.Close(object).Close(file);
  return Str(b.bytes);
}

// 1000 nested objects below the root load in both forms; one more is refused with
// the same line in both, and 100,000 (a 3.4 MB text) end the same way instead of
// overflowing the stack.
TEST(HostileFiles, NestingDepthIsLimitedAlikeInTextAndBinary) {
  const struct {
    const char* form;
    std::string (*make)(int);
  } forms[] = {{"text", TextChain}, {"binary", BinaryChain}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    {
      hostile_chain root;
      ASSERT_TRUE(Load(form.make(tm2file::kMaxNestingDepth), Typed(root), "deep.qgd"));
      const hostile_chain* last = &root;
      int depth = 0;
      while (last->next) {
        last = last->next.Get();
        ++depth;
      }
      EXPECT_EQ(depth, tm2file::kMaxNestingDepth);
      EXPECT_EQ(last->value, 7u);
    }
    for (int depth : {tm2file::kMaxNestingDepth + 1, 100000}) {
      SCOPED_TRACE(depth);
      const std::string line =
          "ERROR:  (tm2file::Load failed. file 'deep.qgd' is damaged: records are nested too deeply)\n";
      const size_t lines_before = Count(HistoryNarrow(), line);
      hostile_chain root;
      EXPECT_FALSE(Load(form.make(depth), Typed(root), "deep.qgd"));
      EXPECT_EQ(Count(HistoryNarrow(), line), lines_before + 1) << HistoryNarrow().substr(0, 2000);
    }
  }
}

// --- how many objects a file makes ---------------------------------------------------

std::string TextBigs(int count) {
  std::string file = "<[file][][]\n<[hostile_holder][][]\n<[list_hostile_big][bigs][]\n";
  for (int i = 0; i < count; ++i) file += "<[][][]\n>";
  return file + "\n>\n>\n>\n";
}

std::string BinaryBigs(int count) {
  record_builder b;
  const size_t file = b.Open(kHolderId, record_builder::kFileTag);
  const size_t object = b.Open(kHolderId, record_builder::kObjectTag);
  const size_t list = b.Open(kBigId, record_builder::Hash("bigs"));
  for (int i = 0; i < count; ++i) b.Close(b.Open(kBigId, record_builder::Hash("bigs")));
  b.Close(list).Close(object).Close(file);
  return Str(b.bytes);
}

// Empty element records of a few bytes each stand for 4 KiB objects. Up to the
// allowance of the file's size (at least 1 MiB) they load; past it the file is
// refused with one line: the binary form before anything is made, the text form
// where the allowance runs out.
TEST(HostileFiles, ObjectsAreBoundedByTheFileSize) {
  const uint64_t object_bytes = sizeof(hostile_big) + tm2file::kObjectOverheadBytes;
  const int fits = int(tm2file::kObjectBytesFloor / object_bytes);
  const struct {
    const char* form;
    std::string (*make)(int);
    bool untouched_when_refused;
  } forms[] = {{"text", TextBigs, false}, {"binary", BinaryBigs, true}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    hostile_holder fine;
    ASSERT_TRUE(Load(form.make(fits), Typed(fine), "many.qgd"));
    EXPECT_EQ(fine.bigs.Count(), uint64_t(fits));

    hostile_holder holder;
    holder.bigs.PushBackDefault()->value = 5;
    const std::string image = form.make(1000);
    ASSERT_LT(image.size() * tm2file::kObjectBytesPerFileByte, tm2file::kObjectBytesFloor);
    EXPECT_FALSE(Load(image, Typed(holder), "many.qgd"));
    const std::string line = "ERROR:  (tm2file::Load failed. file 'many.qgd' is refused: its objects would take over " +
                             std::to_string((fits + 1) * object_bytes) + " bytes, too many for its " +
                             std::to_string(image.size()) + " bytes)\n";
    EXPECT_EQ(Count(HistoryNarrow(), line), 1u) << HistoryNarrow();
    if (form.untouched_when_refused) {
      ASSERT_EQ(holder.bigs.Count(), 1u);
      EXPECT_EQ(holder.bigs[0].value, 5u);
    } else {
      EXPECT_EQ(holder.bigs.Count(), uint64_t(fits));
    }
  }
}

// --- notices of unknown names ---------------------------------------------------------

// 150 records of a name the type does not have: 100 notices, then one line with
// the count of the rest, in each form.
TEST(HostileFiles, UnknownNamesGiveAtMostAHundredNoticesALoad) {
  std::string text = "<[file][][]\n<[hostile_holder][][]\n";
  for (int i = 0; i < 150; ++i) text += "<[uint32][nope][1]>\n";
  text += ">\n>\n";
  record_builder b;
  const size_t file = b.Open(kHolderId, record_builder::kFileTag);
  const size_t object = b.Open(kHolderId, record_builder::kObjectTag);
  for (int i = 0; i < 150; ++i) b.Leaf(record_builder::kUInt32, "nope", record_builder::Raw<uint32_t>({1}));
  b.Close(object).Close(file);

  const struct {
    const char* form;
    std::string image;
    const char* notice;
  } forms[] = {
      {"text", text, "WARNING:  property 'nope' is not a member of type 'hostile_holder'"},
      {"binary", Str(b.bytes), "property not found in this context hostile_holder\n"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    const std::string rest = "(50 more names that the types do not have were skipped without a notice)\n";
    const size_t rest_before = Count(HistoryNarrow(), rest);
    for (int load = 1; load <= 2; ++load) {
      hostile_holder holder;
      EXPECT_TRUE(Load(form.image, Typed(holder), "noisy.qgd"));
      // Each load counts afresh.
      EXPECT_EQ(Count(HistoryNarrow(), form.notice), 100u * load);
      EXPECT_EQ(Count(HistoryNarrow(), rest), rest_before + load);
    }
  }
}

// --- long list and array fields --------------------------------------------------------

std::string HolderText(const std::string& member, const std::string& value) {
  return "<[file][][]\n<[hostile_holder][][]\n<[x][" + member + "][" + value + "]>\n>\n>\n";
}

std::string Repeated(const char* token, int count) {
  std::string out;
  out.reserve(count * std::string(token).size());
  for (int i = 0; i < count; ++i) out += token;
  return out;
}

// Two million tokens in a 4 MB field are read where they stand: one string per
// token would need about 200 MB.
TEST(HostileFiles, ListFieldIsReadWithoutOneStringPerToken) {
  const int count = 2000000;
  const std::string file = HolderText("values", Repeated("1 ", count));
  const uint64_t before = PeakKiB();
  hostile_holder holder;
  ASSERT_TRUE(Load(file, Typed(holder), "values.txt"));
  ASSERT_EQ(holder.values.Count(), uint64_t(count));
  EXPECT_EQ(holder.values[count - 1], 1.0f);
  EXPECT_LT(PeakKiB() - before, 96u * 1024) << "KiB";
}

// A fixed array of 8 takes its 8 tokens and does not look at the rest of the field.
TEST(HostileFiles, ArrayFieldStopsAtItsCount) {
  const std::string file = HolderText("slots", "1 2 3 4 5 6 7 8 " + Repeated("9 ", 2000000));
  const uint64_t before = PeakKiB();
  hostile_holder holder;
  ASSERT_TRUE(Load(file, Typed(holder), "slots.txt"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(holder.slots[i], i + 1);
  EXPECT_LT(PeakKiB() - before, 96u * 1024) << "KiB";
}

// --- a container that declares a huge output -------------------------------------------

std::string Container(const tmslist<uint8_t>& data, uint64_t declared) {
  tm2file_compressed record;
  record.Compressed = data;
  record.SizeUncompressed = declared;
  record.SizeCompressed = data.Count();
  record.ChecksumCompressed = tm2file_compressed::Crc32(data.Data(), data.Count());
  tmslist<uint8_t> bytes;
  tm2file::WriteBinary(bytes, tm2typeinfo<tm2file_compressed>::Instance(), &record);
  return std::string(bytes.begin(), bytes.end());
}

// A 1 GiB declaration in a file of a few hundred bytes whose stream is cut short:
// the load fails, and the output never grew towards the declared size.
TEST(HostileFiles, DeclaredSizeIsACeilingNotAnAllocation) {
  tmslist<uint8_t> raw;
  for (int i = 0; i < 200000; ++i) raw.PushBack(uint8_t((i * 7919) >> 3));
  const uint64_t gib = uint64_t(1) << 30;

  tmslist<uint8_t> lzham;
  ASSERT_TRUE(tmcompress::Compress(raw, lzham));
  tmslist<uint8_t> lzham_cut;
  lzham_cut.AppendBytes(lzham.Data(), 200);
  for (int i = 0; i < 8; ++i) lzham_cut[8 + i] = uint8_t(gib >> (8 * i));  // the header's output size

  uLongf zlib_size = compressBound(uLong(raw.Count()));
  std::vector<uint8_t> zlib_stream(zlib_size);
  ASSERT_EQ(compress2(zlib_stream.data(), &zlib_size, raw.Data(), uLong(raw.Count()), 9), Z_OK);
  tmslist<uint8_t> zlib_cut;
  zlib_cut.AppendBytes(zlib_stream.data(), 200);

  const struct {
    const char* form;
    std::string image;
    const char* line;
  } cases[] = {
      {"lzham", Container(lzham_cut, gib), "ERROR:  (lzham_lib_decompress failed with status "},
      {"zlib", Container(zlib_cut, gib), "ERROR:  tinfl_decompress() failed with status -1!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_LT(c.image.size(), 500u);
    const uint64_t before = PeakKiB();
    hostile_holder holder;
    EXPECT_FALSE(Load(c.image, Typed(holder), "short.qgd"));
    EXPECT_LT(PeakKiB() - before, 64u * 1024) << "KiB";
    EXPECT_NE(HistoryNarrow().find(c.line), std::string::npos) << HistoryNarrow();
  }
}

}  // namespace

// --- a container that honestly holds far more than the reader takes -------------------

// A zlib stream of `bytes` zero bytes, built bit by bit (deflating a gigabyte would
// take seconds): one fixed-Huffman block of a literal 0 followed by copies of 258
// bytes at distance 1, then the Adler-32 of the zeros.
tmslist<uint8_t> ZlibZeros(uint64_t bytes) {
  tmslist<uint8_t> out;
  uint64_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t value, int n) {  // least significant bit first
    bits |= uint64_t(value) << count;
    count += n;
    while (count >= 8) {
      out.PushBack(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  auto put_code = [&](uint32_t code, int n) {  // Huffman codes go most significant bit first
    for (int i = n - 1; i >= 0; --i) put((code >> i) & 1, 1);
  };
  out.PushBack(0x78);
  out.PushBack(0x01);
  put(1, 1);            // last block
  put(1, 2);            // fixed Huffman codes
  put_code(0x30, 8);    // literal 0
  uint64_t left = bytes - 1;
  while (left >= 258 + 3 || left == 258) {
    put_code(0xC5, 8);  // length 258 (symbol 285)
    put_code(0, 5);     // distance 1
    left -= 258;
  }
  while (left != 0) {
    put_code(0x30, 8);
    --left;
  }
  put_code(0, 7);  // end of block
  if (count != 0) put(0, 8 - count);
  const uint32_t adler = uint32_t(bytes % 65521) << 16 | 1;
  for (int i = 3; i >= 0; --i) out.PushBack(uint8_t(adler >> (8 * i)));
  return out;
}

// 7 MB of zlib data that truly inflate to the 1 GiB they declare: the zeros are no
// record tree, which shows in the first megabyte, so the load stops there with
// one line naming the file instead of inflating the whole gigabyte first.
TEST(HostileFiles, HonestHugeContainerFailsAtItsFirstWrongRecord) {
  const uint64_t gib = uint64_t(1) << 30;
  const tmslist<uint8_t> zeros = ZlibZeros(gib);
  {
    // The stream is what it claims (checked on a small one of the same making).
    tmslist<uint8_t> small_out;
    ASSERT_TRUE(tmcompress::Inflate(ZlibZeros(100000), small_out, 0));
    ASSERT_EQ(small_out.Count(), 100000u);
  }
  const uint64_t before = PeakKiB();
  hostile_holder holder;
  EXPECT_FALSE(Load(Container(zeros, gib), Typed(holder), "zeros.qgd"));
  EXPECT_LT(PeakKiB() - before, 64u * 1024) << "KiB";
  EXPECT_NE(HistoryNarrow().find(
                "ERROR:  (tm2file::Load failed. file 'zeros.qgd' is damaged: a record is smaller than its 32-byte head)\n"),
            std::string::npos)
      << HistoryNarrow();
  EXPECT_EQ(HistoryNarrow().find("tinfl_decompress"), std::string::npos) << HistoryNarrow();
}
