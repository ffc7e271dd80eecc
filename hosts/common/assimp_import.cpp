#include "hosts/common/assimp_import.h"

#include <pthread.h>
#include <sys/mman.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Bytes of stack per node level that Assimp's deepest recursion takes, with
// room for the sanitizer's larger frames. The stack is reserved, not
// committed: only the pages a read touches take memory (about 1.6 GB of
// address space for 64-bit processes, 384 MB for 32-bit ones).
constexpr size_t kStackBytesPerLevel = 16 * 1024;
constexpr size_t kStackBytes = assimp_import::kMaxDepth * kStackBytesPerLevel + (size_t{64} << 20);
// An inaccessible stretch below the stack, so that an overflow faults instead
// of writing into whatever is mapped there.
constexpr size_t kGuardBytes = size_t{1} << 20;

struct job {
  const std::string* path;
  unsigned flags;
  const std::function<void(Assimp::Importer&)>* configure;
  const std::function<void(const aiScene&)>* use;
  std::string* error;
  size_t max_depth;
  bool ok = false;
};

std::string CannotRead(const std::string& path, const std::string& reason) {
  return "cannot read model file '" + path + "': " + reason;
}

void Run(job& j) {
  Assimp::Importer importer;
  if (*j.configure) (*j.configure)(importer);
  const aiScene* scene = importer.ReadFile(*j.path, j.flags);
  if (scene == nullptr || scene->mRootNode == nullptr) {
    const char* reason = importer.GetErrorString();
    if (j.error != nullptr) {
      *j.error = CannotRead(*j.path, reason != nullptr && reason[0] != 0 ? reason : "Assimp gave no scene");
    }
    return;
  }
  if (assimp_import::Depth(scene->mRootNode, j.max_depth) > j.max_depth) {
    if (j.error != nullptr) {
      *j.error = CannotRead(*j.path, "its node tree is more than " + std::to_string(j.max_depth) + " levels deep");
    }
    return;
  }
  if (*j.use) (*j.use)(*scene);
  j.ok = true;
}

void* Start(void* argument) {
  job& j = *static_cast<job*>(argument);
  try {
    Run(j);
  } catch (const std::exception& e) {
    if (j.error != nullptr) *j.error = CannotRead(*j.path, e.what());
    j.ok = false;
  } catch (...) {
    if (j.error != nullptr) *j.error = CannotRead(*j.path, "unknown failure");
    j.ok = false;
  }
  return nullptr;
}

}  // namespace

size_t assimp_import::Depth(const aiNode* root, size_t limit) {
  if (root == nullptr) return 0;
  // Nodes still to visit, each with its level.
  std::vector<std::pair<const aiNode*, size_t>> stack{{root, 1}};
  size_t deepest = 0;
  while (!stack.empty()) {
    const auto [node, level] = stack.back();
    stack.pop_back();
    if (level > deepest) deepest = level;
    if (deepest > limit) return deepest;
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
      if (node->mChildren[i] != nullptr) stack.emplace_back(node->mChildren[i], level + 1);
    }
  }
  return deepest;
}

bool assimp_import::Read(const std::string& path, unsigned flags,
                         const std::function<void(Assimp::Importer&)>& configure,
                         const std::function<void(const aiScene&)>& use, std::string* error, size_t max_depth) {
  job j{&path, flags, &configure, &use, error, max_depth < kMaxDepth ? max_depth : kMaxDepth};
  void* region = ::mmap(nullptr, kGuardBytes + kStackBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    if (error != nullptr) *error = CannotRead(path, "no memory for the reader's stack");
    return false;
  }
  ::mprotect(region, kGuardBytes, PROT_NONE);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, static_cast<char*>(region) + kGuardBytes, kStackBytes);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, Start, &j);
  pthread_attr_destroy(&attributes);
  if (started == 0) pthread_join(thread, nullptr);
  ::munmap(region, kGuardBytes + kStackBytes);
  if (started != 0) {
    if (error != nullptr) *error = CannotRead(path, "cannot start the reader's thread");
    return false;
  }
  return j.ok;
}

void assimp_import::WithoutPivotNodes(Assimp::Importer& importer) {
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
}

bool assimp_import::KeepsRoot(const std::string& path, const aiScene& scene) {
  const aiNode& root = *scene.mRootNode;
  if (root.mNumMeshes > 0) return true;
  // Most readers wrap the file's nodes in a root of their own (named after the
  // file or the scene); the glTF reader does so only for several top nodes
  // ("ROOT") and otherwise hands the file's one top node over as the root.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool gltf = extension == ".gltf" || extension == ".glb";
  return gltf && std::string(root.mName.C_Str()) != "ROOT";
}

std::string assimp_import::TextureFileName(const aiScene& scene, const aiString& path) {
  std::string text(path.C_Str(), path.length);
  if (text.empty() || text[0] != '*') return text;
  const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str());
  if (embedded != nullptr && embedded->mFilename.length > 0) {
    return std::string(embedded->mFilename.C_Str(), embedded->mFilename.length);
  }
  std::string format = "png";
  if (embedded != nullptr && embedded->mHeight == 0 && embedded->achFormatHint[0] != 0) {
    format = std::string(embedded->achFormatHint, strnlen(embedded->achFormatHint, sizeof(embedded->achFormatHint)));
  }
  return "embedded" + text.substr(1) + "." + format;
}
