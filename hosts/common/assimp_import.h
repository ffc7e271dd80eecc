// Reads a model file through Assimp on a thread of its own whose stack holds
// the deepest node tree this host takes. Assimp's readers, its post-processing
// steps and the scene's destructor each recurse once per node level, so a
// long chain of nested nodes overflows an ordinary thread's stack; here the
// file is read, handed to the caller and freed on the large stack, and a tree
// deeper than kMaxDepth levels is refused with a message instead.
//
// The stack is reserved address space, which a process under an address-space
// limit (ulimit -v) or a 32-bit one may not have: the reader then takes a
// smaller stack and refuses, as memory running short, a tree deeper than that
// stack holds. Every failure for want of memory (no stack at all, Assimp or the
// caller running out) says so instead of calling the file unreadable.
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
  // stack. Every read leaves out the mesh that Assimp would make up to show a
  // skeleton in a file without meshes: such a file reads as a scene without
  // meshes. False, with `error` naming the file and the reason, when the file
  // cannot be read ("cannot read model file '<path>': " Assimp's reason or the
  // tree's depth) or memory ran out ("out of memory reading model file
  // '<path>': " why); `use` is then not called (or, when memory ran out in
  // it, did not finish). A smaller `max_depth` refuses shallower trees.
  // `prepare`, if given, changes the scene as the reader made it, before the
  // post-processing steps (validation included) run on it: it must take any
  // index it reads for outside input.
  static bool Read(const std::string& path, unsigned flags, const std::function<void(Assimp::Importer&)>& configure,
                   const std::function<void(const aiScene&)>& use, std::string* error,
                   size_t max_depth = kMaxDepth, const std::function<void(aiScene&)>& prepare = nullptr);

  // The exit status of a stand-in host whose model `Read` refused with
  // `error`: a host step that failed (host_common::kExitPluginFailed) when
  // memory ran out, since the model itself may be sound; a model that cannot
  // be read (host_common::kExitUsage) otherwise.
  static int ExitStatus(const std::string& error);

  // Levels of the deepest branch under `root` (0 for none), counted without
  // recursion; stops counting past `limit`.
  static size_t Depth(const aiNode* root, size_t limit);

  // The importer settings both hosts read with: no helper nodes for FBX
  // pivots, which would be objects the user never made.
  static void WithoutPivotNodes(Assimp::Importer& importer);

  // The extension of `path`'s file name with its dot, in lower case; empty
  // when the name has none.
  static std::string LowerExtension(const std::string& path);

  // Whether the scene's root node is a node of the file, to be kept as an
  // object, rather than a root that the reader added (carrying only the
  // file's axes and units), to be folded into the top-level nodes.
  static bool KeepsRoot(const std::string& path, const aiScene& scene);

  // The file name (UTF-8) a material's texture is known by: a texture
  // embedded in the model ("*N") by its own file name when it carries one,
  // else "embeddedN.<format>".
  static std::string TextureFileName(const aiScene& scene, const aiString& path);
};
