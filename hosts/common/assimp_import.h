// Reads a model file through Assimp on a thread of its own whose stack holds
// the deepest node tree this host takes. Assimp's readers, its post-processing
// steps and the scene's destructor each recurse once per node level, so a
// long chain of nested nodes overflows an ordinary thread's stack; here the
// file is read, handed to the caller and freed on the large stack, and a tree
// deeper than kMaxDepth levels is refused with a message instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct aiNode;
struct aiScene;
struct aiString;
namespace Assimp {
class Importer;
}

struct assimp_import {
  // Deepest node tree accepted (the root is level 1). Its stack is reserved
  // in the process's address space, which a 32-bit process has little of:
  // there the limit is lower, so that the reservation still succeeds.
  static constexpr size_t kMaxDepth = UINTPTR_MAX > 0xFFFFFFFFu ? 100000 : 20000;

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

  // The importer settings both hosts read with: no helper nodes for FBX
  // pivots, which would be objects the user never made.
  static void WithoutPivotNodes(Assimp::Importer& importer);

  // Whether the scene's root node is a node of the file, to be kept as an
  // object, rather than a root that the reader added (carrying only the
  // file's axes and units), to be folded into the top-level nodes.
  static bool KeepsRoot(const std::string& path, const aiScene& scene);

  // The file name (UTF-8) a material's texture is known by: a texture
  // embedded in the model ("*N") by its own file name when it carries one,
  // else "embeddedN.<format>".
  static std::string TextureFileName(const aiScene& scene, const aiString& path);
};
