// Binary property file: a tree of records with 32-byte headers
//
//   offset 0   type id   (element type for lists and arrays; dynamic type when polymorphic)
//   offset 8   tag       file record 0xec5f6d20cb86e3c3, object record hash("object"),
//                        property and element records the property's name hash
//   offset 16  size      composite: whole record with its children; leaf: 32 + payload
//   offset 24  fourth    composite: 32 (where the children begin); leaf: size rounded up to 8
//
// all numbers unsigned 64-bit little-endian, every record at a multiple of 8. The file is
// a file record whose only content is the object record of the root object.
//
// Every image read here is outside input. Before the target is touched the whole record
// tree that the read will visit is walked once without writing (a dry walk), so a damaged
// image gives one error line, false, and an untouched target.

#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2file_compressed.h"
#include "core/tm2propertyinfo.h"
#include "core/tmendian.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"

namespace {

constexpr uint64_t file_tag = 0xec5f6d20cb86e3c3ull;
constexpr uint64_t object_tag = 0x26d45b846b0825ceull;  // hash of "object"
constexpr uint64_t head_size = 32;

using tmendian::ReadLe64;

void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

// Appends a header with size and fourth 0; returns the record's start.
uint64_t BeginRecord(tmslist<uint8_t>& out, uint64_t type_id, uint64_t tag) {
  const uint64_t start = out.Count();
  uint8_t head[head_size] = {};
  PutLe64(head, type_id);
  PutLe64(head + 8, tag);
  out.AppendBytes(head, head_size);
  return start;
}

void EndComposite(tmslist<uint8_t>& out, uint64_t start) {
  PutLe64(out.Data() + start + 16, out.Count() - start);
  PutLe64(out.Data() + start + 24, head_size);
}

// Bytes the binary form of one value of a fixed-size basic type takes; 0 for other types.
uint64_t FixedValueSize(uint64_t type_id) {
  struct entry {
    uint64_t id;
    uint64_t size;
  };
  static constexpr entry sizes[] = {
      {tm2basic_value<bool>::kTypeId, tm2basic_value<bool>::kBinarySize},
      {tm2basic_value<int32_t>::kTypeId, tm2basic_value<int32_t>::kBinarySize},
      {tm2basic_value<uint8_t>::kTypeId, tm2basic_value<uint8_t>::kBinarySize},
      {tm2basic_value<uint32_t>::kTypeId, tm2basic_value<uint32_t>::kBinarySize},
      {tm2basic_value<uint64_t>::kTypeId, tm2basic_value<uint64_t>::kBinarySize},
      {tm2basic_value<float>::kTypeId, tm2basic_value<float>::kBinarySize},
      {tm2basic_value<double>::kTypeId, tm2basic_value<double>::kBinarySize},
      {tm2basic_value<tmvector3t<float>>::kTypeId, tm2basic_value<tmvector3t<float>>::kBinarySize},
      {tm2basic_value<tmvector2t<double>>::kTypeId, tm2basic_value<tmvector2t<double>>::kBinarySize},
      {tm2basic_value<tmvector3t<double>>::kTypeId, tm2basic_value<tmvector3t<double>>::kBinarySize},
      {tm2basic_value<tmmatrix4t<double>>::kTypeId, tm2basic_value<tmmatrix4t<double>>::kBinarySize},
      {tm2basic_value<tmquaternion<double>>::kTypeId, tm2basic_value<tmquaternion<double>>::kBinarySize},
  };
  for (const entry& e : sizes) {
    if (e.id == type_id) return e.size;
  }
  return 0;
}

// One string8 value at p: a count (its low 32 bits are the length) and that many bytes.
// Returns the bytes it takes with its padding, or 0 when the payload cannot hold it.
uint64_t String8Size(const uint8_t* p, uint64_t length) {
  if (length < 8) return 0;
  const uint64_t n = ReadLe64(p) & 0xFFFFFFFFu;
  if (n > length - 8) return 0;
  return 8 + RoundUp8(n);
}

// Whether a leaf payload holds the whole value it stands for. Lists and arrays of
// fixed-size values take whatever elements fit; a single value must be complete.
bool PayloadHoldsValue(const tm2propertyinfo& property, const uint8_t* payload, uint64_t length) {
  const tm2typeinfobase* value_type = property.GetValueTypeInfo();
  if (value_type == nullptr || property.IsArray()) return true;
  const uint64_t id = value_type->GetTypeId();
  const bool string8 = id == tm2basic_value<tmstring>::kTypeId;
  if (property.IsList()) {
    if (!string8) return true;
    for (uint64_t at = 0; at < length;) {
      const uint64_t size = String8Size(payload + at, length - at);
      if (size == 0) return false;
      at += size < length - at ? size : length - at;
    }
    return true;
  }
  if (string8) return String8Size(payload, length) != 0;
  return length >= FixedValueSize(id);
}

uint64_t TypeIdOf(const tm2typeinfobase* type) { return type != nullptr ? type->GetTypeId() : 0; }

void LogNullElement(const tm2propertyinfo& property, uint64_t index) {
  const tmstring name(property.GetName());
  tmlog_argument_list arguments;
  arguments.AddUInt64(index).AddString(&name);
  tmlog::Write(true, "tmfile_properties", "element %u of list '%s' is null: written with an empty body\n",
               arguments);
}

// Where the writer puts its records. Whole: appended to one list, each composite
// record's size filled in once its children are there. A record that goes out while
// it is made (into a compressor, without the whole record ever in memory) cannot be
// patched afterwards, so it is made twice: a measure pass adds up the size of every
// composite record (leaves are made in a scratch list and dropped), and a stream pass
// writes every header with its size and hands the bytes on in pieces. Both passes
// walk the object the same way, so the sizes are taken in the order they were made.
class record_writer {
 public:
  enum class mode { whole, measure, stream };
  using sink = std::function<void(const uint8_t*, uint64_t)>;
  static constexpr uint64_t kPiece = uint64_t(1) << 20;

  explicit record_writer(tmslist<uint8_t>& out) : out_(out), mode_(mode::whole) {}
  record_writer(tmslist<uint8_t>& scratch, std::vector<uint64_t>& sizes)
      : out_(scratch), mode_(mode::measure), sizes_(&sizes) {}
  record_writer(tmslist<uint8_t>& staging, std::vector<uint64_t>& sizes, const sink& to)
      : out_(staging), mode_(mode::stream), sizes_(&sizes), sink_(&to) {}

  // The measure pass is silent: what it would report, the stream pass reports.
  bool Quiet() const { return mode_ == mode::measure; }
  uint64_t MeasuredBytes() const { return total_; }

  uint64_t BeginComposite(uint64_t type_id, uint64_t tag) {
    if (mode_ == mode::whole) return BeginRecord(out_, type_id, tag);
    if (mode_ == mode::measure) {
      sizes_->push_back(total_);
      total_ += head_size;
      return sizes_->size() - 1;
    }
    uint8_t head[head_size];
    PutLe64(head, type_id);
    PutLe64(head + 8, tag);
    PutLe64(head + 16, (*sizes_)[next_++]);
    PutLe64(head + 24, head_size);
    out_.AppendBytes(head, head_size);
    return 0;
  }

  void EndComposite(uint64_t token) {
    if (mode_ == mode::whole) {
      ::EndComposite(out_, token);
    } else if (mode_ == mode::measure) {
      (*sizes_)[token] = total_ - (*sizes_)[token];
    } else {
      Flush(false);
    }
  }

  void Leaf(uint64_t type_id, uint64_t tag, const tm2propertyinfo& property, void* object) {
    const uint64_t start = BeginRecord(out_, type_id, tag);
    property.WriteBinary(out_, object);
    const uint64_t size = out_.Count() - start;
    static const uint8_t zeros[8] = {};
    out_.AppendBytes(zeros, RoundUp8(size) - size);
    PutLe64(out_.Data() + start + 16, size);
    PutLe64(out_.Data() + start + 24, RoundUp8(size));
    if (mode_ == mode::measure) {
      total_ += RoundUp8(size);
      out_.Clear();
    } else if (mode_ == mode::stream) {
      Flush(false);
    }
  }

  // Hands the staged bytes on once there are enough of them (all of them at the end).
  void Flush(bool all) {
    if (out_.Count() >= kPiece || (all && out_.Count() != 0)) {
      (*sink_)(out_.Data(), out_.Count());
      out_.Clear();
    }
  }

 private:
  tmslist<uint8_t>& out_;
  mode mode_;
  std::vector<uint64_t>* sizes_ = nullptr;
  const sink* sink_ = nullptr;
  uint64_t total_ = 0;
  uint64_t next_ = 0;
};

void WriteProperties(record_writer& out, const tm2typeinfobase& type, void* object);

void WriteObjectRecord(record_writer& out, uint64_t type_id, uint64_t tag, const tm2typeinfobase* type,
                       void* object) {
  const uint64_t start = out.BeginComposite(type_id, tag);
  if (type != nullptr && object != nullptr) WriteProperties(out, *type, object);
  out.EndComposite(start);
}

void WriteProperty(record_writer& out, const tm2propertyinfo& property, void* object) {
  const uint64_t tag = property.GetNameHash();
  tm2typeinfobase* value_type = property.GetValueTypeInfo();
  const bool polymorphic = property.IsPolymorphic();

  if (!property.IsObject()) {
    uint64_t type_id = TypeIdOf(value_type);
    if (polymorphic) {
      if (tm2typeinfobase* dynamic = property.GetDynamicTypeInfo(property.GetValueAddress(object)))
        type_id = dynamic->GetTypeId();
    }
    out.Leaf(type_id, tag, property, object);
    return;
  }

  if (property.IsList() || property.IsArray()) {
    const uint64_t start = out.BeginComposite(TypeIdOf(value_type), tag);
    const uint64_t count = property.GetElementCount(object);
    for (uint64_t i = 0; i < count; ++i) {
      void* element = property.GetElementAddress(object, i);
      tm2typeinfobase* element_type = value_type;
      if (polymorphic && element != nullptr) {
        if (tm2typeinfobase* dynamic = property.GetDynamicTypeInfo(element)) element_type = dynamic;
      }
      if (element == nullptr && !out.Quiet()) LogNullElement(property, i);
      WriteObjectRecord(out, TypeIdOf(element_type), tag, element_type, element);
    }
    out.EndComposite(start);
    return;
  }

  // An embedded object, or the pointee of an owned pointer (none: no record at all).
  void* value = property.GetValueAddress(object);
  if (property.IsPointer() && value == nullptr) return;
  tm2typeinfobase* type = value_type;
  if (polymorphic && value != nullptr) {
    if (tm2typeinfobase* dynamic = property.GetDynamicTypeInfo(value)) type = dynamic;
  }
  WriteObjectRecord(out, TypeIdOf(type), tag, type, value);
}

void WriteProperties(record_writer& out, const tm2typeinfobase& type, void* object) {
  for (tm2typeinfobase* base : type.GetBases()) WriteProperties(out, *base, object);
  for (tm2propertyinfo* property : type.GetProperties()) WriteProperty(out, *property, object);
}

// Reads (or, dry, only walks) the children of checked composite records. The dry walk
// also adds up what the read would make, so that a file of many small records standing
// for large objects is refused before anything is made.
//
// A dry walk may also look at an image still arriving: its first `available` bytes are
// there, and it will be `length` bytes long. The walk then stops without a problem at
// the first record that is not all there (Incomplete), judging the rest by the whole
// image's bounds.
class binary_reader {
 public:
  binary_reader(const tmslist<uint8_t>& data, bool dry)
      : binary_reader(data, data.Count(), data.Count(), dry) {}
  binary_reader(const tmslist<uint8_t>& data, uint64_t available, uint64_t length, bool dry)
      : data_(data), dry_(dry), available_(available), object_limit_(tm2file::ObjectBytesLimit(length)) {}

  const char* Problem() const { return problem_; }
  bool TooManyObjects() const { return object_bytes_ > object_limit_; }
  uint64_t ObjectBytes() const { return object_bytes_; }
  uint64_t ObjectLimit() const { return object_limit_; }
  uint64_t SkippedNotices() const { return skipped_notices_; }
  bool Incomplete() const { return incomplete_; }

  // The record at start must lie inside [start, end): a whole head, size at least
  // 32, and size rounded up to 8 inside the parent.
  bool CheckRecord(uint64_t start, uint64_t end, uint64_t& size) {
    if (end - start < head_size) return Fail("a record is cut off by the end of its parent");
    if (!Arrived(start + head_size)) return false;
    size = ReadLe64(data_.Data() + start + 16);
    if (size < head_size) return Fail("a record is smaller than its 32-byte head");
    if (size > end - start || RoundUp8(size) > end - start)
      return Fail("a record reaches past the end of its parent");
    return true;
  }

  // Reads the children of the checked composite record at start into object of type.
  bool Children(uint64_t start, tm2typeinfobase* type, void* object, int depth) {
    if (depth > tm2file::kMaxNestingDepth) return Fail("records are nested too deeply");
    const uint8_t* head = data_.Data() + start;
    const uint64_t size = ReadLe64(head + 16);
    const uint64_t fourth = ReadLe64(head + 24);
    if (fourth < head_size) return Fail("the children of a record overlap its head");
    const uint64_t end = start + size;
    for (uint64_t at = fourth < size ? start + fourth : end; at < end;) {
      uint64_t child_size = 0;
      if (!CheckRecord(at, end, child_size)) return false;
      if (!Child(at, type, object, depth)) return false;
      at += RoundUp8(child_size);
    }
    return true;
  }

 private:
  struct list_key {
    void* object;
    const tm2propertyinfo* property;
    bool operator==(const list_key&) const = default;
  };
  struct list_key_hash {
    size_t operator()(const list_key& key) const {
      return std::hash<const void*>()(key.object) * 31 + std::hash<const void*>()(key.property);
    }
  };

  bool Fail(const char* problem) {
    if (problem_ == nullptr) problem_ = problem;
    return false;
  }

  // Whether the image has arrived up to `end`; the walk stops where it has not.
  bool Arrived(uint64_t end) {
    if (end <= available_) return true;
    incomplete_ = true;
    return false;
  }

  // Dry walk: one object of type that the read would make.
  bool CountObject(const tm2typeinfobase* type) {
    object_bytes_ += (type != nullptr ? type->GetObjectSize() : 0) + tm2file::kObjectOverheadBytes;
    if (object_bytes_ > object_limit_) return Fail("its objects would take too much memory");
    return true;
  }

  void NoticeUnknown(const tm2typeinfobase& type) {
    if (notices_ >= tm2file::kMaxUnknownNotices) {
      ++skipped_notices_;
      return;
    }
    ++notices_;
    tmlog_argument_list arguments;
    arguments.AddLiteral(&type.GetName());
    tmlog::Write(false, "tmfile_properties", "property not found in this context %s\n", arguments);
  }

  bool Child(uint64_t at, tm2typeinfobase* type, void* object, int depth) {
    const uint8_t* head = data_.Data() + at;
    const uint64_t record_type = ReadLe64(head);
    const uint64_t tag = ReadLe64(head + 8);
    const uint64_t size = ReadLe64(head + 16);
    if (type == nullptr) return true;
    tm2propertyinfo* property = type->FindProperty(tag);
    if (property == nullptr) {
      if (!dry_) NoticeUnknown(*type);
      return true;
    }
    tm2typeinfobase* value_type = property->GetValueTypeInfo();
    const bool polymorphic = property->IsPolymorphic();

    if (!property->IsObject()) {
      if (dry_) {
        if (!Arrived(at + size)) return false;
        if (!PayloadHoldsValue(*property, head + head_size, size - head_size))
          return Fail("a value is shorter than its type needs");
      } else {
        property->ReadBinary(at + head_size, data_, size - head_size, object);
      }
      return true;
    }

    if (property->IsList() || property->IsArray()) {
      const uint64_t fourth = ReadLe64(head + 24);
      if (fourth < head_size) return Fail("the children of a record overlap its head");
      // A list named again in the same load is added to: emptying it would lose the
      // elements of the earlier record (and leak them, for a list of pointers).
      if (!dry_ && property->IsList() && filled_.insert(list_key{object, property}).second)
        property->Clear(object);
      const uint64_t end = at + size;
      uint64_t index = 0;
      for (uint64_t e = fourth < size ? at + fourth : end; e < end; ++index) {
        uint64_t element_size = 0;
        if (!CheckRecord(e, end, element_size)) return false;
        tm2typed_pointer element = Element(*property, value_type, object, e, index);
        if (dry_ && property->IsList() && element.type != nullptr && !CountObject(element.type)) return false;
        if (element.type != nullptr && !Children(e, element.type, element.object, depth + 1)) return false;
        e += RoundUp8(element_size);
      }
      return true;
    }

    if (property->IsPointer()) {
      tm2typed_pointer pointee{value_type, nullptr};
      if (polymorphic)
        pointee.type = value_type != nullptr ? value_type->FindDerivedById(record_type) : nullptr;
      if (!dry_) {
        pointee = polymorphic ? property->CreatePointeeByTypeId(object, record_type)
                              : property->CreatePointee(object);
      }
      if (pointee.type == nullptr) return true;
      if (dry_ && !CountObject(pointee.type)) return false;
      return Children(at, pointee.type, pointee.object, depth + 1);
    }

    return Children(at, value_type, dry_ ? nullptr : property->GetValueAddress(object), depth + 1);
  }

  // The object that element record `index` at e is read into; a null type skips it.
  tm2typed_pointer Element(const tm2propertyinfo& property, tm2typeinfobase* value_type, void* object,
                           uint64_t e, uint64_t index) {
    const uint64_t record_type = ReadLe64(data_.Data() + e);
    if (dry_) {
      if (property.IsPolymorphic())
        return {value_type != nullptr ? value_type->FindDerivedById(record_type) : nullptr, nullptr};
      return {value_type, nullptr};
    }
    if (property.IsList()) {
      if (property.IsPolymorphic()) return property.AppendElementByTypeId(object, record_type);
      return {value_type, property.AppendElement(object)};
    }
    // Element records past the end of an array have no element to go into.
    void* element = property.GetElementAddress(object, index);
    return {element != nullptr ? value_type : nullptr, element};
  }

  const tmslist<uint8_t>& data_;
  bool dry_;
  uint64_t available_;
  bool incomplete_ = false;
  const char* problem_ = nullptr;
  uint64_t object_bytes_ = 0;
  uint64_t object_limit_;
  uint64_t notices_ = 0;
  uint64_t skipped_notices_ = 0;
  std::unordered_set<list_key, list_key_hash> filled_;
};

using tm2file_detail::LogDamaged;

}  // namespace

namespace tm2file_detail {

void LogDamaged(const tmstring& path, const char* problem) {
  tmlog_argument_list arguments;
  arguments.AddString(&path).AddText(problem);
  tmlog::Write(true, "tmfile_properties", "(tm2file::Load failed. file '%s' is damaged: %s)\n", arguments);
}

void LogTooManyObjects(const tmstring& path, uint64_t bytes, uint64_t image_bytes) {
  tmlog_argument_list arguments;
  arguments.AddString(&path).AddUInt64(bytes).AddUInt64(image_bytes);
  tmlog::Write(true, "tmfile_properties",
               "(tm2file::Load failed. file '%s' is refused: its objects would take over %u bytes, too many for "
               "its %u bytes)\n",
               arguments);
}

void LogSkippedNotices(uint64_t skipped) {
  tmlog_argument_list arguments;
  arguments.AddUInt64(skipped);
  tmlog::Write(false, "tmfile_properties", "(%u more names that the types do not have were skipped without a notice)\n",
               arguments);
}

}  // namespace tm2file_detail

uint64_t tm2file::WriteBinary(tmslist<uint8_t>& out, const tm2typeinfobase& type, void* object) {
  const uint64_t start = BeginRecord(out, type.GetTypeId(), file_tag);
  WriteBinaryObject(out, type, object);
  EndComposite(out, start);
  return out.Count() - start;
}

uint64_t tm2file::WriteBinaryObject(tmslist<uint8_t>& out, const tm2typeinfobase& type, void* object) {
  const uint64_t start = out.Count();
  record_writer writer(out);
  WriteObjectRecord(writer, type.GetTypeId(), object_tag, &type, object);
  return out.Count() - start;
}

uint64_t tm2file::StreamBinaryObject(const tm2typeinfobase& type, void* object,
                                     const std::function<void(const uint8_t*, uint64_t)>& sink) {
  std::vector<uint64_t> sizes;
  tmslist<uint8_t> buffer;
  record_writer measure(buffer, sizes);
  WriteObjectRecord(measure, type.GetTypeId(), object_tag, &type, object);
  buffer.Clear();
  record_writer stream(buffer, sizes, sink);
  WriteObjectRecord(stream, type.GetTypeId(), object_tag, &type, object);
  stream.Flush(true);
  return measure.MeasuredBytes();
}

bool tm2file::SaveBinary(tmstring path, const tm2typeinfobase& type, void* object, bool compress,
                         tmstring key) {
  if (compress)
    return tm2file_compressed::Save(*this, static_cast<tmstring&&>(path), type, object,
                                    static_cast<tmstring&&>(key));
  tmslist<uint8_t> bytes;
  WriteBinary(bytes, type, object);
  return tmsysfile::WriteAll(path, bytes);
}

bool tm2file::ReadBinaryObject(const tmslist<uint8_t>& data, uint64_t start, tm2typed_pointer target,
                               const tmstring& path) {
  const uint64_t length = data.Count();
  if (start > length || length - start < head_size) {
    LogDamaged(path, "the object record lies outside the file");
    return false;
  }
  {
    binary_reader check(data, true);
    uint64_t size = 0;
    if (!check.CheckRecord(start, length, size) || !check.Children(start, target.type, nullptr, 0)) {
      if (check.TooManyObjects()) {
        tm2file_detail::LogTooManyObjects(path, check.ObjectBytes(), length);
      } else {
        LogDamaged(path, check.Problem());
      }
      return false;
    }
  }
  binary_reader read(data, false);
  const bool read_all = read.Children(start, target.type, target.object, 0);
  if (read.SkippedNotices() != 0) tm2file_detail::LogSkippedNotices(read.SkippedNotices());
  if (!read_all) {
    LogDamaged(path, read.Problem());
    return false;
  }
  return true;
}

tm2file::form tm2file::FormOf(const uint8_t* data, uint64_t length) {
  static const uint8_t text_start[8] = {'<', '[', 'f', 'i', 'l', 'e', ']', '['};
  static const uint8_t bom[3] = {0xEF, 0xBB, 0xBF};
  if ((length >= 8 && std::memcmp(data, text_start, 8) == 0) ||
      (length >= 11 && std::memcmp(data, bom, 3) == 0 && std::memcmp(data + 3, text_start, 8) == 0))
    return form::text;
  if (length >= 8 && ReadLe64(data) == tm2file_compressed::kTypeId) return form::compressed;
  return form::binary;
}

bool tm2file::CheckBinaryPrefix(const tmslist<uint8_t>& data, uint64_t available, uint64_t length,
                                const tm2typeinfobase* type, const tmstring& path) {
  if (length < head_size) {
    LogDamaged(path, "the object record lies outside the file");
    return false;
  }
  binary_reader check(data, available < data.Count() ? available : data.Count(), length, true);
  uint64_t size = 0;
  if (check.CheckRecord(0, length, size) && check.Children(0, const_cast<tm2typeinfobase*>(type), nullptr, 0))
    return true;
  if (check.Incomplete()) return true;
  if (check.TooManyObjects()) {
    tm2file_detail::LogTooManyObjects(path, check.ObjectBytes(), length);
  } else {
    LogDamaged(path, check.Problem());
  }
  return false;
}

bool tm2file::Load(tmstring path, tm2typed_pointer target, tmstring key, tm2link_context& links) {
  const uint64_t length = image.Count();
  const uint8_t* data = image.Data();
  if (length < 12) {
    LogDamaged(path, "it is too short for any property file");
    return false;
  }
  const form f = FormOf(data, length);
  if (f == form::text) return LoadText(data, length, target, links, path);
  if (f == form::compressed)
    return tm2file_compressed::Load(*this, static_cast<tmstring&&>(path), target,
                                    static_cast<tmstring&&>(key));

  if (length < 2 * head_size) {
    LogDamaged(path, "it is too short for a binary property file");
    return false;
  }
  if (ReadLe64(data + 16) != length) {
    LogDamaged(path, "its size field does not match its length");
    return false;
  }
  return ReadBinaryObject(image, ReadLe64(data + 24), target, path);
}

bool tm2file::LoadFile(tmstring path, tm2typed_pointer target, tmstring key) {
  if (tmsysfile::ReadAll(path, image) <= 0) {
    tmfile_properties::LogErrorString("(tm2file::LoadFile failed. error loading file '%s')\n", path);
    return false;
  }
  tm2link_context links;
  return Load(static_cast<tmstring&&>(path), target, static_cast<tmstring&&>(key), links);
}
