#pragma once
// Name rules of the scene walk: which meshes are left out, which helpers
// become virtual geometries, and the blank replacement of node names.

#include "core/tmstring.h"

struct orvexexp_names {
  // Every blank (U+0020) replaced by "_".
  static tmstring ReplaceBlanks(const tmstring& name);

  // A mesh is left out when its name holds "DONTEXPORT" anywhere or begins with
  // one of the reserved prefixes of start positions, cameras and photo spheres
  // (case-sensitive).
  static bool IsSkippedMesh(const tmstring& name);

  // A helper whose name ends with "_virtual" (case-sensitive) is exported as a
  // virtual geometry.
  static bool IsVirtualHelper(const tmstring& name);
};
