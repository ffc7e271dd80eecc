// The public test models that Debian's assimp-testmodels installs, listed the
// same way for every host's test: sorted model files (those whose extension
// Assimp takes), without the folder of files damaged on purpose.
#pragma once

#include <assimp/Importer.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace orvex_test {

inline const std::filesystem::path kAssimpTestModels = "/usr/share/assimp/models";

// Files below these are damaged on purpose: a reader must refuse them.
inline bool IsDamagedModelsFolder(const std::filesystem::path& folder) { return folder.filename() == "invalid"; }

// Every model file below `folder`, sorted; none when it does not exist.
inline std::vector<std::filesystem::path> AssimpTestModelFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  Assimp::Importer importer;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory() && IsDamagedModelsFolder(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if (it->is_regular_file() && !extension.empty() && importer.IsExtensionSupported(extension)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The models' top folders (one per file format), sorted; "(none)" when the
// models are not installed, so that a test made per folder still reports.
inline std::vector<std::string> AssimpTestModelFolders() {
  std::vector<std::string> folders;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kAssimpTestModels, error)) {
    if (entry.is_directory() && !IsDamagedModelsFolder(entry.path())) folders.push_back(entry.path().filename());
  }
  std::sort(folders.begin(), folders.end());
  if (folders.empty()) folders.push_back("(none)");
  return folders;
}

// A glTF chain of `levels` nested nodes, each 0.001 up (+Y) from its parent,
// the deepest showing one triangle.
inline std::string ChainModel(const std::filesystem::path& folder, int levels) {
  const std::string path = (folder / ("chain" + std::to_string(levels) + ".gltf")).string();
  std::ofstream out(path);
  out << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[";
  for (int i = 0; i < levels; ++i) {
    out << (i > 0 ? "," : "") << "{\"name\":\"n" << i << "\",\"translation\":[0,0.001,0]";
    if (i + 1 < levels) out << ",\"children\":[" << i + 1 << "]";
    if (i + 1 == levels) out << ",\"mesh\":0";
    out << "}";
  }
  // One triangle (0,0,0) (1,0,0) (0,1,0) as 36 bytes of little-endian floats.
  out << "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
         "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
         "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
         "\"min\":[0,0,0],\"max\":[1,1,0]}]}";
  return path;
}

}  // namespace orvex_test
