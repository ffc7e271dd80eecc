/*
 * Turns a key string into key bytes, keys a Blowfish state from the initial tables, then enciphers
 * or deciphers a byte list in place, 8 bytes at a time. Encrypt and Decrypt each build a fresh
 * state on the stack and check their input before touching the data. A refused call leaves the
 * list as it was.
 */
#include "core/tmedc.h"

#include <cstring>

#include "core/tmlog.h"

namespace {

// Four S-box lookups indexed by the bytes of x, high byte first, combined as add, xor, add, all
// wrapping modulo 2^32.
inline uint32_t F(const tmedc_state& st, uint32_t x) {
  return ((st.s[0][x >> 24] + st.s[1][(x >> 16) & 255]) ^ st.s[2][(x >> 8) & 255]) + st.s[3][x & 255];
}

inline uint32_t LoadLe32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void StoreLe32(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

}  // namespace

namespace tmedc {

void EncipherBlock(const tmedc_state& st, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= st.p[i];
    r ^= F(st, l);
    uint32_t t = l;
    l = r;
    r = t;
  }
  uint32_t t = l;  // undo the last exchange
  l = r;
  r = t;
  r ^= st.p[16];
  l ^= st.p[17];
  left = l;
  right = r;
}

void DecipherBlock(const tmedc_state& st, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Uses P entries 17 down to 2 in the rounds and then 1 and 0, so each step of EncipherBlock is
  // undone in reverse order.
  for (int i = 17; i > 1; --i) {
    l ^= st.p[i];
    r ^= F(st, l);
    uint32_t t = l;
    l = r;
    r = t;
  }
  uint32_t t = l;
  l = r;
  r = t;
  r ^= st.p[1];
  l ^= st.p[0];
  left = l;
  right = r;
}

void KeySchedule(tmedc_state& st, const uint8_t* key, size_t length) {
  std::memcpy(st.p, tmedc_state::initial_p, sizeof st.p);
  std::memcpy(st.s, tmedc_state::initial_s, sizeof st.s);
  if (length != 0) {
    size_t k = 0;
    for (int i = 0; i < 18; ++i) {
      uint32_t word = 0;
      for (int j = 0; j < 4; ++j) {
        // Bytes enter big-endian and k wraps at length. With a 3-byte key k0 k1 k2, the first word
        // is k0 k1 k2 k0 and the second is k1 k2 k0 k1.
        word = (word << 8) | key[k];
        if (++k == length) k = 0;
      }
      st.p[i] ^= word;
    }
  }
  // l and r carry on from one block to the next. Each encipherment uses the tables as rewritten so
  // far, with 9 blocks for P and 512 for the S-boxes.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncipherBlock(st, l, r);
    st.p[i] = l;
    st.p[i + 1] = r;
  }
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 256; i += 2) {
      EncipherBlock(st, l, r);
      st.s[b][i] = l;
      st.s[b][i + 1] = r;
    }
  }
}

void EncipherBytes(const tmedc_state& st, uint8_t* data, size_t count) {
  // Bytes past the last whole 8-byte block are left unchanged.
  for (size_t i = 0; i + 8 <= count; i += 8) {
    uint32_t l = LoadLe32(data + i), r = LoadLe32(data + i + 4);
    EncipherBlock(st, l, r);
    StoreLe32(data + i, l);
    StoreLe32(data + i + 4, r);
  }
}

void DecipherBytes(const tmedc_state& st, uint8_t* data, size_t count) {
  for (size_t i = 0; i + 8 <= count; i += 8) {
    uint32_t l = LoadLe32(data + i), r = LoadLe32(data + i + 4);
    DecipherBlock(st, l, r);
    StoreLe32(data + i, l);
    StoreLe32(data + i + 4, r);
  }
}

size_t KeyBytes(const tmstring& key, uint8_t (&out)[key_bytes_max]) {
  size_t n = 0;
  // n is checked before each unit. A unit of 256 or more can therefore take n from 254 to 256,
  // exactly key_bytes_max.
  for (uint64_t i = 0; i < key.Length() && n < 255; ++i) {
    const char16_t unit = key[i];
    out[n++] = uint8_t(unit & 0xFF);
    if (unit >= 256) out[n++] = 0;
  }
  return n;
}

namespace {

// Builds the keyed state, or logs and returns false for an empty key (the schedule
// needs at least one key byte to cycle through).
bool MakeState(tmedc_state& st, const tmstring& key, const tmliteral& empty_key_message) {
  uint8_t bytes[key_bytes_max];
  const size_t n = KeyBytes(key, bytes);
  if (n == 0) {
    tmlog::Write(true, "tmedc", empty_key_message, tmlog_argument_list());
    return false;
  }
  KeySchedule(st, bytes, n);
  return true;
}

}  // namespace

bool Encrypt(tmslist<uint8_t>& data, const tmstring& key) {
  tmedc_state st;
  // The key is checked before padding, so an empty key leaves the list's length unchanged.
  if (!MakeState(st, key, "(empty key for ec)\n")) return false;
  while (data.Count() % 8 != 0) data.PushBack(0);
  EncipherBytes(st, data.Data(), data.Count());
  return true;
}

bool Decrypt(tmslist<uint8_t>& data, const tmstring& key) {
  // Checked before any key work: deciphering cannot remove or add padding.
  if (data.Count() % 8 != 0) {
    tmlog_argument_list args;
    args.AddUInt64(data.Count());
    tmlog::Write(true, "tmedc", "(wrong size for dc(%u)\n", args);
    return false;
  }
  tmedc_state st;
  if (!MakeState(st, key, "(empty key for dc)\n")) return false;
  DecipherBytes(st, data.Data(), data.Count());
  return true;
}

}  // namespace tmedc
