/*
 * Tests and rewrites on node names used by the scene walk, each depending only on the exact
 * characters of its argument.
 */
#include "max/orvexexp_names.h"

tmstring orvexexp_names::ReplaceBlanks(const tmstring& name) {
  tmstring out = name;
  char16_t* d = out.Data();
  for (uint64_t i = 0; i < out.Length(); ++i) {
    if (d[i] == u' ') d[i] = u'_';
  }
  return out;
}

bool orvexexp_names::IsSkippedMesh(const tmstring& name) {
  // The marker counts at any position, so "hullDONTEXPORT2" is left out as well.
  if (name.Find(tmstring("DONTEXPORT")) >= 0) return true;
  static constexpr tmliteral kPrefixes[] = {"_PHOTOSPHERE",   "_STARTPOSITION",   "_CAMERA",
                                            "TM_PHOTOSPHERE", "TM_STARTPOSITION", "TM_CAMERA"};
  for (const tmliteral& prefix : kPrefixes) {
    if (name.StartsWithLiteral(prefix)) return true;
  }
  return false;
}

bool orvexexp_names::IsVirtualHelper(const tmstring& name) {
  static constexpr char16_t kSuffix[] = u"_virtual";
  // 8 is the length of "_virtual" without its terminator, so shorter names cannot end with it.
  constexpr uint64_t n = 8;
  if (name.Length() < n) return false;
  const char16_t* tail = name.Data() + name.Length() - n;
  for (uint64_t i = 0; i < n; ++i) {
    if (tail[i] != kSuffix[i]) return false;
  }
  return true;
}
