/*
 * Checks tmedc's 8-byte block cipher against fixed known answers, then its padding, empty-input,
 * refusal and key-derivation rules. Test data is written as hex: FromHex turns it into bytes,
 * SwapHalves reorders each 4-byte group into the stored order, and KeyOfBytes builds a key whose
 * units each give one byte. Encrypt and Decrypt work in place on a tmslist. On input they refuse,
 * they return false and leave the data as it was, and a refused Decrypt also writes an error line
 * that one test reads back from the tmlog history.
 */
#include "core/tmedc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tmlog.h"
#include "tests/support/log_in_memory_env.h"

namespace {

using orvex_test::ListOf;
using orvex_test::VectorOf;

// Reads two hex digits at a time. An odd last digit is ignored because i + 1 must still lie inside
// the string, and a pair that is not hex makes std::stoul throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The published vectors write each 32-bit half big-endian; our blocks hold the halves
// little-endian, so every 4-byte group is reversed.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> b) {
  // Only whole 4-byte groups are reversed, so for a 6-byte input the last two bytes stay put.
  // Swapping 0 with 3 and 1 with 2 turns 4E F9 97 45 into 45 97 F9 4E.
  for (size_t i = 0; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

// A key whose units are the given bytes (each unit below 256 gives exactly its byte,
// 0 included).
tmstring KeyOfBytes(const std::vector<uint8_t>& bytes) {
  tmstring key;
  // Each byte becomes one 16-bit unit below 256, so the key derivation gives back exactly these
  // bytes.
  for (uint8_t b : bytes) key.AppendWideChar(char16_t(b));
  return key;
}

// All three fields are hex text read by FromHex, and cipher is in the same half order as plain.
struct known_answer {
  const char* key;    // key bytes, hex
  const char* plain;  // block, published (big-endian halves) hex
  const char* cipher;
};

const known_answer known_answers[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    // 26-byte key "abcdefghijklmnopqrstuvwxyz", block "BLOWFISH"
    {"6162636465666768696A6B6C6D6E6F707172737475767778797A", "424C4F5746495348", "324ED0FEF413A203"},
};

// Spot-checks the ends of the tables: P entries 0 and 17, then S[0][0] and S[3][255]. A shifted or
// cut table changes at least one of them.
TEST(tmedc, TablesAreTheDigitsOfPi) {
  EXPECT_EQ(tmedc_state::initial_p[0], 0x243F6A88u);
  EXPECT_EQ(tmedc_state::initial_p[17], 0x8979FB1Bu);
  EXPECT_EQ(tmedc_state::initial_s[0][0], 0xD1310BA6u);
  EXPECT_EQ(tmedc_state::initial_s[3][255], 0x3AC372E6u);
}

// Each case enciphers in place and compares against the cipher with reversed halves. It then
// deciphers that result and must get the plain block back, so both directions are checked with one
// key.
TEST(tmedc, KnownAnswersWithLittleEndianHalves) {
  for (const known_answer& c : known_answers) {
    SCOPED_TRACE(c.key);
    const tmstring key = KeyOfBytes(FromHex(c.key));
    tmslist<uint8_t> data = ListOf(SwapHalves(FromHex(c.plain)));
    ASSERT_TRUE(tmedc::Encrypt(data, key));
    EXPECT_EQ(VectorOf(data), SwapHalves(FromHex(c.cipher)));
    ASSERT_TRUE(tmedc::Decrypt(data, key));
    EXPECT_EQ(VectorOf(data), SwapHalves(FromHex(c.plain)));
  }
}

// The expected bytes are the first row's cipher, 4EF99745 6198DD78, with each 4-byte group
// reversed. They are written out by hand so the stored order is checked without SwapHalves.
TEST(tmedc, AllZeroVectorAsStoredBytes) {
  tmslist<uint8_t> data;
  data.AssignFill(8, 0);
  ASSERT_TRUE(tmedc::Encrypt(data, KeyOfBytes(std::vector<uint8_t>(8, 0))));
  EXPECT_EQ(VectorOf(data), (std::vector<uint8_t>{0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61}));
}

TEST(tmedc, BlocksAreIndependent) {
  // ECB: two equal blocks encipher to two equal blocks.
  tmslist<uint8_t> data = ListOf(FromHex("00112233445566770011223344556677"));
  ASSERT_TRUE(tmedc::Encrypt(data, tmstring("secret")));
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8),
            std::vector<uint8_t>(data.begin() + 8, data.end()));
}

// 13 bytes round up to 16. Decrypt returns all 16 bytes, ending in three zeros, so a caller must
// keep the original length itself. The key's unit U+00E9 is below 256 and gives the single byte
// 0xE9.
TEST(tmedc, PadsToWholeBlocksAndKeepsThePaddingOnDecrypt) {
  const std::vector<uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  tmslist<uint8_t> data = ListOf(plain);
  const tmstring key(u"k\u00e9y");
  ASSERT_TRUE(tmedc::Encrypt(data, key));
  EXPECT_EQ(data.Count(), 16u);
  ASSERT_TRUE(tmedc::Decrypt(data, key));
  std::vector<uint8_t> padded = plain;
  padded.resize(16, 0);
  EXPECT_EQ(VectorOf(data), padded);
}

// Zero bytes already count as a whole number of blocks, so both calls succeed and add nothing.
TEST(tmedc, EmptyListStaysEmpty) {
  tmslist<uint8_t> data;
  ASSERT_TRUE(tmedc::Encrypt(data, tmstring("key")));
  EXPECT_EQ(data.Count(), 0u);
  EXPECT_TRUE(tmedc::Decrypt(data, tmstring("key")));
  EXPECT_EQ(data.Count(), 0u);
}

// 12 is not a multiple of 8, so Decrypt returns false, keeps the bytes as they were and logs an
// error tagged tmedc that names the size.
TEST(tmedc, DecryptRefusesAPartialBlock) {
  const std::vector<uint8_t> bytes(12, 0xAB);
  tmslist<uint8_t> data = ListOf(bytes);
  EXPECT_FALSE(tmedc::Decrypt(data, tmstring("key")));
  EXPECT_EQ(VectorOf(data), bytes);
  const std::string history = [] {
    const tmstring h = tmlog::GetHistory();
    return std::string(h.Data(), h.Data() + h.Length());
  }();
  EXPECT_NE(history.find("-tmedc:"), std::string::npos) << history;
  EXPECT_NE(history.find("ERROR:  (wrong size for dc(12)\n"), std::string::npos) << history;
}

// An empty key is refused in both directions. Even the 9-byte list, which Encrypt would otherwise
// pad, comes back unchanged.
TEST(tmedc, EmptyKeyIsRefused) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  tmslist<uint8_t> data = ListOf(bytes);
  EXPECT_FALSE(tmedc::Encrypt(data, tmstring()));
  EXPECT_EQ(VectorOf(data), bytes);
  tmslist<uint8_t> block = ListOf(FromHex("0102030405060708"));
  EXPECT_FALSE(tmedc::Decrypt(block, tmstring()));
  EXPECT_EQ(VectorOf(block), FromHex("0102030405060708"));
}

TEST(tmedc, KeyBytesFromUnits) {
  uint8_t bytes[tmedc::key_bytes_max];
  ASSERT_EQ(tmedc::KeyBytes(tmstring(u"a\u00ff\u0141b"), bytes), 5u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{0x61, 0xFF, 0x41, 0x00, 0x62}));

  // Derivation stops once 255 bytes exist; a last two-byte unit may make it 256.
  EXPECT_EQ(tmedc::KeyBytes(tmstring(std::u16string(300, u'a').c_str()), bytes), 255u);
  // 254 one-byte units come first. U+0141 then adds two bytes to reach 256, and the final 'z' is
  // never taken.
  std::u16string two_byte_end(254, u'a');
  two_byte_end += u'\u0141';
  two_byte_end += u'z';
  EXPECT_EQ(tmedc::KeyBytes(tmstring(two_byte_end.c_str()), bytes), 256u);
  EXPECT_EQ(bytes[254], 0x41);
  EXPECT_EQ(bytes[255], 0x00);
}

// U+0141 keys exactly like the bytes 41 00 and unlike 41 01, so the unit's high byte plays no part
// in the key.
TEST(tmedc, WideUnitKeysTheSameAsItsTwoBytes) {
  const std::vector<uint8_t> plain = FromHex("0011223344556677");
  tmslist<uint8_t> wide = ListOf(plain), bytes = ListOf(plain), other = ListOf(plain);
  ASSERT_TRUE(tmedc::Encrypt(wide, tmstring(u"\u0141")));
  ASSERT_TRUE(tmedc::Encrypt(bytes, KeyOfBytes({0x41, 0x00})));
  ASSERT_TRUE(tmedc::Encrypt(other, KeyOfBytes({0x41, 0x01})));
  EXPECT_EQ(VectorOf(wide), VectorOf(bytes));
  EXPECT_NE(VectorOf(wide), VectorOf(other));
}

}  // namespace
