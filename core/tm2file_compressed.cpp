#include "core/tm2file_compressed.h"

#include <zlib.h>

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
  tmslist<uint8_t>& raw = file.image;
  raw.Clear();
  tm2file::WriteBinaryObject(raw, type, object);

  tm2file_compressed record;
  if (!tmcompress::Compress(raw, record.Compressed)) {
    tmlog_argument_list arguments;
    arguments.AddString(&path).AddUInt64(raw.Count());
    tmlog::Write(true, log_tag, "failed to compress data for '%s'.  size = %u\n", arguments);
    return false;
  }

  const bool keyed = !key.IsEmpty();
  if (!IsWorthCompressing(record.Compressed.Count(), raw.Count(), keyed)) {
    tmlog_argument_list arguments;
    arguments.AddString(&path).AddUInt64(record.Compressed.Count()).AddUInt64(raw.Count());
    tmlog::Write(false, log_tag, "INFORMATION:  compression of '%s' not worth it -> %u -> %u\n", arguments);
    return file.SaveBinary(std::move(path), type, object, false, tmstring());
  }

  record.SizeUncompressed = raw.Count();
  record.SizeCompressed = record.Compressed.Count();
  record.ChecksumUncompressed = Crc32(raw.Data(), raw.Count());
  record.ChecksumCompressed = Crc32(record.Compressed.Data(), record.Compressed.Count());
  if (keyed && !tmedc::Encrypt(record.Compressed, key)) return false;

  tmslist<uint8_t> bytes;
  tm2file::WriteBinary(bytes, tm2typeinfo<tm2file_compressed>::Instance(), &record);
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
