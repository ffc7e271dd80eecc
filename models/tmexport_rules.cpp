/*
 * Implements the shared naming rules and the material owner. The two rules build new strings from
 * their input and leave it unchanged, while tmxglmaterial_owner keeps raw material pointers in a
 * list and deletes each one once in DestroyAll.
 */
#include "models/tmexport_rules.h"

#include "models/tmxglscene_impexp.h"

namespace {
// Only ASCII A to Z are folded, so the ".qgd" test ignores case for those letters alone.
char16_t LowerAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }
}  // namespace

tmstring tmexport_rules::GeometryFileName(const tmstring& name) {
  const uint64_t n = name.Length();
  if (n >= 4) {
    const char16_t* tail = name.Data() + n - 4;
    if (tail[0] == u'.' && LowerAscii(tail[1]) == u'q' && LowerAscii(tail[2]) == u'g' &&
        LowerAscii(tail[3]) == u'd') {
      return name;
    }
    // For example, "scene.obj" has n = 9 with '.' at index 5, so Left(5) gives "scene" and ".qgd"
    // follows.
    if (tail[0] == u'.') {
      tmstring out = name.Left(n - 4);
      out.AppendLiteral(".qgd");
      return out;
    }
  }
  tmstring out = name;
  out.AppendLiteral(".qgd");
  return out;
}

tmstring tmexport_rules::BumpToNormal(const tmstring& base_name) {
  const int64_t p = base_name.Find(tmstring("_bump"));
  // A p of 0 or less covers both no match and a match at the very start; both return the name
  // unchanged. For example, "wing_bump" gives p = 4, Left(4) gives "wing", and Tail(9) adds the
  // empty rest.
  if (p <= 0) return base_name;
  tmstring out = base_name.Left(static_cast<uint64_t>(p));
  out.AppendLiteral("_normal");
  out.Append(base_name.Tail(static_cast<uint64_t>(p) + 5));
  return out;
}

tmxglmaterial_impexp* tmxglmaterial_owner::Create() {
  // Reserving first means a failed growth throws before new runs, so nothing is left unowned.
  materials_.Reserve(materials_.Count() + 1);  // may throw before anything is allocated
  tmxglmaterial_impexp* material = new tmxglmaterial_impexp();
  materials_.PushBack(material);
  return material;
}

void tmxglmaterial_owner::Adopt(tmxglmaterial_impexp* material) {
  if (material == nullptr) return;
  // A pointer that is already held is not stored again, so DestroyAll deletes it only once.
  for (tmxglmaterial_impexp* owned : materials_) {
    if (owned == material) return;
  }
  try {
    materials_.Reserve(materials_.Count() + 1);
  } catch (...) {
    delete material;  // ownership passed with the call, even when it fails
    throw;
  }
  materials_.PushBack(material);
}

void tmxglmaterial_owner::DestroyAll() {
  for (tmxglmaterial_impexp* material : materials_) delete material;
  materials_.Clear();
}
