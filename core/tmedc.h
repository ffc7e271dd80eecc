#pragma once
// Buffer cipher: Blowfish (16 rounds, 64-bit blocks, the standard key schedule) in ECB
// mode over a byte list, keyed by a tmstring. Unlike the published convention, each
// 8-byte block is read as two little-endian 32-bit halves, left half first.

#include <cstddef>
#include <cstdint>

#include "core/tmslist.h"
#include "core/tmstring.h"

struct tmedc_state {
  uint32_t p[18];
  uint32_t s[4][256];

  static const uint32_t initial_p[18];
  static const uint32_t initial_s[4][256];
};

namespace tmedc {

// Longest key byte sequence taken from a key string (a last two-byte unit may reach 256).
constexpr size_t key_bytes_max = 256;

// Standard Blowfish key setup from the initial tables; key bytes are used cyclically,
// four at a time, big-endian. An empty key leaves the initial tables unkeyed.
void KeySchedule(tmedc_state& state, const uint8_t* key, size_t length);

void EncipherBlock(const tmedc_state& state, uint32_t& left, uint32_t& right);
void DecipherBlock(const tmedc_state& state, uint32_t& left, uint32_t& right);

// Enciphers / deciphers whole 8-byte blocks in place; count must be a multiple of 8.
void EncipherBytes(const tmedc_state& state, uint8_t* data, size_t count);
void DecipherBytes(const tmedc_state& state, uint8_t* data, size_t count);

// Key bytes of a key string: each unit gives its low byte, a unit of 256 or more its
// low byte and then a 0 byte; derivation stops once 255 bytes exist. Returns the count.
size_t KeyBytes(const tmstring& key, uint8_t (&out)[key_bytes_max]);

// Pads data with zero bytes to a multiple of 8 and enciphers it in place. An empty
// key is refused (error line, false) and the data stay as they were.
bool Encrypt(tmslist<uint8_t>& data, const tmstring& key);

// Deciphers data in place; padding is not removed. A length that is not a multiple
// of 8, or an empty key, is refused (error line, false) with the data untouched.
bool Decrypt(tmslist<uint8_t>& data, const tmstring& key);

}  // namespace tmedc
