#pragma once
// The stand-in Cinema 4D host: the function table over the in-memory documents
// of c4d_standin_scene.h, a recorder of everything the plug-in asks of the host
// (registrations, console lines, dialogs and message boxes, allocations, closing
// calls), live counters per handle kind, contract checks, and a loader that
// drives a plug-in through its only export, c4d_main.
//
// One host a process: the table's functions have no context argument. A
// contract violation (a handle the host never issued, a handle of the wrong
// kind, a double free, something still live after a save) is recorded, never
// crashed on; every test asserts that none occurred.
//
// Dialogs and message boxes come from the platform layer's journal
// (sdk/win/winjournal.h): the plug-in shows both through its message boxes.
//
// Every test that starts a plug-in runs it in a process of its own with a
// working folder of its own (see RunIsolated below).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_standin_scene.h"
#include "sdk/c4d/c4d_host_api.h"

namespace c4dstandin {

// What the host answers; tests and the command line set these.
struct host_options {
  int32_t api_version = 19024;
  std::set<int32_t> refuse_ids;              // registrations refused
  std::set<int32_t> refuse_description_ids;  // description registrations refused
  bool resource_fails = false;               // message 1 cannot load the resource
  bool no_save_object = false;               // file_new gives null
  int32_t close_result = 0;                  // what file_close answers
  std::set<int32_t> fail_alloc_lines;        // alloc from these lines gives null
  bool pass_plugin_dir = true;               // argument 3 of action 1
  std::u16string plugin_dir;                 // the plug-in folder passed as argument 3
};

struct event {
  enum class type {
    call,
    register_plugin,
    register_description,
    console,
    dialog,
    message_box,
    close,
    alloc,
    free,
    resource
  };
  type kind = type::call;
  int32_t api = 0;          // register
  int32_t plugin_type = 0;  // register
  int32_t id = 0;           // register, register_description; call: action
  std::u16string name;      // register: name; console, dialog, message_box: text; resource: folder
  std::u16string suffix;    // register
  std::u16string caption;   // message_box
  bool accepted = false;    // register, register_description, resource
  int64_t size = 0;         // alloc
  int32_t line = 0;         // alloc
  std::string source;       // alloc
  int64_t result = 0;       // call, close, dialog/message_box: flags
  std::string bytes;        // console: the bytes the plug-in sent
};

// One accepted scene saver registration.
struct saver_registration {
  int32_t api = 0;
  int32_t id = 0;
  std::u16string name;
  std::u16string suffix;
  c4dhost_saver_data data{};
};

struct live_counts {
  int64_t strings = 0;
  int64_t filenames = 0;
  int64_t documents = 0;  // documents the plug-in made
  int64_t arrays = 0;
  int64_t files = 0;
  int64_t allocations = 0;
  int64_t params = 0;  // unused; kept zero
  bool AllZero() const {
    return strings == 0 && filenames == 0 && documents == 0 && arrays == 0 && files == 0 && allocations == 0;
  }
};

class host {
 public:
  explicit host(host_options options = {});
  ~host();
  host(const host&) = delete;
  host& operator=(const host&) = delete;

  // The one host of this process (null when none exists).
  static host* Current();

  host_options& Options() { return options_; }
  const c4dhost_table* Table() const { return &table_; }

  // --- documents -----------------------------------------------------------------
  // The document a save writes: made and owned by the host.
  document& NewDocument();
  // The handle of a host document as a save passes it to the plug-in, for
  // tests that call the plug-in's export code in their own process.
  c4dhost_document DocumentHandle(document& doc);
  // A file that doc_load can load: every load builds a fresh copy.
  void RegisterFile(const std::u16string& name, std::function<void(document&)> build);

  // --- the plug-in -------------------------------------------------------------------
  // dlopen (RTLD_NOW | RTLD_LOCAL) and look up c4d_main; false with a reason on stderr.
  bool Load(const std::string& path);
  // c4d_main with the arguments as given; recorded as a call event.
  int32_t Main(int32_t action, void* a1, void* a2, void* a3);
  // Action 1 with the table and the plug-in folder (when passed).
  int32_t Attach();
  // Action 2.
  int32_t StartPlugin() { return Main(2, nullptr, nullptr, nullptr); }
  // Attach, then StartPlugin; answers both results.
  std::pair<int32_t, int32_t> Start();
  int32_t Message(int32_t id) {
    return Main(6, reinterpret_cast<void*>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // A save through the registered saver `id` (the last registration of it):
  // allocate, save, destroy. As the host's save does, the saver gets the name
  // with "." and the saver's suffix appended unless it already ends so (in
  // any case). A missing saver or a null allocation answers
  // `kNoSaver` / `kNoSaverObject`.
  static constexpr int32_t kNoSaver = -1000;
  static constexpr int32_t kNoSaverObject = -1001;
  int32_t Save(int32_t id, const std::u16string& file_name, document& doc, int32_t flags = 1);
  // Action 3, then dlclose. Every registration the plug-in made goes with it:
  // its savers point into the library.
  void Unload();
  // Whether a plug-in is loaded (Load succeeded and no Unload since).
  bool Loaded() const { return main_ != nullptr; }

  // --- what happened -------------------------------------------------------------------
  const std::vector<event>& Events();
  const std::vector<saver_registration>& Registrations() const { return registrations_; }
  const std::vector<std::string>& Violations() const { return violations_; }
  live_counts Live() const { return live_; }
  // The console lines as sent, in order.
  std::vector<std::string> ConsoleLines();
  // The report: every event, the live counts and the violations, one a line.
  std::string Report();

  // --- used by the table's functions ------------------------------------------------------
  void Violation(const std::string& what);
  void Record(event e);
  // Registers a handle as issued; Check tells whether it is live and of the kind.
  void Issue(const void* handle, handle_kind kind);
  void Retire(const void* handle);
  bool Check(const void* handle, handle_kind kind, const char* call);
  // Objects, tags, materials and shaders.
  entity* CheckBase(const void* handle, const char* call);
  // Pulls the platform's new message boxes into the event list.
  void SyncMessageBoxes();

  struct string_handle;
  struct filename_handle;
  struct array_handle;
  struct file_handle;

  host_options options_;
  c4dhost_table table_{};
  c4dhost_description_library description_library_{};
  std::vector<std::unique_ptr<document>> host_documents_;
  std::map<std::u16string, std::function<void(document&)>> files_;
  std::map<const void*, handle_kind> handles_;
  std::set<document*> plugin_documents_;
  std::map<void*, int64_t> allocations_;
  std::vector<event> events_;
  std::vector<saver_registration> registrations_;
  std::vector<std::string> violations_;
  live_counts live_;
  bool resource_loaded_ = false;
  uint64_t message_boxes_seen_ = 0;
  uint64_t platform_violations_seen_ = 0;
  void* library_ = nullptr;
  c4dhost_main_function main_ = nullptr;
  c4dhost_filename plugin_dir_handle_ = nullptr;
};

// The file name as a save hands it to a saver with this suffix.
std::u16string WithSuffix(const std::u16string& file_name, const std::u16string& suffix);

// Runs fn in a child process whose working folder is `folder` (made when
// missing) and answers what fn returned (its report), or a text starting
// "CHILD FAILED" when the child crashed or did not finish.
std::string RunIsolated(const std::string& folder, const std::function<std::string()>& fn);

// The deliverable of a release in the build's plug-in folder.
std::string PluginPath(const std::string& plugin_dir, int release);

}  // namespace c4dstandin
