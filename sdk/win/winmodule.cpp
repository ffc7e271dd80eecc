/*
 * Emulates Windows module loading on top of dlopen. LoadLibraryW turns a 16-bit path into an
 * absolute UTF-8 path. If that path is already open it returns the same record with one more
 * reference; otherwise it opens the object, looks up its entry and resource table, and sends the
 * entry DLL_PROCESS_ATTACH. A handle is the address of a record in a function-static list, and
 * every call that takes a handle looks it up there, so once FreeLibrary erases a record its old
 * handle is unknown. Loads, failures, unloads and thread-notice changes are journaled with a
 * sequence number.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdk/win/winmodule.h"
#include "sdk/win/winres.h"
#include "sdk/win/wininternal.h"
#include "sdk/win/wintext.h"

struct win_module {
  void* object = nullptr;  // dlopen handle
  std::string path;        // absolute, UTF-8, "/" separators
  // Counts LoadLibraryW calls not yet matched by FreeLibrary; the record is erased when this falls
  // to zero.
  int references = 0;
  win_module_entry entry = nullptr;
  // Null when the object exports no table, or one whose version does not match.
  const win_resource_table* resources = nullptr;
};

namespace {

// Loaded modules. A record is deleted when its module is closed, so a stale
// handle is found unknown instead of being used.
std::vector<std::unique_ptr<win_module>>& Modules() {
  static std::vector<std::unique_ptr<win_module>> modules;
  return modules;
}

// Compares addresses only and never dereferences the argument, so a stale or made-up handle is
// answered with null instead of being read.
win_module* Find(HMODULE module) {
  if (module == nullptr) return nullptr;
  for (const auto& m : Modules()) {
    if (m.get() == module) return m.get();
  }
  return nullptr;
}

void RecordModule(winstandin::module_event_kind kind, const std::string& path, const std::string& reason,
                  bool left_process) {
  winstandin::module_record record;
  record.kind = kind;
  record.path = path;
  record.reason = reason;
  record.left_process = left_process;
  record.sequence = winstandin::detail::NextSequence();
  winstandin::detail::MutableJournal().modules.push_back(std::move(record));
}

std::string FileSystemPath(const char16_t* path) {
  std::string utf8 = winstandin::Utf16ToUtf8(winstandin::TextOf(path));
  for (char& c : utf8) {
    if (c == '\\') c = '/';
  }
  return utf8;
}

// Normalising lets "./x/../a.so" and "a.so" meet in the duplicate check of LoadLibraryW; when the
// absolute path cannot be formed, the path is kept as given.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// RTLD_NOLOAD gives a handle only for an object that is already mapped and never loads it; the
// reference it adds is dropped at once.
bool StillMapped(const std::string& path) {
  void* again = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (again == nullptr) return false;
  dlclose(again);
  return true;
}

}  // namespace

extern "C" HMODULE LoadLibraryW(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    RecordModule(winstandin::module_event_kind::load_failed, "", "no path", false);
    return nullptr;
  }
  std::string file = AbsolutePath(FileSystemPath(path));
  for (const auto& m : Modules()) {
    if (m->path == file) {
      ++m->references;
      return m.get();
    }
  }
  dlerror();
  // RTLD_NOW resolves every symbol here, so a missing one fails this load instead of a later call;
  // RTLD_LOCAL keeps the object's symbols out of lookups by modules opened later.
  void* object = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (object == nullptr) {
    const char* reason = dlerror();
    RecordModule(winstandin::module_event_kind::load_failed, file, reason != nullptr ? reason : "unknown", false);
    return nullptr;
  }
  auto record = std::make_unique<win_module>();
  record->object = object;
  record->path = file;
  record->references = 1;
  record->entry = reinterpret_cast<win_module_entry>(dlsym(object, WIN_ENTRY_SYMBOL));
  record->resources = static_cast<const win_resource_table*>(dlsym(object, WIN_RESOURCE_SYMBOL));
  if (record->resources != nullptr && record->resources->version != WIN_RESOURCE_TABLE_VERSION) {
    winstandin::RecordViolation("module '" + file + "' has a resource table of another version");
    record->resources = nullptr;
  }
  win_module* module = record.get();
  // The record is listed before the entry runs, so calls the entry makes with its own handle, such
  // as GetModuleFileNameW, find it.
  Modules().push_back(std::move(record));
  RecordModule(winstandin::module_event_kind::loaded, file, "", false);
  if (module->entry != nullptr && !module->entry(module, DLL_PROCESS_ATTACH, nullptr)) {
    // A module that refuses to start is closed again, as the system does.
    Modules().pop_back();
    dlclose(object);
    // The loaded event is already journaled, so a refused start shows as loaded followed by
    // load_failed.
    RecordModule(winstandin::module_event_kind::load_failed, file, "the module's entry refused to start", false);
    return nullptr;
  }
  return module;
}

extern "C" FARPROC GetProcAddress(HMODULE module, const char* name) {
  win_module* m = Find(module);
  if (m == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(m->object, name));
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  win_module* m = Find(module);
  if (m == nullptr) {
    winstandin::RecordViolation("FreeLibrary of an unknown module handle");
    return FALSE;
  }
  if (--m->references > 0) return TRUE;
  // Detach runs while the record is still listed, so the entry can still use its own handle.
  if (m->entry != nullptr) m->entry(m, DLL_PROCESS_DETACH, nullptr);
  // Copied out because erasing the record below destroys it and leaves m dangling.
  std::string path = m->path;
  void* object = m->object;
  auto& modules = Modules();
  for (auto it = modules.begin(); it != modules.end(); ++it) {
    if (it->get() == m) {
      modules.erase(it);
      break;
    }
  }
  bool closed = dlclose(object) == 0;
  // The unload is journaled even when dlclose fails; left_process is false when another opener
  // still keeps the object mapped.
  RecordModule(winstandin::module_event_kind::unloaded, path, "", !StillMapped(path));
  return closed ? TRUE : FALSE;
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD capacity) {
  std::string path;
  if (module == nullptr) {
    std::error_code error;
    path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  } else if (win_module* m = Find(module)) {
    path = m->path;
  } else {
    // The path stays empty, so with a usable buffer the answer is 0 and the buffer holds just a
    // terminator.
    winstandin::RecordViolation("GetModuleFileNameW of an unknown module handle");
  }
  if (buffer == nullptr || capacity == 0) return 0;
  std::u16string text = winstandin::Utf8ToUtf16(path);
  // With a path of 10 units, capacity 11 copies all 10 and answers 10; capacity 10 copies 9 and
  // answers 10, the capacity, which marks the cut.
  if (text.size() < capacity) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(buffer, text.data(), (capacity - 1) * sizeof(char16_t));
  buffer[capacity - 1] = 0;
  return capacity;
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
  win_module* m = Find(module);
  if (m == nullptr) return FALSE;
  RecordModule(winstandin::module_event_kind::thread_notices_off, m->path, "", false);
  return TRUE;
}

extern "C" const win_resource_table* win_ModuleResources(HINSTANCE module) {
  win_module* m = Find(module);
  return m != nullptr ? m->resources : nullptr;
}

namespace {

const char16_t* FindString(HINSTANCE module, UINT id) {
  const win_resource_table* table = win_ModuleResources(module);
  if (table == nullptr) return nullptr;
  for (uint32_t i = 0; i < table->string_count; ++i) {
    if (table->strings[i].id == id) return table->strings[i].text;
  }
  return nullptr;
}

}  // namespace

extern "C" int LoadStringW(HINSTANCE module, UINT id, char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  const char16_t* text = FindString(module, id);
  if (text == nullptr) return 0;
  int n = 0;
  // Copies at most capacity - 1 units: "Hello" with capacity 4 gives "Hel" and answers 3. An empty
  // resource string answers 0, the same as a missing one.
  while (text[n] != 0 && n < capacity - 1) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  return n;
}

extern "C" int LoadStringA(HINSTANCE module, UINT id, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  const char16_t* text = FindString(module, id);
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0 && n < capacity - 1) {
    buffer[n] = text[n] > 255 ? '?' : static_cast<char>(text[n]);
    ++n;
  }
  buffer[n] = 0;
  return n;
}

namespace winstandin {

// Asks the loader itself, so objects opened outside LoadLibraryW count too; a null path answers
// false.
bool IsModuleInProcess(const char* utf8_path) { return utf8_path != nullptr && StillMapped(utf8_path); }

namespace detail {

std::string ModulePath(HINSTANCE module) {
  win_module* m = Find(module);
  return m != nullptr ? m->path : std::string();
}

}  // namespace detail

}  // namespace winstandin
