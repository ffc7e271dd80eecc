// The public test models that Debian's assimp-testmodels installs, listed the
// same way for every host's test: sorted model files (those whose extension
// Assimp takes), without the folder of files damaged on purpose.
#pragma once

#include <assimp/Importer.hpp>

#include <algorithm>
#include <filesystem>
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

}  // namespace orvex_test
