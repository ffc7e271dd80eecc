// Loading a plug-in as the modeller does: the library is opened with every
// host function resolved at once (a missing one refuses the load), its four
// entry points are looked up by name and AC3DPluginInit registers the
// callbacks.

#include <dlfcn.h>

#include "hosts/ac3d/ac3d_standin.h"

namespace ac3d_standin {

bool plugin::Load(const std::string& path, std::string& error) {
  Unload();
  // A name without a folder would be searched in the library path instead.
  const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot load '" + path + "'";
    return false;
  }
  init_ = reinterpret_cast<ac3d_plugin_init_fn>(dlsym(handle_, "AC3DPluginInit"));
  exit_ = reinterpret_cast<ac3d_plugin_exit_fn>(dlsym(handle_, "AC3DPluginExit"));
  about_ = reinterpret_cast<ac3d_plugin_text_fn>(dlsym(handle_, "AC3DPluginAbout"));
  info_ = reinterpret_cast<ac3d_plugin_text_fn>(dlsym(handle_, "AC3DPluginInfo"));
  if (init_ == nullptr || exit_ == nullptr || about_ == nullptr || info_ == nullptr) {
    error = "'" + path + "' lacks one of AC3DPluginInit, AC3DPluginExit, AC3DPluginAbout, AC3DPluginInfo";
    dlclose(handle_);
    handle_ = nullptr;
    return false;
  }
  init_result_ = init_();
  return true;
}

void plugin::Unload() {
  if (handle_ == nullptr) return;
  standin().exporter.reset();
  standin().importer.reset();
  exit_();
  dlclose(handle_);
  handle_ = nullptr;
  init_ = nullptr;
  exit_ = nullptr;
  about_ = nullptr;
  info_ = nullptr;
}

const char* plugin::About() const { return about_ != nullptr ? about_() : nullptr; }

const char* plugin::Info() const { return info_ != nullptr ? info_() : nullptr; }

bool plugin::Export(const std::string& file_name, int& result) {
  host& h = standin();
  if (!h.exporter || h.exporter->exporter == nullptr) return false;
  std::string name = file_name;
  result = h.exporter->exporter(name.data(), h.document->world);
  if (result == 0) ++h.failed_exports;
  if (!h.triangle_lists.empty()) {
    h.Violation("export: " + std::to_string(h.triangle_lists.size()) + " triangle lists not released");
    h.triangle_lists.clear();
  }
  return true;
}

bool plugin::Import(const std::string& file_name, ac_object*& result) {
  host& h = standin();
  if (!h.importer || h.importer->importer == nullptr) return false;
  std::string name = file_name;
  result = h.importer->importer(name.data());
  if (result != nullptr && !h.KnownObject(result, "import result")) result = nullptr;
  if (result == nullptr) {
    ++h.failed_imports;
    return true;
  }
  if (result->parent == nullptr && result != h.document->world) {
    result->parent = h.document->world;
    h.document->world->children.push_back(result);
  }
  return true;
}

}  // namespace ac3d_standin
