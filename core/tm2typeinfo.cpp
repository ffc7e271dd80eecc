/*
 * Implements the shared part of every type descriptor: the property descriptors it owns, the
 * two-way links between base and derived types, and lookups that walk them. AddProperty and
 * AddBase fill the lists at registration. FindProperty searches down through bases, and the
 * FindDerived lookups search up through derived types, so a derived type is found only after its
 * AddBase call has run.
 */
#include "core/tm2typeinfo.h"

tm2typeinfobase::tm2typeinfobase(uint64_t type_id, const tmliteral& name) : type_id_(type_id), name_(name) {}

tm2typeinfobase::~tm2typeinfobase() {
  // Only property descriptors are owned; base and derived descriptors are other types' descriptors
  // and are left alone.
  for (uint64_t i = 0; i < properties_.Count(); ++i) delete properties_.Data()[i];
  properties_.Clear();
}

void* tm2typeinfobase::CreateDefault() const { return nullptr; }

void tm2typeinfobase::DestroyObject(void*) const {}

uint64_t tm2typeinfobase::GetObjectSize() const { return 0; }

tm2propertyinfo* tm2typeinfobase::FindProperty(uint64_t name_hash) const {
  for (uint64_t i = 0; i < properties_.Count(); ++i) {
    tm2propertyinfo* property = properties_.Data()[i];
    if (property->GetNameHash() == name_hash) return property;
  }
  // Own properties are searched before bases, so an own property hides a base property with the
  // same hash.
  for (uint64_t i = 0; i < bases_.Count(); ++i) {
    if (tm2propertyinfo* property = bases_.Data()[i]->FindProperty(name_hash)) return property;
  }
  return nullptr;
}

tm2typeinfobase* tm2typeinfobase::FindDerivedById(uint64_t type_id) {
  // The search goes depth first in AddBase order, and the first match is returned.
  if (type_id_ == type_id) return this;
  for (uint64_t i = 0; i < derived_.Count(); ++i) {
    if (tm2typeinfobase* type = derived_.Data()[i]->FindDerivedById(type_id)) return type;
  }
  return nullptr;
}

tm2typeinfobase* tm2typeinfobase::FindDerivedByName(const tmstring& name) {
  // Names are compared by hash, like every other name lookup of the files.
  const uint64_t hash = name.Hash();
  struct walker {
    static tm2typeinfobase* Find(tm2typeinfobase* type, uint64_t name_hash) {
      if (type->GetName().hash == name_hash) return type;
      for (uint64_t i = 0; i < type->GetDerived().Count(); ++i) {
        if (tm2typeinfobase* found = Find(type->GetDerived().Data()[i], name_hash)) return found;
      }
      return nullptr;
    }
  };
  return walker::Find(this, hash);
}

void tm2typeinfobase::AddProperty(tm2propertyinfo* property) {
  if (property != nullptr) properties_.PushBack(property);
}

void tm2typeinfobase::AddBase(tm2typeinfobase* base) {
  // A null base or a self-link is ignored. The same base added twice is recorded twice.
  if (base == nullptr || base == this) return;
  bases_.PushBack(base);
  base->derived_.PushBack(this);
}
