// Property descriptors: what each member kind does for each operation, through
// test-only registered types (including the machinery no model type uses yet:
// polymorphic values, links, accessors).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tm2propertyinfo.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Narrow;

// Copies the UTF-16 code units of a tmstring into a std::u16string so gtest can compare and print
// them.
std::u16string Wide(const tmstring& text) { return std::u16string(text.Data(), text.Length()); }

// Copies a byte list into a std::vector so binary output can be compared with a braced byte list.
std::vector<uint8_t> Bytes(const tmslist<uint8_t>& list) {
  return std::vector<uint8_t>(list.Data(), list.Data() + list.Count());
}

// Builds the input list for ReadBinary from plain bytes, one PushBack at a time.
tmslist<uint8_t> Buffer(const std::vector<uint8_t>& bytes) {
  tmslist<uint8_t> list;
  for (uint8_t b : bytes) list.PushBack(b);
  return list;
}

// Counts constructions and destructions, to see who deletes what.
struct tracked {
  static constexpr tmliteral kTypeName{"tracked"};
  // Live instance count shared by all tests. Tests compare it with a snapshot taken beforehand,
  // never with zero, because holder::embedded and other tests also keep instances alive.
  static inline int alive = 0;
  int32_t value = 0;
  tracked() { ++alive; }
  // Copies and moves count as constructions too, so any copy a list or tmpointer makes shows up in
  // alive.
  tracked(const tracked& other) : value(other.value) { ++alive; }
  tracked(tracked&& other) noexcept : value(other.value) { ++alive; }
  tracked& operator=(const tracked&) = default;
  ~tracked() { --alive; }
  static void RegisterMembers(tm2typeinfo<tracked>& type) { type.AddMember("value", &tracked::value); }
};

// One member of each kind, registered in declaration order; KindTable relies on that order, with
// scale first and hidden sixteenth.
struct holder {
  static constexpr tmliteral kTypeName{"holder"};

  int32_t scale = 0;
  uint64_t big = 0;
  double real = 0;
  tmmatrix4t<double> matrix;
  tmstring name;
  tmslist<uint8_t> bytes;
  tmslist<float> floats;
  tmslist<double> doubles;
  tmslist<tmvector3t<float>> points;
  tmslist<tmstring> names;
  tmslist<tracked> objects;
  // holder's destructor deletes what is still in this list, while the property's Clear only
  // empties it (see PointerListClearDoesNotDelete).
  tmslist<tracked*> pointers;
  tmpointer<tracked> single;
  tmarray<int32_t, 8> slots;
  tracked embedded;

  // Reached through functions only; the getter changes the owner, as some
  // model getters refresh members before answering.
  float hidden = 0;
  // These counters let GetSetMember check that each write calls the getter once and that a short
  // binary payload never reaches the setter.
  int getter_calls = 0;
  int setter_calls = 0;
  float GetHidden() {
    ++getter_calls;
    return hidden;
  }
  void SetHidden(float v) {
    ++setter_calls;
    hidden = v;
  }

  holder() = default;
  holder(const holder&) = delete;
  // Copying is deleted so the raw pointers in pointers are never deleted by two holders.
  ~holder() {
    for (tracked* p : pointers) delete p;
  }

  static void RegisterMembers(tm2typeinfo<holder>& type) {
    type.AddMember("scale", &holder::scale);
    type.AddMember("big", &holder::big);
    type.AddMember("real", &holder::real);
    type.AddMember("matrix", &holder::matrix);
    type.AddMember("name", &holder::name);
    type.AddListMember("bytes", &holder::bytes);
    type.AddListMember("floats", &holder::floats);
    type.AddListMember("doubles", &holder::doubles);
    type.AddListMember("points", &holder::points);
    type.AddListMember("names", &holder::names);
    type.AddListMember("objects", &holder::objects);
    type.AddPointerListMember("pointers", &holder::pointers);
    type.AddPointerMember("single", &holder::single);
    type.AddArrayMember("slots", &holder::slots);
    type.AddMember("embedded", &holder::embedded);
    type.AddGetSetMember<float>("hidden", &holder::GetHidden, &holder::SetHidden);
  }
};

// Looks up a holder property by the hash of its name; the EXPECT_NE message records which name was
// not found.
const tm2propertyinfo& Property(const char* name) {
  const tm2propertyinfo* property =
      tm2typeinfo<holder>::Instance().FindProperty(tmliteral::FromCString(name).hash);
  EXPECT_NE(property, nullptr) << name;
  return *property;
}

// Writes into a fresh tmstring so the result holds only this property's text, then narrows it for
// comparison with a char literal.
std::string WrittenText(const char* name, holder& object) {
  tmstring text;
  Property(name).WriteText(text, &object);
  return Narrow(text);
}

std::vector<uint8_t> WrittenBinary(const char* name, holder& object) {
  tmslist<uint8_t> out;
  Property(name).WriteBinary(out, &object);
  return Bytes(out);
}

void ReadText(const char* name, holder& object, const char16_t* text) {
  Property(name).ReadText(&object, tmstring(text));
}

// Reads from offset 0 with the buffer's full length as the size, so these calls see only the
// property's own size rules; offset clipping is tested separately.
void ReadBinary(const char* name, holder& object, const std::vector<uint8_t>& payload) {
  const tmslist<uint8_t> buffer = Buffer(payload);
  Property(name).ReadBinary(0, buffer, buffer.Count(), &object);
}

// Checks the type name and kind flags each registration gives. Object lists and pointer lists
// count as object and list, a single owned pointer as object and pointer, and a get/set member
// reports its value type's name. holder registers nothing with flags, so link, skip and
// polymorphic stay false throughout.
TEST(tm2propertyinfo, KindTable) {
  struct row {
    const char* name;
    const char* type_name;
    bool is_object, is_list, is_array, is_pointer;
  };
  const row rows[] = {
      {"scale", "int32", false, false, false, false},
      {"matrix", "matrix4_float64", false, false, false, false},
      {"name", "string8", false, false, false, false},
      {"bytes", "list_uint8", false, true, false, false},
      {"floats", "list_float32", false, true, false, false},
      {"points", "list_vector3_float32", false, true, false, false},
      {"names", "list_string8", false, true, false, false},
      {"objects", "list_tracked", true, true, false, false},
      {"pointers", "pointer_list_tracked", true, true, false, false},
      {"single", "pointer_tracked", true, false, false, true},
      {"slots", "array_int32", false, false, true, false},
      {"embedded", "tracked", true, false, false, false},
      {"hidden", "float32", false, false, false, false},
  };
  for (const row& r : rows) {
    const tm2propertyinfo& p = Property(r.name);
    EXPECT_EQ(Narrow(p.GetTypeName()), r.type_name);
    EXPECT_EQ(p.IsObject(), r.is_object) << r.name;
    EXPECT_EQ(p.IsList(), r.is_list) << r.name;
    EXPECT_EQ(p.IsArray(), r.is_array) << r.name;
    EXPECT_EQ(p.IsPointer(), r.is_pointer) << r.name;
    EXPECT_FALSE(p.IsLink()) << r.name;
    EXPECT_FALSE(p.IsWriteSkipped()) << r.name;
    EXPECT_FALSE(p.IsPolymorphic()) << r.name;
    EXPECT_EQ(p.GetFlags(), 0u);
    EXPECT_EQ(p.ReservedAddress(), nullptr);
    EXPECT_TRUE(p.ReservedTypedPointer().IsEmpty());
  }
  // Registration order is file order.
  const auto& properties = tm2typeinfo<holder>::Instance().GetProperties();
  // Sixteen is the number of registration calls in holder::RegisterMembers; adding a member there
  // changes this count and may change the last index.
  ASSERT_EQ(properties.Count(), 16u);
  EXPECT_EQ(std::string(properties[0]->GetName().text), "scale");
  EXPECT_EQ(std::string(properties[15]->GetName().text), "hidden");
  // For lists and arrays the value type is the element type, not the container.
  EXPECT_EQ(Property("objects").GetValueTypeInfo(), &tm2typeinfo<tracked>::Instance());
  EXPECT_EQ(Property("slots").GetValueTypeInfo(), &tm2typeinfo<int32_t>::Instance());
  EXPECT_EQ(Property("name").GetValueTypeInfo(), &tm2typeinfo<tmstring>::Instance());
}

TEST(tm2propertyinfo, PlainMembers) {
  holder h;
  h.scale = -12;
  h.name = tmstring(u"a]b \u00e9");
  // An int's text is its decimal form, and a string's text keeps its bracket, spaces and non-ASCII
  // letter unchanged.
  EXPECT_EQ(WrittenText("scale", h), "-12");
  EXPECT_EQ(Wide([&] {
              tmstring t;
              Property("name").WriteText(t, &h);
              return t;
            }()),
            u"a]b \u00e9");
  // An int32's binary form is its four little-endian bytes: -12 is 0xFFFFFFF4, written low byte
  // first.
  EXPECT_EQ(WrittenBinary("scale", h), (std::vector<uint8_t>{0xF4, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Property("scale").GetValueAddress(&h), &h.scale);

  ReadText("scale", h, u"100");
  EXPECT_EQ(h.scale, 100);
  // An empty field reads as zero rather than keeping the old 100.
  ReadText("scale", h, u"");
  EXPECT_EQ(h.scale, 0);
  // Strings are read verbatim, with leading and trailing spaces kept.
  ReadText("name", h, u" x y ");
  EXPECT_EQ(Wide(h.name), u" x y ");
  // Eight little-endian bytes with low byte 1 and high byte 0x80 give 0x8000000000000001.
  ReadBinary("big", h, {1, 0, 0, 0, 0, 0, 0, 0x80});
  EXPECT_EQ(h.big, 0x8000000000000001u);
  // A binary string is an 8-byte little-endian length, here 2, followed by its characters; the
  // zeros after 'o' and 'k' do not become characters.
  ReadBinary("name", h, {2, 0, 0, 0, 0, 0, 0, 0, 'o', 'k', 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Wide(h.name), u"ok");
}

TEST(tm2propertyinfo, ShortOrOutsidePayloadLeavesTheMember) {
  holder h;
  h.big = 77;
  h.real = 2.5;
  h.matrix.m[1] = 9;
  // Four bytes cannot hold a uint64, so nothing is read and 77 stays; likewise 127 bytes are one
  // short of the 128 a 4x4 double matrix needs.
  ReadBinary("big", h, {1, 2, 3, 4});
  EXPECT_EQ(h.big, 77u);
  ReadBinary("matrix", h, std::vector<uint8_t>(127, 0));
  EXPECT_EQ(h.matrix.m[1], 9);
  // The string's length field alone needs eight bytes, so with three the name stays empty.
  ReadBinary("name", h, {5, 0, 0});
  EXPECT_EQ(h.name.Length(), 0u);

  // A payload that claims more than the buffer holds is cut at its end.
  const tmslist<uint8_t> buffer = Buffer({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  // Offset 4 in an 8-byte buffer leaves 4 bytes, too few for a double, so 2.5 stays; at offset 100
  // nothing lies inside the buffer.
  Property("real").ReadBinary(4, buffer, 8, &h);
  EXPECT_EQ(h.real, 2.5);
  Property("real").ReadBinary(100, buffer, 8, &h);
  EXPECT_EQ(h.real, 2.5);
  // A claimed size of 1000 is cut to the 8 bytes present, which hold the double 1.0.
  Property("real").ReadBinary(0, buffer, 1000, &h);
  EXPECT_EQ(h.real, 1.0);
  const tmslist<uint8_t> empty;
  Property("real").ReadBinary(0, empty, 8, &h);
  EXPECT_EQ(h.real, 1.0);
}

// A null owner is accepted by every operation on every holder kind: writes add nothing, reads
// change nothing, and queries return null, zero or an empty result.
TEST(tm2propertyinfo, NullObjectIsIgnored) {
  for (const tm2propertyinfo* p : tm2typeinfo<holder>::Instance().GetProperties()) {
    tmstring text;
    p->WriteText(text, nullptr);
    EXPECT_EQ(text.Length(), 0u);
    p->ReadText(nullptr, tmstring("1 2 3"));
    tmslist<uint8_t> out;
    p->WriteBinary(out, nullptr);
    EXPECT_EQ(out.Count(), 0u);
    const tmslist<uint8_t> buffer = Buffer({1, 2, 3, 4, 5, 6, 7, 8});
    p->ReadBinary(0, buffer, 8, nullptr);
    EXPECT_EQ(p->GetValueAddress(nullptr), nullptr);
    EXPECT_EQ(p->GetElementAddress(nullptr, 0), nullptr);
    EXPECT_EQ(p->GetElementCount(nullptr), 0u);
    EXPECT_EQ(p->AppendElement(nullptr), nullptr);
    p->Clear(nullptr);
    EXPECT_TRUE(p->CreatePointee(nullptr).IsEmpty());
    EXPECT_EQ(p->MakeAccessor(nullptr).accessor, nullptr);
  }
}

TEST(tm2propertyinfo, ScalarListText) {
  holder h;
  for (uint8_t b : {1, 2, 255}) h.bytes.PushBack(b);
  // List text puts a space after every element, the last one included.
  EXPECT_EQ(WrittenText("bytes", h), "1 2 255 ");
  EXPECT_EQ(WrittenBinary("bytes", h), (std::vector<uint8_t>{1, 2, 255}));

  // Any run of spaces or newlines separates values, and reading replaces the old contents, so the
  // 9 pushed before each read is gone.
  for (const char16_t* text : {u"1 2 255", u"  1   2 255  ", u"1\n2\n255\n"}) {
    h.bytes.Clear();
    h.bytes.PushBack(9);
    ReadText("bytes", h, text);
    ASSERT_EQ(h.bytes.Count(), 3u);
    EXPECT_EQ(h.bytes[0], 1);
    EXPECT_EQ(h.bytes[1], 2);
    EXPECT_EQ(h.bytes[2], 255);
  }
  // Values are not range-checked: 300 stored in a uint8_t becomes 300 - 256 = 44.
  ReadText("bytes", h, u"1 300");
  ASSERT_EQ(h.bytes.Count(), 2u);
  EXPECT_EQ(h.bytes[1], 44);

  h.floats.PushBack(0.1f);
  h.floats.PushBack(-2);
  // Floats are written through their double value with 15 significant digits, so 0.1f shows its
  // stored binary value; reading that text back gives the same float.
  EXPECT_EQ(WrittenText("floats", h), "0.100000001490116 -2 ");
  ReadText("floats", h, u"0.100000001490116 -2 ");
  ASSERT_EQ(h.floats.Count(), 2u);
  EXPECT_EQ(h.floats[0], 0.1f);

  // Empty list: empty text, empty payload; an empty field empties the list.
  h.doubles.Clear();
  EXPECT_EQ(WrittenText("doubles", h), "");
  EXPECT_TRUE(WrittenBinary("doubles", h).empty());
  ReadText("bytes", h, u"");
  EXPECT_EQ(h.bytes.Count(), 0u);
}

TEST(tm2propertyinfo, VectorListText) {
  holder h;
  h.points.PushBack({1, 2, 3});
  // Each vector is written in parentheses with space-separated components, followed by a space.
  EXPECT_EQ(WrittenText("points", h), "(1 2 3) ");
  h.points.PushBack({1, 0, 0});
  EXPECT_EQ(WrittenText("points", h), "(1 2 3) (1 0 0) ");
  ReadText("points", h, u"(1 2 3) ");
  ASSERT_EQ(h.points.Count(), 1u);
  EXPECT_EQ(h.points[0].z, 3);
  // Without parentheses every number is an element of its own.
  ReadText("points", h, u"1 2 3");
  ASSERT_EQ(h.points.Count(), 3u);
  // Components an element does not get default to zero, so the number 2 becomes (2 0 0).
  EXPECT_EQ(h.points[1].x, 2);
  EXPECT_EQ(h.points[1].y, 0);
  EXPECT_EQ(h.points[1].z, 0);
  // Binary is three 4-byte floats per element with no count: 3 elements * 12 bytes = 36.
  EXPECT_EQ(WrittenBinary("points", h).size(), 36u);
}

TEST(tm2propertyinfo, StringListText) {
  holder h;
  h.names.PushBack(tmstring("a b"));
  h.names.PushBack(tmstring("c"));
  // String list text is written unquoted, so "a b" and "c" come out as three words and read back
  // as three elements; quotes group words only when reading, as the next read shows.
  EXPECT_EQ(WrittenText("names", h), "a b c ");
  ReadText("names", h, u"a b c ");
  ASSERT_EQ(h.names.Count(), 3u);
  EXPECT_EQ(Wide(h.names[0]), u"a");
  EXPECT_EQ(Wide(h.names[2]), u"c");
  ReadText("names", h, u"\"a b\" c");
  ASSERT_EQ(h.names.Count(), 2u);
  EXPECT_EQ(Wide(h.names[0]), u"a b");
}

TEST(tm2propertyinfo, ScalarListBinary) {
  holder h;
  // Doubles are read in 8-byte steps, and the 4 trailing bytes make no element.
  ReadBinary("doubles", h, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 2, 3, 4});
  ASSERT_EQ(h.doubles.Count(), 1u);  // the remainder is ignored
  EXPECT_EQ(h.doubles[0], 1.0);
  // Seven bytes hold no double, so the list ends up empty instead of keeping the earlier 1.0.
  ReadBinary("doubles", h, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(h.doubles.Count(), 0u);
  ReadBinary("floats", h, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});
  ASSERT_EQ(h.floats.Count(), 2u);
  EXPECT_EQ(h.floats[1], 2.0f);
  EXPECT_EQ(h.floats.Capacity(), 2u) << "reserved at the final count";

  h.names.PushBack(tmstring("one"));
  h.names.PushBack(tmstring(u"two \u0100"));
  h.names.PushBack(tmstring(""));
  const std::vector<uint8_t> bytes = WrittenBinary("names", h);
  // Each string takes an 8-byte length plus its characters padded to eight bytes: 8 + 8 for "one",
  // the same for the five-character second string, and 8 for the empty one.
  EXPECT_EQ(bytes.size(), 16u + 16u + 8u);
  ReadBinary("names", h, bytes);
  ASSERT_EQ(h.names.Count(), 3u);
  // Characters are stored one byte each, so U+0100 does not fit and comes back as '?'.
  EXPECT_EQ(Wide(h.names[1]), u"two ?");
  EXPECT_EQ(h.names[2].Length(), 0u);

  // A damaged count in the last value: what is there is read, nothing more.
  std::vector<uint8_t> damaged = {1, 0, 0, 0,    0,    0,    0,    0, 'x', 0, 0, 0,  0,
                                  0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0,   0, 0, 'y'};
  // The first value is length 1 and 'x' with padding. The second claims a huge length, but only
  // 'y' follows, so it reads as "y".
  ReadBinary("names", h, damaged);
  ASSERT_EQ(h.names.Count(), 2u);
  EXPECT_EQ(Wide(h.names[0]), u"x");
  EXPECT_EQ(Wide(h.names[1]), u"y");
  // Fewer than 8 bytes left cannot hold a value.
  ReadBinary("names", h, {1, 0, 0, 0, 0, 0, 0, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 3, 0});
  EXPECT_EQ(h.names.Count(), 1u);
}

TEST(tm2propertyinfo, Array) {
  holder h;
  for (int i = 0; i < 8; ++i) h.slots[i] = 10 + i;
  // Text fills the array from the start, and elements past the given values keep their old
  // contents, as 12 to 17 show.
  ReadText("slots", h, u"5 6");
  EXPECT_EQ(WrittenText("slots", h), "5 6 12 13 14 15 16 17 ");
  // Values past the eighth are dropped.
  ReadText("slots", h, u"1 2 3 4 5 6 7 8 9 10");
  EXPECT_EQ(WrittenText("slots", h), "1 2 3 4 5 6 7 8 ");
  // Unlike a scalar, an array is left unchanged by an empty field.
  ReadText("slots", h, u"");
  EXPECT_EQ(h.slots[0], 1);

  const std::vector<uint8_t> bytes = WrittenBinary("slots", h);
  // Binary is the eight int32 values with no count, 8 * 4 = 32 bytes, and byte 4 starts the second
  // element, 2.
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes[4], 2);

  // Ten bytes give two whole int32 values, -1 and 9; the last two bytes are too few for a third.
  ReadBinary("slots", h, {0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 7, 7});
  EXPECT_EQ(h.slots[0], -1);
  EXPECT_EQ(h.slots[1], 9);
  EXPECT_EQ(h.slots[2], 3) << "a partial value is not read";
  // Forty bytes exceed the array's 32; the first 32 fill all eight elements and the rest is
  // ignored.
  ReadBinary("slots", h, std::vector<uint8_t>(40, 0));
  EXPECT_EQ(h.slots[7], 0);

  EXPECT_EQ(Property("slots").GetElementCount(&h), 8u);
  EXPECT_EQ(Property("slots").GetElementAddress(&h, 7), &h.slots[7]);
  // An index at or past the fixed size gives null.
  EXPECT_EQ(Property("slots").GetElementAddress(&h, 8), nullptr);
}

TEST(tm2propertyinfo, ObjectList) {
  // A snapshot, because holder::embedded and other tests keep their own instances alive.
  const int before = tracked::alive;
  {
    holder h;
    const tm2propertyinfo& p = Property("objects");
    // AppendElement default-constructs an element at the end of the list and returns its address
    // as void*.
    auto* first = static_cast<tracked*>(p.AppendElement(&h));
    first->value = 5;
    p.AppendElement(&h);
    EXPECT_EQ(p.GetElementCount(&h), 2u);
    EXPECT_EQ(static_cast<tracked*>(p.GetElementAddress(&h, 0))->value, 5);
    EXPECT_EQ(p.GetElementAddress(&h, 2), nullptr);
    EXPECT_EQ(p.GetValueAddress(&h), &h.objects);
    // Objects have no text conversion, so each element writes the placeholder text followed by a
    // space, and binary writes nothing.
    EXPECT_EQ(WrittenText("objects", h), "no conversion defined no conversion defined ");
    EXPECT_TRUE(WrittenBinary("objects", h).empty());
    p.Clear(&h);
    EXPECT_EQ(h.objects.Count(), 0u);
    EXPECT_EQ(tracked::alive, before + 1) << "elements destroyed (only the embedded one is left)";
    // The kinds' own text reading: one default element per token.
    ReadText("objects", h, u"x y");
    EXPECT_EQ(h.objects.Count(), 2u);
    // A binary read leaves an object list empty: the 3 bytes make no element, and the two elements
    // from the text read are gone.
    ReadBinary("objects", h, {1, 2, 3});
    EXPECT_EQ(h.objects.Count(), 0u);
  }
  // Leaving the scope destroys the list elements and the embedded member, which brings the count
  // back to the snapshot.
  EXPECT_EQ(tracked::alive, before);
}

TEST(tm2propertyinfo, PointerListClearDoesNotDelete) {
  holder h;
  const tm2propertyinfo& p = Property("pointers");
  // For a pointer list, AppendElement allocates a new object, stores its pointer in the list and
  // returns the object itself.
  auto* made = static_cast<tracked*>(p.AppendElement(&h));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(h.pointers.Count(), 1u);
  EXPECT_EQ(h.pointers[0], made);
  EXPECT_EQ(p.GetElementAddress(&h, 0), made) << "the object, not the slot";
  EXPECT_EQ(p.GetElementAddress(&h, 1), nullptr);
  EXPECT_EQ(WrittenText("pointers", h), "no conversion defined ");

  const int alive = tracked::alive;
  // Clear only drops the pointers and keeps the object alive. The test deletes it itself, since
  // holder's destructor deletes only what is still in the list.
  p.Clear(&h);
  EXPECT_EQ(h.pointers.Count(), 0u);
  EXPECT_EQ(tracked::alive, alive);
  delete made;
}

TEST(tm2propertyinfo, OwnedPointer) {
  holder h;
  const tm2propertyinfo& p = Property("single");
  // With no pointee, both the value address and the element address are null.
  EXPECT_EQ(p.GetValueAddress(&h), nullptr);
  EXPECT_EQ(p.GetElementAddress(&h, 0), nullptr);

  const int before = tracked::alive;
  // CreatePointee makes a default object of the element type, stores it in the tmpointer and
  // returns it with its type.
  tm2typed_pointer first = p.CreatePointee(&h);
  EXPECT_EQ(first.type, &tm2typeinfo<tracked>::Instance());
  EXPECT_EQ(first.object, h.single.Get());
  EXPECT_EQ(tracked::alive, before + 1);
  static_cast<tracked*>(first.object)->value = 3;

  // A second call replaces the pointee: alive stays one above the snapshot, and the new object has
  // the default 0, not 3.
  tm2typed_pointer second = p.CreatePointee(&h);
  EXPECT_EQ(tracked::alive, before + 1) << "the old pointee is deleted first";
  EXPECT_EQ(static_cast<tracked*>(second.object)->value, 0);
  EXPECT_EQ(p.GetValueAddress(&h), second.object);
  EXPECT_EQ(p.GetElementAddress(&h, 0), second.object);

  // Copying a holder of a pointer copies the pointee.
  tmpointer<tracked> copy(h.single);
  EXPECT_NE(copy.Get(), h.single.Get());
  // Two are now alive, h.single's pointee and copy's, each destroyed with its owner at the end of
  // the scope.
  EXPECT_EQ(tracked::alive, before + 2);
}

TEST(tm2propertyinfo, EmbeddedObject) {
  holder h;
  const tm2propertyinfo& p = Property("embedded");
  EXPECT_EQ(p.GetValueAddress(&h), &h.embedded);
  EXPECT_EQ(WrittenText("embedded", h), "no conversion defined");
  EXPECT_TRUE(WrittenBinary("embedded", h).empty());
  h.embedded.value = 4;
  // Reading text into an embedded object does not reach its members, so value stays 4.
  ReadText("embedded", h, u"9");
  EXPECT_EQ(h.embedded.value, 4);
}

TEST(tm2propertyinfo, GetSetMember) {
  holder h;
  const tm2propertyinfo& p = Property("hidden");
  // A get/set member has no field, so GetValueAddress gives null.
  EXPECT_EQ(p.GetValueAddress(&h), nullptr);
  h.hidden = 0.1f;
  // Each write, text or binary, calls the getter once, hence two calls.
  EXPECT_EQ(WrittenText("hidden", h), "0.100000001490116");
  EXPECT_EQ(WrittenBinary("hidden", h), (std::vector<uint8_t>{0xCD, 0xCC, 0xCC, 0x3D}));
  EXPECT_EQ(h.getter_calls, 2);

  ReadText("hidden", h, u"2.5");
  EXPECT_EQ(h.hidden, 2.5f);
  ReadBinary("hidden", h, {0, 0, 0x80, 0x3F});
  EXPECT_EQ(h.hidden, 1.0f);
  EXPECT_EQ(h.setter_calls, 2);
  // Three bytes are short of a float, so the value is not read and the setter is not called.
  ReadBinary("hidden", h, {0, 0, 0x80});
  EXPECT_EQ(h.setter_calls, 2) << "a short payload does not reach the setter";
  EXPECT_EQ(h.hidden, 1.0f);
}

// Plain functions work as getter and setter too.
struct flags_holder {
  static constexpr tmliteral kTypeName{"flags_holder"};
  uint32_t bits = 0;
  static void RegisterMembers(tm2typeinfo<flags_holder>& type) {
    // Lambdas taking the owner by reference serve as getter and setter; visible maps to bit 0 of
    // bits, and the setter sets or clears only that bit.
    type.AddGetSetMember<bool>(
        "visible", [](flags_holder& o) { return (o.bits & 1u) != 0; },
        [](flags_holder& o, bool v) { o.bits = v ? (o.bits | 1u) : (o.bits & ~1u); });
  }
};

TEST(tm2propertyinfo, GetSetWithPlainFunctions) {
  flags_holder f;
  const tm2propertyinfo* p = tm2typeinfo<flags_holder>::Instance().FindProperty(tmliteral("visible").hash);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Narrow(p->GetTypeName()), "bool");
  // The text "True" reads as true and sets bit 0, while written text is lowercase "true".
  p->ReadText(&f, tmstring("True"));
  EXPECT_EQ(f.bits, 1u);
  tmstring text;
  p->WriteText(text, &f);
  EXPECT_EQ(Narrow(text), "true");
  // The text "1" does not read as true here, so the bit is cleared.
  p->ReadText(&f, tmstring("1"));
  EXPECT_EQ(f.bits, 0u);
}

TEST(tm2propertyinfo, Accessor) {
  holder h;
  h.scale = 42;
  h.name = tmstring("label");
  // MakeAccessor returns a heap-allocated getter bound to the owner, together with the value's
  // type; the caller casts it by that type and deletes it.
  tm2accessor a = Property("scale").MakeAccessor(&h);
  ASSERT_NE(a.accessor, nullptr);
  EXPECT_EQ(a.type, &tm2typeinfo<int32_t>::Instance());
  auto* get = static_cast<tmfunction_returntype_from_void<int32_t>*>(a.accessor);
  EXPECT_EQ(get->Get(), 42);
  EXPECT_EQ(get->GetObject(), &h);
  EXPECT_FALSE(get->ReservedQuery());
  // The accessor reads the member at call time, not a snapshot: after scale becomes 43, the clone
  // reads 43.
  h.scale = 43;
  tmfunction_returntype_from_void<int32_t>* clone = get->Clone();
  EXPECT_EQ(clone->Get(), 43);
  delete clone;
  delete a.accessor;

  tm2accessor s = Property("name").MakeAccessor(&h);
  auto* get_name = static_cast<tmfunction_returntype_from_void<tmstring>*>(s.accessor);
  tmstring copy = get_name->Get();
  copy.AppendChar('!');
  EXPECT_EQ(Wide(h.name), u"label") << "a copy of the string";
  delete s.accessor;

  // Only plain values get an accessor; lists, pointer lists, owned pointers, arrays and get/set
  // members give an empty result.
  for (const char* other : {"bytes", "pointers", "single", "slots", "hidden"}) {
    tm2accessor none = Property(other).MakeAccessor(&h);
    EXPECT_EQ(none.type, nullptr) << other;
    EXPECT_EQ(none.accessor, nullptr) << other;
  }
}

// ---------------------------------------------------------------------------
// Polymorphic values: the dynamic type travels with the value.

struct shape {
  static constexpr tmliteral kTypeName{"shape"};
  tmstring label;
  int32_t id = 0;
  virtual ~shape() = default;
  virtual tm2typeinfobase* GetTypeInfo() const { return &tm2typeinfo<shape>::Instance(); }
  tmstring GetLabel() const { return label; }
  // label is not a registered member; the test shows AppendElementByTypeName's label argument
  // ending up in this field.
  void SetLabel(const tmstring& l) { label = l; }
  static void RegisterMembers(tm2typeinfo<shape>& type) { type.AddMember("id", &shape::id); }
};

struct circle : shape {
  static constexpr tmliteral kTypeName{"circle"};
  double radius = 0;
  tm2typeinfobase* GetTypeInfo() const override { return &tm2typeinfo<circle>::Instance(); }
  static void RegisterMembers(tm2typeinfo<circle>& type) {
    // AddBaseType links circle to shape, which lets a shape list make a circle by name and lets
    // circle's type info find shape's id.
    type.AddBaseType<shape>();
    type.AddMember("radius", &circle::radius);
  }
};

struct square : shape {
  static constexpr tmliteral kTypeName{"square"};
  double side = 0;
  tm2typeinfobase* GetTypeInfo() const override { return &tm2typeinfo<square>::Instance(); }
  static void RegisterMembers(tm2typeinfo<square>& type) {
    type.AddBaseType<shape>();
    type.AddMember("side", &square::side);
  }
};

struct drawing {
  static constexpr tmliteral kTypeName{"drawing"};
  tmslist<shape*> shapes;
  tmpointer<shape> frame;
  tmslist<shape> plain;
  ~drawing() {
    for (shape* s : shapes) delete s;
  }
  static void RegisterMembers(tm2typeinfo<drawing>& type) {
    // kPolymorphic lets the list hold elements of registered types derived from shape, created by
    // name or id.
    type.AddPointerListMember("shapes", &drawing::shapes, tm2propertyinfo::kPolymorphic);
    type.AddPointerMember("frame", &drawing::frame, tm2propertyinfo::kPolymorphic);
    // A by-value list can also be polymorphic, but it accepts only shape itself (see
    // PolymorphicListByValueTakesOnlyItsOwnType).
    type.AddListMember("plain", &drawing::plain, tm2propertyinfo::kPolymorphic);
  }
};

const tm2propertyinfo& DrawingProperty(const char* name) {
  // The derived types make themselves known to their base when registered.
  tm2typeinfo<circle>::Instance();
  tm2typeinfo<square>::Instance();
  return *tm2typeinfo<drawing>::Instance().FindProperty(tmliteral::FromCString(name).hash);
}

TEST(tm2propertyinfo, PolymorphicList) {
  drawing d;
  const tm2propertyinfo& p = DrawingProperty("shapes");
  EXPECT_TRUE(p.IsPolymorphic());
  tm2typeinfobase* drawing_type = &tm2typeinfo<drawing>::Instance();

  // Appending by name takes the owner as a typed pointer, the type name, and a label for the new
  // element.
  tm2typed_pointer c = p.AppendElementByTypeName({drawing_type, &d}, tmstring("circle"), tmstring("wheel"));
  ASSERT_FALSE(c.IsEmpty());
  EXPECT_EQ(c.type, &tm2typeinfo<circle>::Instance());
  // The id is the hash of the type name.
  tm2typed_pointer s = p.AppendElementByTypeId(&d, tmliteral("square").hash);
  ASSERT_FALSE(s.IsEmpty());
  EXPECT_EQ(s.type, &tm2typeinfo<square>::Instance());
  ASSERT_EQ(d.shapes.Count(), 2u);
  EXPECT_EQ(Wide(d.shapes[0]->label), u"wheel");

  // Unknown or unrelated types make nothing.
  EXPECT_TRUE(p.AppendElementByTypeName({drawing_type, &d}, tmstring("triangle"), tmstring("t")).IsEmpty());
  // drawing is registered but is not derived from shape, so it is refused just like an unknown
  // name.
  EXPECT_TRUE(p.AppendElementByTypeName({drawing_type, &d}, tmstring("drawing"), tmstring("t")).IsEmpty());
  EXPECT_TRUE(p.AppendElementByTypeId(&d, 12345).IsEmpty());
  EXPECT_EQ(d.shapes.Count(), 2u);

  // Written with the dynamic type and the label.
  EXPECT_EQ(p.GetDynamicTypeInfo(p.GetElementAddress(&d, 0)), &tm2typeinfo<circle>::Instance());
  EXPECT_EQ(p.GetDynamicTypeInfo(p.GetElementAddress(&d, 1)), &tm2typeinfo<square>::Instance());
  EXPECT_EQ(Wide(p.GetElementLabel(p.GetElementAddress(&d, 0))), u"wheel");

  // The dynamic type reaches the base members on the same address.
  tm2propertyinfo* id = c.type->FindProperty(tmliteral("id").hash);
  ASSERT_NE(id, nullptr);
  id->ReadText(c.object, tmstring("7"));
  EXPECT_EQ(d.shapes[0]->id, 7);
  // radius comes from circle's own registration, and id from shape's.
  c.type->FindProperty(tmliteral("radius").hash)->ReadText(c.object, tmstring("1.5"));
  EXPECT_EQ(static_cast<circle*>(d.shapes[0])->radius, 1.5);

  // Labels are matched exactly, and no match gives an empty result.
  tm2typed_pointer found = p.FindElementByLabel(&d, tmstring("wheel"));
  EXPECT_EQ(found.object, d.shapes[0]);
  EXPECT_EQ(found.type, &tm2typeinfo<circle>::Instance());
  EXPECT_TRUE(p.FindElementByLabel(&d, tmstring("none")).IsEmpty());
}

TEST(tm2propertyinfo, PolymorphicPointer) {
  drawing d;
  const tm2propertyinfo& p = DrawingProperty("frame");
  // CreatePointeeByTypeName stores a new object of the named type in frame and returns it with
  // that type.
  tm2typed_pointer made = p.CreatePointeeByTypeName(&d, tmstring("square"));
  ASSERT_FALSE(made.IsEmpty());
  EXPECT_EQ(made.type, &tm2typeinfo<square>::Instance());
  EXPECT_EQ(made.object, d.frame.Get());
  EXPECT_EQ(p.GetDynamicTypeInfo(p.GetValueAddress(&d)), &tm2typeinfo<square>::Instance());

  // An unknown type leaves the pointee in place.
  EXPECT_TRUE(p.CreatePointeeByTypeName(&d, tmstring("hexagon")).IsEmpty());
  EXPECT_EQ(d.frame.Get(), made.object);
  // Creating by id replaces the square with a circle.
  tm2typed_pointer replaced = p.CreatePointeeByTypeId(&d, tmliteral("circle").hash);
  EXPECT_EQ(replaced.type, &tm2typeinfo<circle>::Instance());
  EXPECT_EQ(p.GetValueAddress(&d), replaced.object);
}

TEST(tm2propertyinfo, PolymorphicListByValueTakesOnlyItsOwnType) {
  drawing d;
  const tm2propertyinfo& p = DrawingProperty("plain");
  tm2typeinfobase* drawing_type = &tm2typeinfo<drawing>::Instance();
  // Elements here are stored as shape values, so only shape itself is accepted.
  EXPECT_TRUE(p.AppendElementByTypeName({drawing_type, &d}, tmstring("circle"), tmstring("c")).IsEmpty());
  tm2typed_pointer s = p.AppendElementByTypeName({drawing_type, &d}, tmstring("shape"), tmstring("base"));
  ASSERT_FALSE(s.IsEmpty());
  EXPECT_EQ(d.plain.Count(), 1u);
  // The label search returns the address of the element inside the list.
  EXPECT_EQ(p.FindElementByLabel(&d, tmstring("base")).object, &d.plain[0]);
}

// An abstract base can only be made through a named derived type.
struct part {
  static constexpr tmliteral kTypeName{"part"};
  virtual ~part() = default;
  virtual tm2typeinfobase* GetTypeInfo() const = 0;
};

struct bolt : part {
  static constexpr tmliteral kTypeName{"bolt"};
  tm2typeinfobase* GetTypeInfo() const override { return &tm2typeinfo<bolt>::Instance(); }
  static void RegisterMembers(tm2typeinfo<bolt>& type) { type.AddBaseType<part>(); }
};

struct assembly {
  static constexpr tmliteral kTypeName{"assembly"};
  tmslist<part*> parts;
  tmpointer<part> main;
  ~assembly() {
    for (part* p : parts) delete p;
  }
  static void RegisterMembers(tm2typeinfo<assembly>& type) {
    type.AddPointerListMember("parts", &assembly::parts, tm2propertyinfo::kPolymorphic);
    type.AddPointerMember("main", &assembly::main, tm2propertyinfo::kPolymorphic);
  }
};

TEST(tm2propertyinfo, AbstractElementType) {
  tm2typeinfo<bolt>::Instance();
  tm2typeinfobase& type = tm2typeinfo<assembly>::Instance();
  const tm2propertyinfo& parts = *type.FindProperty(tmliteral("parts").hash);
  const tm2propertyinfo& main = *type.FindProperty(tmliteral("main").hash);
  assembly a;
  // part is abstract, so no default object can be made, and plain AppendElement and CreatePointee
  // give nothing.
  EXPECT_EQ(tm2typeinfo<part>::Instance().CreateDefault(), nullptr);
  EXPECT_EQ(parts.AppendElement(&a), nullptr);
  EXPECT_EQ(a.parts.Count(), 0u);
  EXPECT_TRUE(main.CreatePointee(&a).IsEmpty());
  EXPECT_EQ(a.main.Get(), nullptr);
  // An empty label is accepted.
  tm2typed_pointer made = parts.AppendElementByTypeName({&type, &a}, tmstring("bolt"), tmstring());
  EXPECT_EQ(made.type, &tm2typeinfo<bolt>::Instance());
  EXPECT_EQ(a.parts.Count(), 1u);
  EXPECT_FALSE(main.CreatePointeeByTypeId(&a, tmliteral("bolt").hash).IsEmpty());
  EXPECT_NE(a.main.Get(), nullptr);
}

// ---------------------------------------------------------------------------
// Links: resolved only in the second pass.

struct node {
  static constexpr tmliteral kTypeName{"node"};
  tmstring target_name;
  int resolved = -1;
  static void RegisterMembers(tm2typeinfo<node>& type) {
    // AddLinkMember takes a getter for the text to write and a resolver called with the read text
    // and a link context; the resolver's bool becomes Link's result. Here an empty name fails, and
    // any other name stores its length.
    type.AddLinkMember(
        "target", [](node& n) { return n.target_name; },
        [](node& n, const tmstring& value, tm2link_context&) {
          if (value.Length() == 0) return false;
          n.resolved = static_cast<int>(value.Length());
          return true;
        });
  }
};

TEST(tm2propertyinfo, LinkMember) {
  node n;
  n.target_name = tmstring("abc");
  const tm2propertyinfo* p = tm2typeinfo<node>::Instance().FindProperty(tmliteral("target").hash);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsLink());
  EXPECT_FALSE(p->IsObject());
  tmstring text;
  p->WriteText(text, &n);
  EXPECT_EQ(Narrow(text), "abc");

  // The context collects entries to resolve later, each holding the property, the owner and the
  // read text.
  tm2link_context context;
  EXPECT_FALSE(context.HasEntries());
  context.AddEntry(new tm2link_entry{p, &n, tmstring("abcd")});
  bool called = false;
  // callback is a plain function the test sets and calls itself.
  context.callback = [&] { called = true; };
  ASSERT_TRUE(context.HasEntries());
  context.callback();
  EXPECT_TRUE(called);
  const tm2link_entry* entry = context.entries[0];
  // Resolving runs the lambda, and "abcd" has length 4.
  EXPECT_TRUE(entry->property->Link(entry->object, entry->value, context));
  EXPECT_EQ(n.resolved, 4);
  EXPECT_FALSE(p->Link(&n, tmstring(""), context));
  // A null owner makes Link return false.
  EXPECT_FALSE(p->Link(nullptr, tmstring("x"), context));
  // Kinds other than links never link.
  EXPECT_FALSE(Property("scale").Link(&n, tmstring("x"), context));
}

}  // namespace
