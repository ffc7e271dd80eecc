// Binary property file images spelled out by hand, for tests that compare a
// writer's bytes with the record rules or feed a reader records no writer makes.
// Every number is little-endian u64; every record starts with the 32-byte head
// {type id, tag, size, fourth}.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/tmliteral.h"

namespace orvex_test {

class record_builder {
 public:
  // Tags of the file and object records; fixed ids of the basic types.
  static constexpr uint64_t kFileTag = 0xec5f6d20cb86e3c3ull;
  static constexpr uint64_t kObjectTag = 0x26d45b846b0825ceull;  // hash of "object"
  static constexpr uint64_t kBool = 0xc101010101010101ull;
  static constexpr uint64_t kInt32 = 0xc34634723ed123a2ull;
  static constexpr uint64_t kUInt8 = 0x020202020256769eull;
  static constexpr uint64_t kUInt32 = 0xc23e709884af8c9eull;
  static constexpr uint64_t kUInt64 = 0xf382702ad28e62bcull;
  static constexpr uint64_t kFloat32 = 0xb8eaac75a0647f08ull;
  static constexpr uint64_t kFloat64 = 0xb82349a9e5cba34full;
  static constexpr uint64_t kMatrix4Float64 = 0x39890127a0ef821aull;
  static constexpr uint64_t kString8 = 0xa428768cbd736e62ull;

  // The literal hash of a type or member name: its id or tag.
  static uint64_t Hash(const char* name) { return tmliteral::FromCString(name).hash; }

  std::vector<uint8_t> bytes;

  record_builder& U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  record_builder& Bytes(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  record_builder& Bytes(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // A head with the numbers as given (for expectations worked out by hand and
  // for damaged records).
  record_builder& Head(uint64_t type, uint64_t tag, uint64_t size, uint64_t fourth) {
    return U64(type).U64(tag).U64(size).U64(fourth);
  }
  record_builder& Set64(size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }

  // A composite record (file, object, list, element, contained object): Open
  // writes its head, Close sets size to everything since and fourth to 32.
  size_t Open(uint64_t type, uint64_t tag) {
    const size_t at = bytes.size();
    Head(type, tag, 0, 0);
    return at;
  }
  record_builder& Close(size_t at) {
    Set64(at + 16, bytes.size() - at);
    return Set64(at + 24, 32);
  }
  // A leaf: size 32 + payload, fourth and the zero padding up to a multiple of 8.
  record_builder& Leaf(uint64_t type, uint64_t tag, const std::vector<uint8_t>& payload) {
    const size_t at = bytes.size();
    Head(type, tag, 32 + payload.size(), 0);
    Bytes(payload);
    while ((bytes.size() - at) % 8 != 0) bytes.push_back(0);
    return Set64(at + 24, bytes.size() - at);
  }
  record_builder& Leaf(uint64_t type, const char* member, const std::vector<uint8_t>& payload) {
    return Leaf(type, Hash(member), payload);
  }

  // Payloads: a string8 value (count, bytes, zeros up to a multiple of 8) and the
  // memory image of values (the test host is little-endian).
  static std::vector<uint8_t> String8(const char* s) {
    std::vector<uint8_t> p;
    const uint64_t n = std::strlen(s);
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(n >> (8 * i)));
    p.insert(p.end(), s, s + n);
    while (p.size() % 8 != 0) p.push_back(0);
    return p;
  }
  template <class T>
  static std::vector<uint8_t> Raw(std::initializer_list<T> values) {
    std::vector<uint8_t> p;
    for (const T& v : values) {
      const auto* b = reinterpret_cast<const uint8_t*>(&v);
      p.insert(p.end(), b, b + sizeof(T));
    }
    return p;
  }
};

}  // namespace orvex_test
