#pragma once
// Little-endian numbers, as every binary file form stores them, read from bytes
// of any alignment on any host.

#include <cstdint>

namespace tmendian {

inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t ReadLe64(const uint8_t* p) { return uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32; }

}  // namespace tmendian
