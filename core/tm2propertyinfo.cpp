/*
 * Keeps ownership of pending link entries, supplies default answers for every virtual operation of
 * tm2propertyinfo, and defines two helpers the property kinds share. The defaults let each kind
 * override only the operations its member form supports.
 */
#include "core/tm2propertyinfo.h"

tm2link_context::~tm2link_context() {
  // AddEntry took ownership, so each entry is deleted here; clearing afterwards leaves no dangling
  // pointers in the list.
  for (uint64_t i = 0; i < entries.Count(); ++i) delete entries.Data()[i];
  entries.Clear();
}

void tm2link_context::AddEntry(tm2link_entry* entry) {
  // Null entries are dropped, so HasEntries and the destructor only ever see real entries.
  if (entry != nullptr) entries.PushBack(entry);
}

// Defaults answer empty, null, 0 or false and write nothing, so a leaf kind reports zero elements
// and cannot append or create pointees.
tmstring tm2propertyinfo::GetElementLabel(void*) const { return tmstring(); }
tm2typeinfobase* tm2propertyinfo::GetDynamicTypeInfo(void*) const { return nullptr; }
tm2typeinfobase* tm2propertyinfo::GetValueTypeInfo() const { return nullptr; }
tm2typed_pointer tm2propertyinfo::FindElementByLabel(void*, const tmstring&) const { return {}; }
void* tm2propertyinfo::GetElementAddress(void*, uint64_t) const { return nullptr; }
void* tm2propertyinfo::GetValueAddress(void*) const { return nullptr; }
void* tm2propertyinfo::ReservedAddress() const { return nullptr; }
uint64_t tm2propertyinfo::GetElementCount(void*) const { return 0; }
void tm2propertyinfo::WriteBinary(tmslist<uint8_t>&, void*) const {}
void tm2propertyinfo::ReadBinary(uint64_t, const tmslist<uint8_t>&, uint64_t, void*) const {}
void tm2propertyinfo::WriteText(tmstring&, void*) const {}
// Without an override, a link is reported as unresolved.
bool tm2propertyinfo::Link(void*, const tmstring&, tm2link_context&) const { return false; }
void tm2propertyinfo::ReadText(void*, const tmstring&) const {}
tm2typed_pointer tm2propertyinfo::AppendElementByTypeName(tm2typed_pointer, const tmstring&,
                                                          const tmstring&) const {
  return {};
}
tm2typed_pointer tm2propertyinfo::AppendElementByTypeId(void*, uint64_t) const { return {}; }
tm2typed_pointer tm2propertyinfo::ReservedTypedPointer() const { return {}; }
void* tm2propertyinfo::AppendElement(void*) const { return nullptr; }
void tm2propertyinfo::Clear(void*) const {}
tm2typed_pointer tm2propertyinfo::CreatePointeeByTypeId(void*, uint64_t) const { return {}; }
tm2typed_pointer tm2propertyinfo::CreatePointeeByTypeName(void*, const tmstring&) const { return {}; }
tm2typed_pointer tm2propertyinfo::CreatePointee(void*) const { return {}; }
tm2accessor tm2propertyinfo::MakeAccessor(void*) const { return {}; }
bool tm2propertyinfo::IsObject() const { return false; }
bool tm2propertyinfo::IsList() const { return false; }
bool tm2propertyinfo::IsArray() const { return false; }
bool tm2propertyinfo::IsPointer() const { return false; }
bool tm2propertyinfo::IsWriteSkipped() const { return false; }
bool tm2propertyinfo::IsLink() const { return false; }

namespace tm2property_detail {

payload Clamp(uint64_t position, const tmslist<uint8_t>& buffer, uint64_t length) {
  const uint64_t size = buffer.Count();
  // A null buffer or a position at or past the end yields an empty payload, so readers touch no
  // bytes.
  if (buffer.Data() == nullptr || position >= size) return {nullptr, 0};
  const uint64_t available = size - position;
  // The length is cut to the bytes left: size 10, position 6, length 8 gives available 4 and a
  // payload of 4 bytes at offset 6.
  return {buffer.Data() + position, length < available ? length : available};
}

tmstring PrefixedName(const char* prefix, const tm2typeinfobase& type) {
  tmstring name(prefix);
  name.AppendLiteral(type.GetName());
  return name;
}

}  // namespace tm2property_detail
