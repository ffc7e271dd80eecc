// Reads arbitrary payloads through every property kind, in binary and text
// form, and writes the result back. The first byte picks the property and the
// offset into the payload; the rest is the payload (as bytes, and as 16-bit
// units for the text form).
#include <cstddef>
#include <cstdint>

#include "core/tm2propertyinfo.h"

namespace {

// Element type for the value list and for the pointer members; its single int field is its only
// registered property.
struct fuzz_element {
  static constexpr tmliteral kTypeName{"fuzz_element"};
  int32_t value = 0;
  static void RegisterMembers(tm2typeinfo<fuzz_element>& type) {
    type.AddMember("value", &fuzz_element::value);
  }
};

// Carries one member of every property kind, so that any selector byte reaches a different reader
// and writer.
struct fuzz_target {
  static constexpr tmliteral kTypeName{"fuzz_target"};
  bool flag = false;
  int32_t i32 = 0;
  uint64_t u64 = 0;
  float f32 = 0;
  double f64 = 0;
  tmvector3t<float> v3f;
  tmvector2t<double> v2;
  tmvector3t<double> v3;
  tmmatrix4t<double> matrix;
  tmquaternion<double> rotation;
  tmstring name;
  tmslist<uint8_t> bytes;
  tmslist<uint32_t> indices;
  tmslist<float> floats;
  tmslist<double> doubles;
  tmslist<tmvector3t<float>> points;
  tmslist<tmstring> names;
  tmslist<fuzz_element> elements;
  tmslist<fuzz_element*> pointers;
  tmpointer<fuzz_element> single;
  tmarray<int32_t, 8> slots;
  // Read and written only through the get/set lambdas registered for "hidden".
  float hidden = 0;

  fuzz_target() = default;
  fuzz_target(const fuzz_target&) = delete;
  // The pointer list owns its elements: whatever the binary or text reader adds to it is freed
  // here.
  ~fuzz_target() {
    for (fuzz_element* p : pointers) delete p;
  }

  static void RegisterMembers(tm2typeinfo<fuzz_target>& type) {
    type.AddMember("flag", &fuzz_target::flag);
    type.AddMember("i32", &fuzz_target::i32);
    type.AddMember("u64", &fuzz_target::u64);
    type.AddMember("f32", &fuzz_target::f32);
    type.AddMember("f64", &fuzz_target::f64);
    type.AddMember("v3f", &fuzz_target::v3f);
    type.AddMember("v2", &fuzz_target::v2);
    type.AddMember("v3", &fuzz_target::v3);
    type.AddMember("matrix", &fuzz_target::matrix);
    type.AddMember("rotation", &fuzz_target::rotation);
    type.AddMember("name", &fuzz_target::name);
    type.AddListMember("bytes", &fuzz_target::bytes);
    type.AddListMember("indices", &fuzz_target::indices);
    type.AddListMember("floats", &fuzz_target::floats);
    type.AddListMember("doubles", &fuzz_target::doubles);
    type.AddListMember("points", &fuzz_target::points);
    type.AddListMember("names", &fuzz_target::names);
    type.AddListMember("elements", &fuzz_target::elements);
    type.AddPointerListMember("pointers", &fuzz_target::pointers);
    type.AddPointerMember("single", &fuzz_target::single);
    type.AddArrayMember("slots", &fuzz_target::slots);
    type.AddGetSetMember<float>(
        "hidden", [](fuzz_target& t) { return t.hidden; }, [](fuzz_target& t, float v) { t.hidden = v; });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& properties = tm2typeinfo<fuzz_target>::Instance().GetProperties();
  // The low part of the first byte picks the property and the high part sets the offset. If the
  // list holds the 22 members registered above, byte 50 picks index 6 ("v2") at offset 50 / 22 =
  // 2.
  const tm2propertyinfo& property = *properties[data[0] % properties.Count()];
  const uint64_t offset = data[0] / properties.Count();
  // The selector byte is not part of the payload.
  ++data;
  --size;

  fuzz_target target;
  tmslist<uint8_t> buffer;
  buffer.AppendBytes(data, size);
  // The payload may claim more than the buffer holds.
  property.ReadBinary(offset, buffer, size + offset, &target);

  // Pairs of bytes form little-endian 16-bit units, and an odd last byte is dropped.
  tmstring text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.AppendWideChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  property.ReadText(&target, text);

  // Both writers then run on whatever state the two reads left behind.
  tmstring written;
  property.WriteText(written, &target);
  tmslist<uint8_t> out;
  property.WriteBinary(out, &target);

  // Parsing starts at every position from the offset onward, and the results are discarded.
  // Setting position to before + 1 moves the loop forward by one even when neither parser consumes
  // anything.
  uint64_t position = offset;
  while (position < text.Length()) {
    const uint64_t before = position;
    text.ParseFloat64(position);
    text.ParseInt64(position);
    position = before + 1;
  }
  return 0;
}
