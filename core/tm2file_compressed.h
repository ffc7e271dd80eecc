#pragma once
// Compressed property file: the object's binary object record, compressed by tmcompress
// and stored with its sizes and CRC-32 checksums in a tmfile_compressed record, which is
// itself written as a binary property file. Its fixed type id is what a reader sees in
// the first 8 bytes of the file.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

class tm2file;

struct tm2file_compressed {
  static constexpr tmliteral kTypeName{"tmfile_compressed"};
  static constexpr uint64_t kTypeId = 0xb7eb3cb7c724feb5ull;  // not the hash of the name

  uint64_t SizeUncompressed = 0;      // length of the object record
  uint64_t SizeCompressed = 0;        // length of the compressed data, without cipher padding
  uint32_t ChecksumUncompressed = 0;  // CRC-32 of the object record
  uint32_t ChecksumCompressed = 0;    // CRC-32 of the compressed data before enciphering
  tmslist<uint8_t> Compressed;        // tmcompress output, enciphered when keyed

  static void RegisterMembers(tm2typeinfo<tm2file_compressed>& type);

  // Writes object compressed to path; the plain binary form when compression gains too
  // little and no key is given. The object record goes through the compressor as it is
  // made and is never whole in memory; file's image is left empty.
  static bool Save(tm2file& file, tmstring path, const tm2typeinfobase& type, void* object, tmstring key);

  // Reads the container in file's image into target; the image then holds the object
  // record. The target is touched only once the data are known to be sound.
  static bool Load(tm2file& file, tmstring path, tm2typed_pointer target, tmstring key);

  // Whether compressed bytes of raw data are worth storing as a container: always with a
  // key, otherwise only below 96 % of the raw length.
  static bool IsWorthCompressing(uint64_t compressed_length, uint64_t raw_length, bool keyed);

  // Standard reflected CRC-32 (zlib, PNG) of the bytes.
  static uint32_t Crc32(const uint8_t* data, uint64_t length);
};
