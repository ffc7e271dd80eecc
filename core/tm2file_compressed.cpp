#include "core/tm2file_compressed.h"

#include <zlib.h>

#include <cstring>
#include <utility>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmcompress.h"
#include "core/tmedc.h"
#include "core/tmendian.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"

namespace {

constexpr tmliteral log_tag{"tmfile_properties_compressed"};

using tmendian::ReadLe64;

// Sets the little-endian number at `at` of bytes.
void Patch(tmslist<uint8_t>& bytes, uint64_t at, uint64_t value) {
  for (uint64_t i = 0; i < 8; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Where the Compressed data begin in a container: the file and object records'
// headers, four scalar leaves of 40 bytes and the Compressed leaf's header.
constexpr uint64_t kDataOffset = 32 + 32 + 4 * 40 + 32;

void LogChecksumMismatch(const tmstring& path, const tm2file_compressed& record) {
  tmlog_argument_list arguments;
  arguments.AddString(&path)
      .AddUInt64(record.SizeCompressed)
      .AddUInt64(record.SizeCompressed)
      .AddUInt64(record.ChecksumCompressed);
  tmlog::Write(true, log_tag, "error loading file '%s':  size(%u,%u) -> checksums don't match\n", arguments);
}

}  // namespace

void tm2file_compressed::RegisterMembers(tm2typeinfo<tm2file_compressed>& type) {
  type.AddMember("SizeUncompressed", &tm2file_compressed::SizeUncompressed);
  type.AddMember("SizeCompressed", &tm2file_compressed::SizeCompressed);
  type.AddMember("ChecksumUncompressed", &tm2file_compressed::ChecksumUncompressed);
  type.AddMember("ChecksumCompressed", &tm2file_compressed::ChecksumCompressed);
  type.AddListMember("Compressed", &tm2file_compressed::Compressed);
}

uint32_t tm2file_compressed::Crc32(const uint8_t* data, uint64_t length) {
  return uint32_t(crc32_z(crc32_z(0, nullptr, 0), data, size_t(length)));
}

bool tm2file_compressed::IsWorthCompressing(uint64_t compressed_length, uint64_t raw_length, bool keyed) {
  return keyed || double(compressed_length) < 0.96 * double(raw_length);
}

bool tm2file_compressed::Save(tm2file& file, tmstring path, const tm2typeinfobase& type, void* object,
                              tmstring key) {
  // The file is built in one list: room for the container's records up to its
  // Compressed data, then the compressed stream as the compressor makes it from the
  // object record, which is never whole in memory. The records in front are filled
  // once the sizes are known.
  file.image.Clear();
  tmslist<uint8_t> bytes;
  bytes.AssignFill(kDataOffset, 0);
  uint32_t raw_crc = Crc32(nullptr, 0);
  uint64_t raw_length = 0;
  bool compressed = false;
  {
    tmcompress::stream_compressor compressor(bytes);
    raw_length = tm2file::StreamBinaryObject(type, object, [&](const uint8_t* data, uint64_t size) {
      raw_crc = uint32_t(crc32_z(raw_crc, data, size_t(size)));
      compressor.Write(data, size);
    });
    compressed = compressor.Finish();
  }
  if (!compressed) {
    tmlog_argument_list arguments;
    arguments.AddString(&path).AddUInt64(raw_length);
    tmlog::Write(true, log_tag, "failed to compress data for '%s'.  size = %u\n", arguments);
    return false;
  }

  tm2file_compressed record;
  record.SizeUncompressed = raw_length;
  record.SizeCompressed = bytes.Count() - kDataOffset;
  const bool keyed = !key.IsEmpty();
  if (!IsWorthCompressing(record.SizeCompressed, raw_length, keyed)) {
    tmlog_argument_list arguments;
    arguments.AddString(&path).AddUInt64(record.SizeCompressed).AddUInt64(raw_length);
    tmlog::Write(false, log_tag, "INFORMATION:  compression of '%s' not worth it -> %u -> %u\n", arguments);
    tmslist<uint8_t>().Swap(bytes);
    return file.SaveBinary(std::move(path), type, object, false, tmstring());
  }
  record.ChecksumUncompressed = raw_crc;
  record.ChecksumCompressed = Crc32(bytes.Data() + kDataOffset, record.SizeCompressed);

  // The records in front of the data, as the writer makes them for a container whose
  // Compressed list is empty; the data then only change the sizes of the file record,
  // the object record and the Compressed record, which is the last one.
  tmslist<uint8_t> front;
  tm2file::WriteBinary(front, tm2typeinfo<tm2file_compressed>::Instance(), &record);
  if (keyed || front.Count() != kDataOffset) {
    // Enciphering pads the data: such a container is written the ordinary way.
    record.Compressed.AssignBytes(bytes.Data(), kDataOffset, record.SizeCompressed);
    tmslist<uint8_t>().Swap(bytes);
    if (keyed && !tmedc::Encrypt(record.Compressed, key)) return false;
    tm2file::WriteBinary(bytes, tm2typeinfo<tm2file_compressed>::Instance(), &record);
    return tmsysfile::WriteAll(path, bytes);
  }
  static const uint8_t zeros[8] = {};
  const uint64_t leaf = 32 + record.SizeCompressed;
  const uint64_t padded = (leaf + 7) & ~uint64_t(7);
  bytes.AppendBytes(zeros, padded - leaf);
  std::memcpy(bytes.Data(), front.Data(), kDataOffset);
  Patch(bytes, 16, bytes.Count());
  Patch(bytes, 32 + 16, bytes.Count() - 32);
  Patch(bytes, kDataOffset - 32 + 16, leaf);
  Patch(bytes, kDataOffset - 32 + 24, padded);
  return tmsysfile::WriteAll(path, bytes);
}

bool tm2file_compressed::Load(tm2file& file, tmstring path, tm2typed_pointer target, tmstring key) {
  tmslist<uint8_t>& image = file.image;
  tm2file_compressed record;
  // A container whose length field is wrong stays a zero record, whose empty data then
  // fail to decompress.
  if (image.Count() >= 64 && ReadLe64(image.Data() + 16) == image.Count()) {
    tm2typed_pointer container{&tm2typeinfo<tm2file_compressed>::Instance(), &record};
    if (!tm2file::ReadBinaryObject(image, ReadLe64(image.Data() + 24), container, path)) return false;
  }

  if (!key.IsEmpty()) {
    if (record.Compressed.Count() < record.SizeCompressed) {
      tmlog_argument_list arguments;
      arguments.AddString(&path).AddUInt64(record.Compressed.Count()).AddUInt64(record.SizeCompressed);
      tmlog::Write(true, log_tag, "error loading file '%s':  size(%u,%u) -> compressed data cut short\n",
                   arguments);
      return false;
    }
    if (!tmedc::Decrypt(record.Compressed, key)) return false;
    if (record.Compressed.Count() != record.SizeCompressed) {
      tmslist<uint8_t> cut;
      cut.AssignBytes(record.Compressed.Data(), 0, record.SizeCompressed);
      record.Compressed.Swap(cut);
    }
  }
  // Also without a key: a damaged file must not load as success with wrong data.
  if (Crc32(record.Compressed.Data(), record.Compressed.Count()) != record.ChecksumCompressed) {
    LogChecksumMismatch(path, record);
    return false;
  }

  // The record tree is judged while it arrives, so a container that declares (or
  // truly holds) far more data than the reader would take fails at its first wrong
  // record instead of after unpacking all of it.
  const tmcompress::output_check check = [&target, &path](const tmslist<uint8_t>& data, uint64_t available,
                                                          uint64_t length) {
    return tm2file::CheckBinaryPrefix(data, available, length, target.type, path);
  };
  if (!tmcompress::Decompress(record.Compressed, image, record.SizeUncompressed, check)) return false;
  return tm2file::ReadBinaryObject(image, 0, target, path);
}
