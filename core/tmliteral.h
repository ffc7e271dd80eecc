#pragma once

#include <cstddef>
#include <cstdint>

// A constant text that carries its own 64-bit hash. Used as type name,
// property name, log tag and log format; lookups by name compare the hashes.
//
// The hash is FNV-1a 64 over the text *and its terminating NUL*, each byte
// sign-extended to 64 bits before it is mixed in. Stored files carry these
// hashes, so the rule (including the sign extension of bytes >= 0x80) is part
// of the file format.
struct tmliteral {
  static constexpr uint64_t kHashBasis = 0xcbf29ce484222325ull;
  static constexpr uint64_t kHashPrime = 0x100000001b3ull;

  const char* text;
  uint32_t length;
  uint64_t hash;

  static constexpr uint64_t MixByte(uint64_t h, uint8_t byte) {
    const uint64_t widened = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(byte)));
    return (h ^ widened) * kHashPrime;
  }

  // Hash over n characters followed by the NUL byte (a NUL mixes in as 0).
  static constexpr uint64_t HashText(const char* s, uint64_t n) {
    uint64_t h = kHashBasis;
    for (uint64_t i = 0; i < n; ++i) h = MixByte(h, static_cast<uint8_t>(s[i]));
    return MixByte(h, 0);
  }

  // The same rule over 16-bit units, taking the low 8 bits of each unit as the
  // byte: this is how names read from text files are matched against literals.
  static constexpr uint64_t HashUnits(const char16_t* s, uint64_t n) {
    uint64_t h = kHashBasis;
    for (uint64_t i = 0; i < n; ++i) h = MixByte(h, static_cast<uint8_t>(s[i] & 0xFF));
    return MixByte(h, 0);
  }

  constexpr tmliteral() : text(""), length(0), hash(HashText("", 0)) {}

  // From a string literal: the length is the array's size minus its final NUL,
  // so an inner NUL is still covered by the hash.
  template <std::size_t N>
  constexpr tmliteral(const char (&s)[N])  // NOLINT: implicit on purpose
      : text(s), length(static_cast<uint32_t>(N - 1)), hash(HashText(s, N - 1)) {}

  // From text of a known length; text[n] must be a NUL.
  constexpr tmliteral(const char* s, uint32_t n) : text(s), length(n), hash(HashText(s, n)) {}

  // From a NUL-terminated text whose length is not known at the call site.
  static constexpr tmliteral FromCString(const char* s) {
    uint32_t n = 0;
    if (s == nullptr) return tmliteral();
    while (s[n] != '\0') ++n;
    return tmliteral(s, n);
  }
};

// "name"_tml is a literal whose hash is guaranteed to be computed by the compiler.
template <std::size_t N>
struct tmliteral_text {
  char chars[N];
  consteval tmliteral_text(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};

template <tmliteral_text T>
struct tmliteral_storage {
  static constexpr tmliteral_text<sizeof(T.chars)> text = T;
  static constexpr tmliteral value{text.chars, static_cast<uint32_t>(sizeof(T.chars) - 1)};
};

template <tmliteral_text T>
consteval const tmliteral& operator""_tml() {
  return tmliteral_storage<T>::value;
}
