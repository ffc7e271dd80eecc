#pragma once
// Rules that more than one host adapter applies, written once so that the
// exporters cannot drift apart.

#include "core/tmslist.h"
#include "core/tmstring.h"

class tmxglmaterial_impexp;

struct tmexport_rules {
  // The geometry file name for the name chosen in the host's save dialog: a name
  // that ends in ".qgd" (any case) is kept; when the 4th unit from the end is '.'
  // its three-letter extension is replaced ("scene.obj" -> "scene.qgd"); any other
  // name gets ".qgd" appended ("scene.ac" -> "scene.ac.qgd", "ab" -> "ab.qgd"), so
  // the rule never cuts into the user's own name or overwrites an unrelated file.
  static tmstring GeometryFileName(const tmstring& name);

  // A normal map's texture name: the first "_bump" of the base name (file name
  // without folder), when it stands at a position above 0, becomes "_normal"
  // ("wing_bump" -> "wing_normal"; "_bump" stays). Callers pass the base name
  // only, so a folder named "x_bump" is never rewritten.
  static tmstring BumpToNormal(const tmstring& base_name);
};

// Owns the exchange materials one export makes. The exchange scene holds its
// materials by pointer only, and its Clear frees only the pointer array, so the
// adapter that built them destroys them: once, after the geometry file is written
// and the scene cleared, including materials that were merged away or removed
// from the scene's list. Destroying the owner destroys what it still holds.
class tmxglmaterial_owner {
 public:
  tmxglmaterial_owner() = default;
  tmxglmaterial_owner(const tmxglmaterial_owner&) = delete;
  tmxglmaterial_owner& operator=(const tmxglmaterial_owner&) = delete;
  ~tmxglmaterial_owner() { DestroyAll(); }

  // A new default material, owned from now on.
  tmxglmaterial_impexp* Create();
  // Takes ownership of a material made elsewhere (null is ignored). Adopting the
  // same material twice is harmless: it is destroyed once.
  void Adopt(tmxglmaterial_impexp* material);
  uint64_t Count() const { return materials_.Count(); }
  // Destroys every owned material; the owner is empty afterwards.
  void DestroyAll();

 private:
  tmslist<tmxglmaterial_impexp*> materials_;
};
