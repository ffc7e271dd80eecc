#include "hosts/common/assimp_import.h"

#include "hosts/common/host_report.h"

#include <pthread.h>
#include <sys/mman.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace {

// Bytes of stack per node level that Assimp's deepest recursion takes, with
// room for the sanitizer's larger frames, and a base for everything else on
// the reader's thread. The stack is reserved, not committed: only the pages a
// read touches take memory (for the deepest tree, about 1.6 GB of address
// space in 64-bit processes, 384 MB in 32-bit ones).
constexpr size_t kStackBytesPerLevel = 16 * 1024;
constexpr size_t kStackBaseBytes = size_t{64} << 20;
// An inaccessible stretch below the stack, so that an overflow faults instead
// of writing into whatever is mapped there.
constexpr size_t kGuardBytes = size_t{1} << 20;
// The shallowest tree a smaller stack is taken for; with less memory than
// that needs, nothing is read.
constexpr size_t kMinStackDepth = 1000;

constexpr size_t StackBytes(size_t depth) { return depth * kStackBytesPerLevel + kStackBaseBytes; }

// The reader's stack, its guard below it, and the deepest tree it holds.
class reader_stack {
 public:
  // The stack for the deepest tree the host takes, or for half, a quarter...
  // of it: the deepest whose reservation leaves at least as much address
  // space again, for what the reader allocates while the stack is held. No
  // stack (Depth() 0) when not even the shallowest one leaves that room.
  reader_stack() {
    for (size_t depth = assimp_import::kMaxDepth; depth >= kMinStackDepth; depth /= 2) {
      const size_t bytes = kGuardBytes + StackBytes(depth);
      // The stack and the room are taken as one, then the room is given back.
      void* both = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (both == MAP_FAILED) continue;
      ::munmap(static_cast<char*>(both) + bytes, bytes);
      ::mprotect(both, kGuardBytes, PROT_NONE);
      region_ = both;
      depth_ = depth;
      return;
    }
  }
  ~reader_stack() {
    if (region_ != nullptr) ::munmap(region_, kGuardBytes + StackBytes(depth_));
  }
  reader_stack(const reader_stack&) = delete;
  reader_stack& operator=(const reader_stack&) = delete;

  size_t Depth() const { return depth_; }
  void* Base() const { return static_cast<char*>(region_) + kGuardBytes; }
  size_t Bytes() const { return StackBytes(depth_); }

 private:
  void* region_ = nullptr;
  size_t depth_ = 0;
};

struct job {
  const std::string* path;
  unsigned flags;
  const std::function<void(Assimp::Importer&)>* configure;
  const std::function<void(const aiScene&)>* use;
  const std::function<void(aiScene&)>* prepare;
  std::string* error;
  size_t max_depth;    // the host's own limit
  size_t stack_depth;  // what the stack taken holds
  bool ok = false;
};

constexpr const char kCannotRead[] = "cannot read model file '";
constexpr const char kOutOfMemory[] = "out of memory reading model file '";

std::string CannotRead(const std::string& path, const std::string& reason) {
  return kCannotRead + path + "': " + reason;
}

std::string OutOfMemory(const std::string& path, const std::string& reason) {
  return kOutOfMemory + path + "': " + reason;
}

constexpr const char kNoMoreMemory[] = "the reader could get no more memory";

// Whether Assimp gave up on the file for want of memory: its readers keep the
// std::bad_alloc they caught, its post-processing steps only the text.
bool RanOutOfMemory(const Assimp::Importer& importer) {
  if (const std::exception_ptr& caught = importer.GetException()) {
    try {
      std::rethrow_exception(caught);
    } catch (const std::bad_alloc&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  const char* reason = importer.GetErrorString();
  return reason != nullptr && std::strcmp(reason, std::bad_alloc().what()) == 0;
}

void Run(job& j) {
  Assimp::Importer importer;
  // A file with bones but no mesh (lights, cameras, motion capture) would
  // otherwise get a mesh made up to show its skeleton, which no modeller's
  // import makes and the plug-ins would export as geometry.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  if (*j.configure) (*j.configure)(importer);
  // Read first, post-process after: a scene without meshes is marked as
  // incomplete in between, which is what lets it through the validation step
  // (some readers mark it themselves, others, as BVH's, do not).
  const aiScene* scene = importer.ReadFile(*j.path, 0);
  if (scene != nullptr && scene->mNumMeshes == 0)
    const_cast<aiScene*>(scene)->mFlags |= AI_SCENE_FLAGS_INCOMPLETE;
  // The scene is the importer's own, which the steps below change in place.
  if (scene != nullptr && *j.prepare) (*j.prepare)(*const_cast<aiScene*>(scene));
  if (scene != nullptr) scene = importer.ApplyPostProcessing(j.flags);
  if (scene == nullptr || scene->mRootNode == nullptr) {
    if (j.error == nullptr) return;
    if (RanOutOfMemory(importer)) {
      *j.error = OutOfMemory(*j.path, kNoMoreMemory);
    } else {
      const char* reason = importer.GetErrorString();
      *j.error = CannotRead(*j.path, reason != nullptr && reason[0] != 0 ? reason : "Assimp gave no scene");
    }
    return;
  }
  const size_t depth = assimp_import::Depth(scene->mRootNode, j.max_depth);
  if (depth > j.max_depth) {
    if (j.error != nullptr) {
      *j.error = CannotRead(*j.path, "its node tree is more than " + std::to_string(j.max_depth) + " levels deep");
    }
    return;
  }
  if (depth > j.stack_depth) {
    if (j.error != nullptr) {
      *j.error = OutOfMemory(*j.path,
                             "its node tree is more than " + std::to_string(j.stack_depth) +
                                 " levels deep, the most the reader's stack holds in the memory there is (" +
                                 std::to_string(j.max_depth) + " with more memory)");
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
  } catch (const std::bad_alloc&) {
    if (j.error != nullptr) *j.error = OutOfMemory(*j.path, kNoMoreMemory);
    j.ok = false;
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
                         const std::function<void(const aiScene&)>& use, std::string* error, size_t max_depth,
                         const std::function<void(aiScene&)>& prepare) {
  const reader_stack stack;
  if (stack.Depth() == 0) {
    if (error != nullptr) *error = OutOfMemory(path, "no memory for the reader's stack");
    return false;
  }
  job j{&path, flags, &configure, &use, &prepare, error,
        max_depth < kMaxDepth ? max_depth : kMaxDepth, stack.Depth()};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack.Base(), stack.Bytes());
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, Start, &j);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    if (error != nullptr) *error = CannotRead(path, "cannot start the reader's thread");
    return false;
  }
  pthread_join(thread, nullptr);
  return j.ok;
}

int assimp_import::ExitStatus(const std::string& error) {
  return error.rfind(kOutOfMemory, 0) == 0 ? host_common::kExitPluginFailed : host_common::kExitUsage;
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
  const std::string extension = LowerExtension(path);
  const bool gltf = extension == ".gltf" || extension == ".glb";
  return gltf && std::string(root.mName.C_Str()) != "ROOT";
}

std::string assimp_import::LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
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
