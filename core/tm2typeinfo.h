// Run-time descriptors of reflected types and the value forms of the basic types.
//
// Every type that can be written to or read from a property file has exactly one
// descriptor: a 64-bit type id, a registered name, its base types and the ordered
// list of its property descriptors (see core/tm2propertyinfo.h). The file forms
// never know a type's memory layout; they walk these descriptors.
//
// A class type takes part by declaring
//
//     static constexpr tmliteral kTypeName{"tmsomething"};
//     static void RegisterMembers(tm2typeinfo<tmsomething>& type);   // optional
//     static constexpr uint64_t kTypeId = ...;   // optional; default: the name hash
//
// and registering its members, in file order, inside RegisterMembers with
// type.AddMember(...), type.AddListMember(...) and their kin. The descriptor is
// built on the first call of tm2typeinfo<T>::Instance().
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/tmliteral.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

class tm2propertyinfo;
class tm2typeinfobase;

// A non-owning reference to an object together with the descriptor of its type.
struct tm2typed_pointer {
  tm2typeinfobase* type = nullptr;
  void* object = nullptr;

  bool IsEmpty() const { return type == nullptr || object == nullptr; }
};

class tm2typeinfobase {
 public:
  tm2typeinfobase(uint64_t type_id, const tmliteral& name);
  tm2typeinfobase(const tm2typeinfobase&) = delete;
  tm2typeinfobase& operator=(const tm2typeinfobase&) = delete;

  // Deletes every property descriptor, then the lists.
  virtual ~tm2typeinfobase();
  // A new default object of the type on the heap, owned by the caller; null here.
  virtual void* CreateDefault() const;
  // Deletes an object made by CreateDefault (through its real type).
  virtual void DestroyObject(void* object) const;
  // Bytes one object of the type takes in place (its sizeof); 0 here. The
  // readers use it to bound what a file may make before they make it.
  virtual uint64_t GetObjectSize() const;

  uint64_t GetTypeId() const { return type_id_; }
  const tmliteral& GetName() const { return name_; }
  const tmslist<tm2typeinfobase*>& GetBases() const { return bases_; }
  const tmslist<tm2typeinfobase*>& GetDerived() const { return derived_; }
  const tmslist<tm2propertyinfo*>& GetProperties() const { return properties_; }

  // The first property (own ones in registration order, then each base's in
  // turn) whose name hash equals `name_hash`; null when there is none.
  tm2propertyinfo* FindProperty(uint64_t name_hash) const;

  // This type or one derived from it (see AddBase) with the given id or
  // registered name; null when there is none. Used to make the dynamic type
  // of a polymorphic value named in a file. A derived type is known here only
  // once its own descriptor has been built (force it at load).
  tm2typeinfobase* FindDerivedById(uint64_t type_id);
  tm2typeinfobase* FindDerivedByName(const tmstring& name);

  // Takes ownership of the descriptor and appends it: registration order is
  // file order. No duplicate check; FindProperty finds the first.
  void AddProperty(tm2propertyinfo* property);
  // Records `base` as a base type of this one and this one as derived from
  // `base`. The writers visit a base's properties on the same object address,
  // so the base part must start at the object's own address.
  void AddBase(tm2typeinfobase* base);

 private:
  uint64_t type_id_;
  tmliteral name_;
  tmslist<tm2typeinfobase*> bases_;
  // Types that named this one as a base; filled only by AddBase.
  tmslist<tm2typeinfobase*> derived_;
  tmslist<tm2propertyinfo*> properties_;
};

// ---------------------------------------------------------------------------
// The 13 basic types. Each specialisation carries the registered name, the
// fixed type id (these ids are written into binary files and are not name
// hashes) and the text and binary forms of one value.
//
//   AppendText    appends the value's text form.
//   ReadText      reads the value from the whole text of one field (or token).
//   AppendBinary  appends the little-endian binary form.
//   ReadBinary    reads the value from `length` bytes at `data` and returns the
//                 bytes consumed; a payload too short for a fixed-width value
//                 leaves the value unchanged and returns 0.
// kBinarySize is the fixed binary size, 0 for string8.
// kParenthesizedInList: several numbers in one value; a list element is then
// written in parentheses so that it reads back as one token.
template <class T>
struct tm2basic_value;

template <class T>
concept tm2basic_type = requires {
  tm2basic_value<T>::kTypeId;
};

#define TM2_DECLARE_BASIC_VALUE(Type, text_name, type_id, binary_size, parenthesized) \
  template <>                                                                         \
  struct tm2basic_value<Type> {                                                       \
    static constexpr uint64_t kTypeId = type_id;                                      \
    static constexpr tmliteral kName{text_name};                                      \
    static constexpr uint64_t kBinarySize = binary_size;                              \
    static constexpr bool kParenthesizedInList = parenthesized;                       \
    static void AppendText(tmstring& text, const Type& value);                        \
    static void ReadText(const tmstring& field, Type& value);                         \
    static void AppendBinary(tmslist<uint8_t>& out, const Type& value);               \
    static uint64_t ReadBinary(const uint8_t* data, uint64_t length, Type& value);    \
  }

TM2_DECLARE_BASIC_VALUE(bool, "bool", 0xc101010101010101ull, 1, false);
TM2_DECLARE_BASIC_VALUE(int32_t, "int32", 0xc34634723ed123a2ull, 4, false);
TM2_DECLARE_BASIC_VALUE(uint8_t, "uint8", 0x020202020256769eull, 1, false);
TM2_DECLARE_BASIC_VALUE(uint32_t, "uint32", 0xc23e709884af8c9eull, 4, false);
TM2_DECLARE_BASIC_VALUE(uint64_t, "uint64", 0xf382702ad28e62bcull, 8, false);
TM2_DECLARE_BASIC_VALUE(float, "float32", 0xb8eaac75a0647f08ull, 4, false);
TM2_DECLARE_BASIC_VALUE(double, "float64", 0xb82349a9e5cba34full, 8, false);
TM2_DECLARE_BASIC_VALUE(tmvector3t<float>, "vector3_float32", 0xa343cd24ade23425ull, 12, true);
TM2_DECLARE_BASIC_VALUE(tmvector2t<double>, "vector2_float64", 0xba736781080a9c0full, 16, true);
TM2_DECLARE_BASIC_VALUE(tmvector3t<double>, "vector3_float64", 0xa343a2d3a4c23425ull, 24, true);
TM2_DECLARE_BASIC_VALUE(tmmatrix4t<double>, "matrix4_float64", 0x39890127a0ef821aull, 128, true);
TM2_DECLARE_BASIC_VALUE(tmquaternion<double>, "quaternion_float64", 0xbaaff7597da4879aull, 32, true);
TM2_DECLARE_BASIC_VALUE(tmstring, "string8", 0xa428768cbd736e62ull, 0, false);

#undef TM2_DECLARE_BASIC_VALUE

// ---------------------------------------------------------------------------
// Names and ids of class types.
template <class T>
struct tm2class_traits {
  static constexpr const tmliteral& Name() { return T::kTypeName; }
  static constexpr uint64_t Id() {
    if constexpr (requires { T::kTypeId; }) {
      return T::kTypeId;
    } else {
      return T::kTypeName.hash;
    }
  }
};

template <class T>
constexpr const tmliteral& tm2type_name() {
  if constexpr (tm2basic_type<T>) {
    return tm2basic_value<T>::kName;
  } else {
    return tm2class_traits<T>::Name();
  }
}

template <class T>
constexpr uint64_t tm2type_id() {
  if constexpr (tm2basic_type<T>) {
    return tm2basic_value<T>::kTypeId;
  } else {
    return tm2class_traits<T>::Id();
  }
}

template <class T>
class tmpointer;
template <class T, size_t N>
class tmarray;

// The one descriptor of the type T, reached through Instance().
template <class T>
class tm2typeinfo final : public tm2typeinfobase {
 public:
  // Built at the first call (guarded static initialisation, so concurrent first
  // callers wait for it) and destroyed at unload.
  static tm2typeinfo& Instance() {
    static tm2typeinfo instance;
    return instance;
  }

  void* CreateDefault() const override {
    if constexpr (std::is_abstract_v<T>) {
      return nullptr;
    } else {
      return new T();
    }
  }
  void DestroyObject(void* object) const override { delete static_cast<T*>(object); }
  uint64_t GetObjectSize() const override { return sizeof(T); }

  // Registration of members, in file order: `member` is a pointer to a data
  // member of T (or of a base of T), such as &tmfoo::name. `flags` carries
  // 0x100000 for a polymorphic value (see tm2propertyinfo); every other bit is
  // unused.
  //   AddMember             a basic value or an embedded registered object
  //   AddListMember         a tmslist of basic values or of objects
  //   AddPointerListMember  a tmslist of pointers to objects the list makes
  //   AddPointerMember      a tmpointer
  //   AddArrayMember        a tmarray
  template <class Member>
  void AddMember(const tmliteral& name, Member member, uint32_t flags = 0);
  template <class Member>
  void AddListMember(const tmliteral& name, Member member, uint32_t flags = 0);
  template <class Member>
  void AddPointerListMember(const tmliteral& name, Member member, uint32_t flags = 0);
  template <class Member>
  void AddPointerMember(const tmliteral& name, Member member, uint32_t flags = 0);
  template <class Member>
  void AddArrayMember(const tmliteral& name, Member member, uint32_t flags = 0);
  // A value of basic type V reached only through the owner's functions.
  // `getter` is called as getter(owner) and may change the owner; `setter` as
  // setter(owner, value). Member function pointers and plain functions both work.
  template <class V, class Getter, class Setter>
  void AddGetSetMember(const tmliteral& name, Getter getter, Setter setter, uint32_t flags = 0);
  // A link member (see tm2propertyinfo_member_link): written as the text that
  // writer(owner) returns, resolved by linker(owner, text, context) after the
  // whole file has been read.
  template <class Writer, class Linker>
  void AddLinkMember(const tmliteral& name, Writer writer, Linker linker, uint32_t flags = 0);
  // A base type; its properties come before this type's in every file form.
  template <class B>
  void AddBaseType() {
    static_assert(std::is_base_of_v<B, T>);
    AddBase(&tm2typeinfo<B>::Instance());
  }

 private:
  tm2typeinfo() : tm2typeinfobase(tm2type_id<T>(), tm2type_name<T>()) {
    if constexpr (requires(tm2typeinfo<T> & self) { T::RegisterMembers(self); }) {
      T::RegisterMembers(*this);
    }
  }
};

// ---------------------------------------------------------------------------
// Value text forms, number parsing and the tokenizer are members of tmstring;
// the binary forms members of tmslist (see the marked blocks in their headers).
// Number text and parsing never depend on the process locale.

// The member templates of tm2typeinfo are defined with the property kinds.
#include "core/tm2propertyinfo.h"
