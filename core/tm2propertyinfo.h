// Property descriptors: one per registered member of a reflected type.
//
// The file writers and readers reach a member only through the virtual
// operations of tm2propertyinfo. Six kinds serve the member forms of the system:
//
//   kind                                    member                       IsObject IsList IsArray IsPointer
//   tm2propertyinfo_member_variable         basic value                  no       no     no      no
//                                           embedded registered object   yes      no     no      no
//   tm2propertyinfo_member_tmslist          tmslist of basic values      no       yes    no      no
//                                           tmslist of objects           yes      yes    no      no
//   tm2propertyinfo_member_tmslist_pointer  tmslist of owned T*          yes      yes    no      no
//   tm2propertyinfo_member_tmpointer        tmpointer<T>                 yes      no     no      yes
//   tm2propertyinfo_member_tmarray          tmarray<basic, N>            no       no     yes     no
//   tm2propertyinfo_member_get_set          basic value via functions    no       no     no      no
//
// A leaf (IsObject false) moves its whole value through WriteText/ReadText and
// WriteBinary/ReadBinary. A container of objects is written and read as nested
// records through GetValueAddress, GetElementAddress, AppendElement, Clear and
// CreatePointee.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/tm2typeinfo.h"

class tm2link_context;

// An owning pointer to one object on the heap; null when there is none.
// Copying copies the pointee.
template <class T>
class tmpointer {
 public:
  tmpointer() = default;
  explicit tmpointer(T* pointee) : pointee_(pointee) {}
  tmpointer(const tmpointer& other) : pointee_(other.pointee_ ? new T(*other.pointee_) : nullptr) {}
  tmpointer(tmpointer&& other) noexcept : pointee_(std::exchange(other.pointee_, nullptr)) {}
  tmpointer& operator=(const tmpointer& other) {
    if (this != &other) Reset(other.pointee_ ? new T(*other.pointee_) : nullptr);
    return *this;
  }
  tmpointer& operator=(tmpointer&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.pointee_, nullptr));
    return *this;
  }
  ~tmpointer() { delete pointee_; }

  T* Get() const { return pointee_; }
  // Deletes the current pointee and takes ownership of `pointee`.
  void Reset(T* pointee = nullptr) {
    T* old = std::exchange(pointee_, pointee);
    delete old;
  }
  T* Release() { return std::exchange(pointee_, nullptr); }
  T* operator->() const { return pointee_; }
  T& operator*() const { return *pointee_; }
  explicit operator bool() const { return pointee_ != nullptr; }

 private:
  T* pointee_ = nullptr;
};

// A fixed array of N values held in place, zero-initialised.
template <class T, size_t N>
class tmarray {
 public:
  static constexpr size_t kCount = N;
  T& operator[](size_t i) { return values_[i]; }
  const T& operator[](size_t i) const { return values_[i]; }
  T* Data() { return values_; }
  const T* Data() const { return values_; }
  bool operator==(const tmarray&) const = default;

 private:
  T values_[N] = {};
};

// ---------------------------------------------------------------------------
// Accessors: objects that read one member of one object later on. Owned by
// whoever asked for them.
class tmfunction_base {
 public:
  virtual ~tmfunction_base() = default;
};

template <class T>
class tmfunction_returntype_from_void : public tmfunction_base {
 public:
  virtual T Get() const = 0;
  virtual void* GetObject() const { return nullptr; }
  virtual bool ReservedQuery() const { return false; }
  virtual tmfunction_returntype_from_void* Clone() const = 0;
};

template <class Owner, class T>
class tmfunction_returntype_from_void_membervariable final : public tmfunction_returntype_from_void<T> {
 public:
  tmfunction_returntype_from_void_membervariable(Owner* object, T Owner::*member)
      : object_(object), member_(member) {}
  T Get() const override { return object_->*member_; }
  void* GetObject() const override { return object_; }
  tmfunction_returntype_from_void<T>* Clone() const override {
    return new tmfunction_returntype_from_void_membervariable(object_, member_);
  }

 private:
  Owner* object_;
  T Owner::*member_;
};

// {descriptor of the value type, new accessor}; both null when the kind has none.
struct tm2accessor {
  tm2typeinfobase* type = nullptr;
  tmfunction_base* accessor = nullptr;
};

// ---------------------------------------------------------------------------
// Links: a member whose value names another object and is resolved only after
// the whole file has been read (second text pass).

// One link that the first pass left for the second.
struct tm2link_entry {
  const tm2propertyinfo* property = nullptr;
  void* object = nullptr;
  tmstring value;
};

class tm2link_context {
 public:
  tm2link_context() = default;
  tm2link_context(const tm2link_context&) = delete;
  tm2link_context& operator=(const tm2link_context&) = delete;
  ~tm2link_context();

  // Takes ownership of the entry.
  void AddEntry(tm2link_entry* entry);
  bool HasEntries() const { return entries.Count() != 0; }

  tmslist<tm2link_entry*> entries;
  bool link_failed = false;
  // Called once before the second pass, when set.
  std::function<void()> callback;
};

// ---------------------------------------------------------------------------
class tm2propertyinfo {
 public:
  // The value's dynamic type is written with it and chosen from the file when
  // it is read.
  static constexpr uint32_t kPolymorphic = 0x100000;

  tm2propertyinfo(const tmliteral& name, uint32_t flags) : name_(name), flags_(flags) {}
  tm2propertyinfo(const tm2propertyinfo&) = delete;
  tm2propertyinfo& operator=(const tm2propertyinfo&) = delete;

  const tmliteral& GetName() const { return name_; }
  uint64_t GetNameHash() const { return name_.hash; }
  uint32_t GetFlags() const { return flags_; }
  bool IsPolymorphic() const { return (flags_ & kPolymorphic) != 0; }

  // Virtual operations. Every operation that takes an object does nothing (or
  // answers null, 0, empty) when the object is null.
  virtual ~tm2propertyinfo() = default;
  // Label of a polymorphic element (second field of its record).
  virtual tmstring GetElementLabel(void* element) const;
  // Type field of the member's text record: "uint32", "list_float32",
  // "pointer_list_tmxglmaterial_impexp", "array_int32", a class name, ...
  virtual tmstring GetTypeName() const = 0;
  // Type of the object at `value` as it really is (polymorphic values).
  virtual tm2typeinfobase* GetDynamicTypeInfo(void* value) const;
  // Descriptor of the value type, or of the element type for lists and arrays.
  virtual tm2typeinfobase* GetValueTypeInfo() const;
  virtual tm2typed_pointer FindElementByLabel(void* object, const tmstring& label) const;
  // For lists and arrays: element `index` (null past the end). For a pointer
  // list the object pointed at, for a tmpointer its pointee.
  virtual void* GetElementAddress(void* object, uint64_t index) const;
  // The member inside `object`; for a tmpointer its pointee (null when none);
  // null for a get/set member.
  virtual void* GetValueAddress(void* object) const;
  virtual void* ReservedAddress() const;
  virtual uint64_t GetElementCount(void* object) const;
  // Appends the binary value form of a leaf.
  virtual void WriteBinary(tmslist<uint8_t>& out, void* object) const;
  // Reads a leaf from the `length` payload bytes at `position` of `buffer`.
  // Bytes past the end of the buffer are never read.
  virtual void ReadBinary(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length,
                          void* object) const;
  // Appends the text of a leaf's value field.
  virtual void WriteText(tmstring& text, void* object) const;
  // Second text pass: resolves a link member from its value text.
  virtual bool Link(void* object, const tmstring& value, tm2link_context& context) const;
  // Reads a leaf from the text of its value field.
  virtual void ReadText(void* object, const tmstring& value) const;
  virtual tm2typed_pointer AppendElementByTypeName(tm2typed_pointer owner, const tmstring& type_name,
                                                   const tmstring& label) const;
  virtual tm2typed_pointer AppendElementByTypeId(void* object, uint64_t type_id) const;
  virtual tm2typed_pointer ReservedTypedPointer() const;
  // Appends a default element (zero, or a default object) and returns it.
  virtual void* AppendElement(void* object) const;
  virtual void Clear(void* object) const;
  virtual tm2typed_pointer CreatePointeeByTypeId(void* object, uint64_t type_id) const;
  virtual tm2typed_pointer CreatePointeeByTypeName(void* object, const tmstring& type_name) const;
  // Replaces the pointee (the old one is deleted) by a new default object.
  virtual tm2typed_pointer CreatePointee(void* object) const;
  virtual tm2accessor MakeAccessor(void* object) const;
  virtual bool IsObject() const;
  virtual bool IsList() const;
  virtual bool IsArray() const;
  virtual bool IsPointer() const;
  virtual bool IsWriteSkipped() const;
  virtual bool IsLink() const;

 protected:
  static constexpr tmliteral kNoConversion{"no conversion defined"};

 private:
  tmliteral name_;
  uint32_t flags_;
};

// ---------------------------------------------------------------------------
// Helpers shared by the kinds (defined in tm2propertyinfo.cpp).
namespace tm2property_detail {

// The `length` payload bytes at `position`, cut to what `buffer` holds.
struct payload {
  const uint8_t* data;
  uint64_t length;
};
payload Clamp(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length);

// "prefix" followed by the registered name of `type`.
tmstring PrefixedName(const char* prefix, const tm2typeinfobase& type);

// Objects of a polymorphic class answer their own descriptor and label
// through optional members:
//   tm2typeinfobase* GetTypeInfo() const;   (virtual)
//   tmstring GetLabel() const;
//   void SetLabel(const tmstring&);
template <class T>
tm2typeinfobase* DynamicType(const T* value) {
  if constexpr (requires { value->GetTypeInfo(); }) {
    if (value != nullptr) return value->GetTypeInfo();
  }
  return &tm2typeinfo<T>::Instance();
}

template <class T>
tmstring Label(const T* value) {
  if constexpr (requires { value->GetLabel(); }) {
    if (value != nullptr) return value->GetLabel();
  }
  return tmstring();
}

template <class T>
void SetLabel(T* value, const tmstring& label) {
  if constexpr (requires { value->SetLabel(label); }) {
    value->SetLabel(label);
  }
}

// A new object of `type`, which must be T or derived from it; null otherwise.
template <class T>
T* CreateDerived(tm2typeinfobase* type) {
  if (type == nullptr) return nullptr;
  return static_cast<T*>(type->CreateDefault());
}

// Values whose binary form is their own memory image (little-endian machine,
// no padding), so that whole lists move with one copy.
template <class T>
constexpr bool kSameBytesInMemory =
    std::endian::native == std::endian::little&& std::is_trivially_copyable_v<T> &&
    !std::is_same_v<T, bool> && tm2basic_value<T>::kBinarySize == sizeof(T);

// Appends one basic value's text form as a list element: the text, in
// parentheses for several numbers, then one blank.
template <class T>
void AppendListElementText(tmstring& text, const T& value) {
  if constexpr (tm2basic_value<T>::kParenthesizedInList) text.AppendChar('(');
  tm2basic_value<T>::AppendText(text, value);
  if constexpr (tm2basic_value<T>::kParenthesizedInList) text.AppendChar(')');
  text.AppendChar(' ');
}

}  // namespace tm2property_detail

// ---------------------------------------------------------------------------
template <class Owner, class T>
class tm2propertyinfo_member_variable final : public tm2propertyinfo {
 public:
  tm2propertyinfo_member_variable(const tmliteral& name, T Owner::*member, uint32_t flags)
      : tm2propertyinfo(name, flags), member_(member) {}

  tmstring GetTypeName() const override { return tmstring(tm2type_name<T>()); }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<T>::Instance(); }
  void* GetValueAddress(void* object) const override { return object ? &Ref(object) : nullptr; }
  bool IsObject() const override { return !tm2basic_type<T>; }

  tm2typeinfobase* GetDynamicTypeInfo(void* value) const override {
    if (value == nullptr) return nullptr;
    if constexpr (tm2basic_type<T>) {
      return &tm2typeinfo<T>::Instance();
    } else {
      return tm2property_detail::DynamicType(static_cast<const T*>(value));
    }
  }

  void WriteText(tmstring& text, void* object) const override {
    if (object == nullptr) return;
    if constexpr (tm2basic_type<T>) {
      tm2basic_value<T>::AppendText(text, Ref(object));
    } else {
      text.AppendLiteral(kNoConversion);
    }
  }
  void ReadText(void* object, const tmstring& value) const override {
    if constexpr (tm2basic_type<T>) {
      if (object != nullptr) tm2basic_value<T>::ReadText(value, Ref(object));
    }
  }
  void WriteBinary(tmslist<uint8_t>& out, void* object) const override {
    if constexpr (tm2basic_type<T>) {
      if (object != nullptr) tm2basic_value<T>::AppendBinary(out, Ref(object));
    }
  }
  void ReadBinary(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length,
                  void* object) const override {
    if constexpr (tm2basic_type<T>) {
      if (object == nullptr) return;
      const auto p = tm2property_detail::Clamp(position, buffer, length);
      tm2basic_value<T>::ReadBinary(p.data, p.length, Ref(object));
    }
  }

  tm2accessor MakeAccessor(void* object) const override {
    if (object == nullptr) return {};
    return {&tm2typeinfo<T>::Instance(), new tmfunction_returntype_from_void_membervariable<Owner, T>(
                                             static_cast<Owner*>(object), member_)};
  }

 private:
  T& Ref(void* object) const { return static_cast<Owner*>(object)->*member_; }
  T Owner::*member_;
};

// ---------------------------------------------------------------------------
template <class Owner, class T>
class tm2propertyinfo_member_tmslist final : public tm2propertyinfo {
 public:
  tm2propertyinfo_member_tmslist(const tmliteral& name, tmslist<T> Owner::*member, uint32_t flags)
      : tm2propertyinfo(name, flags), member_(member) {}

  tmstring GetTypeName() const override {
    return tm2property_detail::PrefixedName("list_", tm2typeinfo<T>::Instance());
  }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<T>::Instance(); }
  void* GetValueAddress(void* object) const override { return object ? &List(object) : nullptr; }
  uint64_t GetElementCount(void* object) const override { return object ? List(object).Count() : 0; }
  void* GetElementAddress(void* object, uint64_t index) const override {
    if (object == nullptr || index >= List(object).Count()) return nullptr;
    return List(object).Data() + index;
  }
  bool IsList() const override { return true; }
  bool IsObject() const override { return !tm2basic_type<T>; }

  void* AppendElement(void* object) const override {
    if (object == nullptr) return nullptr;
    return List(object).PushBackDefault();
  }
  void Clear(void* object) const override {
    if (object != nullptr) List(object).Clear();
  }

  tm2typeinfobase* GetDynamicTypeInfo(void* value) const override {
    if (value == nullptr) return nullptr;
    if constexpr (tm2basic_type<T>) {
      return &tm2typeinfo<T>::Instance();
    } else {
      return tm2property_detail::DynamicType(static_cast<const T*>(value));
    }
  }
  tmstring GetElementLabel(void* element) const override {
    if constexpr (tm2basic_type<T>) {
      return tmstring();
    } else {
      return tm2property_detail::Label(static_cast<const T*>(element));
    }
  }
  tm2typed_pointer FindElementByLabel(void* object, const tmstring& label) const override {
    if constexpr (!tm2basic_type<T>) {
      if (object == nullptr) return {};
      tmslist<T>& list = List(object);
      for (uint64_t i = 0; i < list.Count(); ++i) {
        T* element = list.Data() + i;
        if (tm2property_detail::Label(static_cast<const T*>(element)).Compare(label) == 0) {
          return {tm2property_detail::DynamicType(static_cast<const T*>(element)), element};
        }
      }
    }
    return {};
  }
  // Elements are held by value, so the only type a file may name is T itself.
  tm2typed_pointer AppendElementByTypeName(tm2typed_pointer owner, const tmstring& type_name,
                                           const tmstring& label) const override {
    if constexpr (!tm2basic_type<T>) {
      if (owner.object == nullptr || !type_name.EqualsLiteral(tm2type_name<T>())) return {};
      T* element = static_cast<T*>(AppendElement(owner.object));
      tm2property_detail::SetLabel(element, label);
      return {&tm2typeinfo<T>::Instance(), element};
    }
    return {};
  }
  tm2typed_pointer AppendElementByTypeId(void* object, uint64_t type_id) const override {
    if constexpr (!tm2basic_type<T>) {
      if (object == nullptr || type_id != tm2type_id<T>()) return {};
      return {&tm2typeinfo<T>::Instance(), AppendElement(object)};
    }
    return {};
  }

  void WriteText(tmstring& text, void* object) const override {
    if (object == nullptr) return;
    const tmslist<T>& list = List(object);
    for (uint64_t i = 0; i < list.Count(); ++i) {
      if constexpr (tm2basic_type<T>) {
        tm2property_detail::AppendListElementText(text, list.Data()[i]);
      } else {
        text.AppendLiteral(kNoConversion);
        text.AppendChar(' ');
      }
    }
  }
  // Tokens are converted where they stand: a long field never becomes one
  // string per token.
  void ReadText(void* object, const tmstring& value) const override {
    if (object == nullptr) return;
    tmslist<T>& list = List(object);
    list.Clear();
    uint64_t position = 0;
    uint64_t begin = 0;
    uint64_t length = 0;
    while (value.NextToken(position, begin, length)) {
      T* element = static_cast<T*>(list.PushBackDefault());
      if constexpr (tm2basic_type<T>) {
        tm2basic_value<T>::ReadText(tmstring(value.Data() + begin, length), *element);
      }
    }
  }
  void WriteBinary(tmslist<uint8_t>& out, void* object) const override {
    if constexpr (tm2basic_type<T>) {
      if (object == nullptr) return;
      const tmslist<T>& list = List(object);
      if constexpr (tm2property_detail::kSameBytesInMemory<T>) {
        out.AppendBytes(list.Data(), list.Count() * sizeof(T));
      } else {
        for (uint64_t i = 0; i < list.Count(); ++i) tm2basic_value<T>::AppendBinary(out, list.Data()[i]);
      }
    }
  }
  void ReadBinary(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length,
                  void* object) const override {
    if (object == nullptr) return;
    tmslist<T>& list = List(object);
    list.Clear();
    if constexpr (tm2basic_type<T>) {
      const auto p = tm2property_detail::Clamp(position, buffer, length);
      constexpr uint64_t size = tm2basic_value<T>::kBinarySize;
      if constexpr (size == 0) {
        // Variable-size values one after another until the payload is used up.
        uint64_t used = 0;
        while (used < p.length) {
          T value{};
          const uint64_t n = tm2basic_value<T>::ReadBinary(p.data + used, p.length - used, value);
          if (n == 0) break;
          list.PushBackMove(std::move(value));
          used += n;
        }
      } else {
        const uint64_t count = p.length / size;
        if constexpr (tm2property_detail::kSameBytesInMemory<T>) {
          // The file holds the elements as memory does: one copy for the whole list.
          if (count != 0) std::memcpy(static_cast<void*>(list.AppendForOverwrite(count)), p.data, count * size);
        } else {
          list.Reserve(count);
          for (uint64_t i = 0; i < count; ++i)
            tm2basic_value<T>::ReadBinary(p.data + i * size, size, *list.PushBackDefault());
        }
      }
    }
  }

 private:
  tmslist<T>& List(void* object) const { return static_cast<Owner*>(object)->*member_; }
  tmslist<T> Owner::*member_;
};

// ---------------------------------------------------------------------------
// A list of pointers to objects that the list makes. Clear does not delete the
// objects: their owner type does (see the model types).
template <class Owner, class T>
class tm2propertyinfo_member_tmslist_pointer final : public tm2propertyinfo {
 public:
  tm2propertyinfo_member_tmslist_pointer(const tmliteral& name, tmslist<T*> Owner::*member, uint32_t flags)
      : tm2propertyinfo(name, flags), member_(member) {}

  tmstring GetTypeName() const override {
    return tm2property_detail::PrefixedName("pointer_list_", tm2typeinfo<T>::Instance());
  }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<T>::Instance(); }
  void* GetValueAddress(void* object) const override { return object ? &List(object) : nullptr; }
  uint64_t GetElementCount(void* object) const override { return object ? List(object).Count() : 0; }
  void* GetElementAddress(void* object, uint64_t index) const override {
    if (object == nullptr || index >= List(object).Count()) return nullptr;
    return List(object).Data()[index];
  }
  bool IsObject() const override { return true; }
  bool IsList() const override { return true; }

  void* AppendElement(void* object) const override {
    if (object == nullptr) return nullptr;
    T* element = static_cast<T*>(tm2typeinfo<T>::Instance().CreateDefault());
    if (element == nullptr) return nullptr;  // an abstract T is made only by type
    List(object).PushBack(element);
    return element;
  }
  void Clear(void* object) const override {
    if (object != nullptr) List(object).Clear();
  }

  tm2typeinfobase* GetDynamicTypeInfo(void* value) const override {
    if (value == nullptr) return nullptr;
    return tm2property_detail::DynamicType(static_cast<const T*>(value));
  }
  tmstring GetElementLabel(void* element) const override {
    return tm2property_detail::Label(static_cast<const T*>(element));
  }
  tm2typed_pointer FindElementByLabel(void* object, const tmstring& label) const override {
    if (object == nullptr) return {};
    tmslist<T*>& list = List(object);
    for (uint64_t i = 0; i < list.Count(); ++i) {
      T* element = list.Data()[i];
      if (element != nullptr &&
          tm2property_detail::Label(static_cast<const T*>(element)).Compare(label) == 0) {
        return {tm2property_detail::DynamicType(static_cast<const T*>(element)), element};
      }
    }
    return {};
  }
  tm2typed_pointer AppendElementByTypeName(tm2typed_pointer owner, const tmstring& type_name,
                                           const tmstring& label) const override {
    if (owner.object == nullptr) return {};
    tm2typeinfobase* type = tm2typeinfo<T>::Instance().FindDerivedByName(type_name);
    T* element = tm2property_detail::CreateDerived<T>(type);
    if (element == nullptr) return {};
    tm2property_detail::SetLabel(element, label);
    List(owner.object).PushBack(element);
    return {type, element};
  }
  tm2typed_pointer AppendElementByTypeId(void* object, uint64_t type_id) const override {
    if (object == nullptr) return {};
    tm2typeinfobase* type = tm2typeinfo<T>::Instance().FindDerivedById(type_id);
    T* element = tm2property_detail::CreateDerived<T>(type);
    if (element == nullptr) return {};
    List(object).PushBack(element);
    return {type, element};
  }

  void WriteText(tmstring& text, void* object) const override {
    if (object == nullptr) return;
    for (uint64_t i = 0; i < List(object).Count(); ++i) {
      text.AppendLiteral(kNoConversion);
      text.AppendChar(' ');
    }
  }

 private:
  tmslist<T*>& List(void* object) const { return static_cast<Owner*>(object)->*member_; }
  tmslist<T*> Owner::*member_;
};

// ---------------------------------------------------------------------------
template <class Owner, class T>
class tm2propertyinfo_member_tmpointer final : public tm2propertyinfo {
 public:
  tm2propertyinfo_member_tmpointer(const tmliteral& name, tmpointer<T> Owner::*member, uint32_t flags)
      : tm2propertyinfo(name, flags), member_(member) {}

  tmstring GetTypeName() const override {
    return tm2property_detail::PrefixedName("pointer_", tm2typeinfo<T>::Instance());
  }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<T>::Instance(); }
  void* GetValueAddress(void* object) const override { return object ? Pointer(object).Get() : nullptr; }
  void* GetElementAddress(void* object, uint64_t) const override { return GetValueAddress(object); }
  bool IsObject() const override { return true; }
  bool IsPointer() const override { return true; }

  tm2typed_pointer CreatePointee(void* object) const override {
    if (object == nullptr) return {};
    return Replace(object, &tm2typeinfo<T>::Instance());
  }
  tm2typed_pointer CreatePointeeByTypeId(void* object, uint64_t type_id) const override {
    if (object == nullptr) return {};
    return Replace(object, tm2typeinfo<T>::Instance().FindDerivedById(type_id));
  }
  tm2typed_pointer CreatePointeeByTypeName(void* object, const tmstring& type_name) const override {
    if (object == nullptr) return {};
    return Replace(object, tm2typeinfo<T>::Instance().FindDerivedByName(type_name));
  }
  tm2typeinfobase* GetDynamicTypeInfo(void* value) const override {
    if (value == nullptr) return nullptr;
    return tm2property_detail::DynamicType(static_cast<const T*>(value));
  }

 private:
  // Deletes the old pointee first, then makes the new one. An unknown type
  // leaves the member as it was.
  tm2typed_pointer Replace(void* object, tm2typeinfobase* type) const {
    if (type == nullptr) return {};
    Pointer(object).Reset();
    T* pointee = tm2property_detail::CreateDerived<T>(type);
    if (pointee == nullptr) return {};
    Pointer(object).Reset(pointee);
    return {type, pointee};
  }
  tmpointer<T>& Pointer(void* object) const { return static_cast<Owner*>(object)->*member_; }
  tmpointer<T> Owner::*member_;
};

// ---------------------------------------------------------------------------
template <class Owner, class T, size_t N>
class tm2propertyinfo_member_tmarray final : public tm2propertyinfo {
 public:
  tm2propertyinfo_member_tmarray(const tmliteral& name, tmarray<T, N> Owner::*member, uint32_t flags)
      : tm2propertyinfo(name, flags), member_(member) {}

  tmstring GetTypeName() const override {
    return tm2property_detail::PrefixedName("array_", tm2typeinfo<T>::Instance());
  }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<T>::Instance(); }
  void* GetValueAddress(void* object) const override { return object ? &Array(object) : nullptr; }
  uint64_t GetElementCount(void* object) const override { return object ? N : 0; }
  void* GetElementAddress(void* object, uint64_t index) const override {
    if (object == nullptr || index >= N) return nullptr;
    return &Array(object)[index];
  }
  bool IsArray() const override { return true; }
  bool IsObject() const override { return !tm2basic_type<T>; }

  void WriteText(tmstring& text, void* object) const override {
    if constexpr (tm2basic_type<T>) {
      if (object == nullptr) return;
      for (size_t i = 0; i < N; ++i) tm2property_detail::AppendListElementText(text, Array(object)[i]);
    }
  }
  // Token i fills element i; elements without a token keep their value and
  // tokens past the last element are ignored.
  void ReadText(void* object, const tmstring& value) const override {
    if constexpr (tm2basic_type<T>) {
      if (object == nullptr) return;
      // Tokens after the last element are not even looked at.
      uint64_t position = 0;
      uint64_t begin = 0;
      uint64_t length = 0;
      for (uint64_t i = 0; i < N && value.NextToken(position, begin, length); ++i) {
        tm2basic_value<T>::ReadText(tmstring(value.Data() + begin, length), Array(object)[i]);
      }
    }
  }
  void WriteBinary(tmslist<uint8_t>& out, void* object) const override {
    if constexpr (tm2basic_type<T>) {
      if (object == nullptr) return;
      for (size_t i = 0; i < N; ++i) tm2basic_value<T>::AppendBinary(out, Array(object)[i]);
    }
  }
  // One element per whole value in the payload, from element 0 on.
  void ReadBinary(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length,
                  void* object) const override {
    if constexpr (tm2basic_type<T>) {
      static_assert(tm2basic_value<T>::kBinarySize != 0, "arrays hold fixed-size values");
      if (object == nullptr) return;
      const auto p = tm2property_detail::Clamp(position, buffer, length);
      constexpr uint64_t size = tm2basic_value<T>::kBinarySize;
      for (uint64_t i = 0; i < N && (i + 1) * size <= p.length; ++i) {
        tm2basic_value<T>::ReadBinary(p.data + i * size, size, Array(object)[i]);
      }
    }
  }

 private:
  tmarray<T, N>& Array(void* object) const { return static_cast<Owner*>(object)->*member_; }
  tmarray<T, N> Owner::*member_;
};

// ---------------------------------------------------------------------------
template <class Owner, class T, class Getter, class Setter>
class tm2propertyinfo_member_get_set final : public tm2propertyinfo {
  static_assert(tm2basic_type<T>, "get/set members carry basic values");

 public:
  tm2propertyinfo_member_get_set(const tmliteral& name, Getter getter, Setter setter, uint32_t flags)
      : tm2propertyinfo(name, flags), getter_(getter), setter_(setter) {}

  tmstring GetTypeName() const override { return tmstring(tm2type_name<T>()); }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<T>::Instance(); }

  void WriteText(tmstring& text, void* object) const override {
    if (object == nullptr) return;
    tm2basic_value<T>::AppendText(text, Get(object));
  }
  void WriteBinary(tmslist<uint8_t>& out, void* object) const override {
    if (object == nullptr) return;
    tm2basic_value<T>::AppendBinary(out, Get(object));
  }
  void ReadText(void* object, const tmstring& value) const override {
    if (object == nullptr) return;
    T v{};
    tm2basic_value<T>::ReadText(value, v);
    std::invoke(setter_, OwnerOf(object), std::move(v));
  }
  // A payload too short for the value leaves the member alone.
  void ReadBinary(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length,
                  void* object) const override {
    if (object == nullptr) return;
    const auto p = tm2property_detail::Clamp(position, buffer, length);
    T v{};
    if (tm2basic_value<T>::ReadBinary(p.data, p.length, v) == 0) return;
    std::invoke(setter_, OwnerOf(object), std::move(v));
  }

 private:
  T Get(void* object) const { return static_cast<T>(std::invoke(getter_, OwnerOf(object))); }
  static Owner& OwnerOf(void* object) { return *static_cast<Owner*>(object); }
  Getter getter_;
  Setter setter_;
};

// ---------------------------------------------------------------------------
// A link member: its text is the name of another object, written by `writer`
// as writer(owner) -> tmstring and resolved in the second text pass by
// linker(owner, value text, context) -> bool. Not read in the first pass.
template <class Owner, class Writer, class Linker>
class tm2propertyinfo_member_link final : public tm2propertyinfo {
 public:
  tm2propertyinfo_member_link(const tmliteral& name, Writer writer, Linker linker, uint32_t flags)
      : tm2propertyinfo(name, flags), writer_(writer), linker_(linker) {}

  tmstring GetTypeName() const override { return tmstring(tm2type_name<tmstring>()); }
  tm2typeinfobase* GetValueTypeInfo() const override { return &tm2typeinfo<tmstring>::Instance(); }
  bool IsLink() const override { return true; }
  void WriteText(tmstring& text, void* object) const override {
    if (object != nullptr) text.Append(std::invoke(writer_, *static_cast<Owner*>(object)));
  }
  bool Link(void* object, const tmstring& value, tm2link_context& context) const override {
    if (object == nullptr) return false;
    return std::invoke(linker_, *static_cast<Owner*>(object), value, context);
  }

 private:
  Writer writer_;
  Linker linker_;
};

// ---------------------------------------------------------------------------
// Registration calls of tm2typeinfo.

namespace tm2property_detail {

template <class Member>
struct member_pointer;
template <class C, class V>
struct member_pointer<V C::*> {
  using value = V;
};
template <class Member>
using member_value = typename member_pointer<Member>::value;

template <class L>
struct list_element;
template <class V>
struct list_element<tmslist<V>> {
  using type = V;
};
template <class P>
struct pointer_element;
template <class V>
struct pointer_element<tmslist<V*>> {
  using type = V;
};
template <class V>
struct pointer_element<tmpointer<V>> {
  using type = V;
};
template <class A>
struct array_element;
template <class V, size_t N>
struct array_element<tmarray<V, N>> {
  using type = V;
  static constexpr size_t count = N;
};

}  // namespace tm2property_detail

template <class T>
template <class Member>
void tm2typeinfo<T>::AddMember(const tmliteral& name, Member member, uint32_t flags) {
  using V = tm2property_detail::member_value<Member>;
  V T::*converted = member;
  AddProperty(new tm2propertyinfo_member_variable<T, V>(name, converted, flags));
}

template <class T>
template <class Member>
void tm2typeinfo<T>::AddListMember(const tmliteral& name, Member member, uint32_t flags) {
  using L = tm2property_detail::member_value<Member>;
  using V = typename tm2property_detail::list_element<L>::type;
  L T::*converted = member;
  AddProperty(new tm2propertyinfo_member_tmslist<T, V>(name, converted, flags));
}

template <class T>
template <class Member>
void tm2typeinfo<T>::AddPointerListMember(const tmliteral& name, Member member, uint32_t flags) {
  using L = tm2property_detail::member_value<Member>;
  using V = typename tm2property_detail::pointer_element<L>::type;
  static_assert(std::is_same_v<L, tmslist<V*>>, "a pointer list is a tmslist of pointers");
  L T::*converted = member;
  AddProperty(new tm2propertyinfo_member_tmslist_pointer<T, V>(name, converted, flags));
}

template <class T>
template <class Member>
void tm2typeinfo<T>::AddPointerMember(const tmliteral& name, Member member, uint32_t flags) {
  using P = tm2property_detail::member_value<Member>;
  using V = typename tm2property_detail::pointer_element<P>::type;
  static_assert(std::is_same_v<P, tmpointer<V>>, "a pointer member is a tmpointer");
  P T::*converted = member;
  AddProperty(new tm2propertyinfo_member_tmpointer<T, V>(name, converted, flags));
}

template <class T>
template <class Member>
void tm2typeinfo<T>::AddArrayMember(const tmliteral& name, Member member, uint32_t flags) {
  using A = tm2property_detail::member_value<Member>;
  using element = tm2property_detail::array_element<A>;
  A T::*converted = member;
  AddProperty(
      new tm2propertyinfo_member_tmarray<T, typename element::type, element::count>(name, converted, flags));
}

template <class T>
template <class V, class Getter, class Setter>
void tm2typeinfo<T>::AddGetSetMember(const tmliteral& name, Getter getter, Setter setter, uint32_t flags) {
  AddProperty(new tm2propertyinfo_member_get_set<T, V, Getter, Setter>(name, getter, setter, flags));
}

template <class T>
template <class Writer, class Linker>
void tm2typeinfo<T>::AddLinkMember(const tmliteral& name, Writer writer, Linker linker, uint32_t flags) {
  AddProperty(new tm2propertyinfo_member_link<T, Writer, Linker>(name, writer, linker, flags));
}
