// Reads a model file through Assimp on a thread of its own whose stack holds
// the deepest node tree this host takes. Assimp's readers, its post-processing
// steps and the scene's destructor each recurse once per node level, so a
// long chain of nested nodes overflows an ordinary thread's stack; here the
// file is read, handed to the caller and freed on the large stack, and a tree
// deeper than kMaxDepth levels is refused with a message instead.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct aiNode;
struct aiScene;
namespace Assimp {
class Importer;
}

struct assimp_import {
  // Deepest node tree accepted (the root is level 1).
  static constexpr size_t kMaxDepth = 100000;

  // Reads `path` with the post-processing `flags`, after `configure` set the
  // importer's properties, then calls `use` with the scene, all on the large
  // stack. False, with `error` naming the file and the reason (Assimp's own,
  // or the tree's depth), when the file cannot be read; `use` is then not
  // called. A smaller `max_depth` refuses shallower trees.
  static bool Read(const std::string& path, unsigned flags, const std::function<void(Assimp::Importer&)>& configure,
                   const std::function<void(const aiScene&)>& use, std::string* error,
                   size_t max_depth = kMaxDepth);

  // Levels of the deepest branch under `root` (0 for none), counted without
  // recursion; stops counting past `limit`.
  static size_t Depth(const aiNode* root, size_t limit);
};
