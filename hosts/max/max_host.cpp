/*
 * Loads one plug-in module with LoadLibraryW and drives it through its exports, its first class
 * descriptor and the scene exporter it creates, writing each answer and check into a
 * max_host_outcome. A session holds references to the caller's options and outcome. Its Run queues
 * dialog scripts, sets the main window and config folder, loads the module, picks 8-bit or 16-bit
 * text from LibVersion, drives it and unloads it. It then compares the host-heap and module
 * journal counts taken before loading. max_host::Run keeps the scene installed only for the
 * session and clears queued dialog scripts afterwards.
 */
#include "hosts/max/max_host.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "sdk/max/maxstandin.h"
#include "sdk/win/winstandin.h"

namespace {

// Turns a plug-in's wide answer into UTF-8 for the description; a null pointer becomes the literal
// "(null)", so a missing answer still yields a line.
std::string Utf8Of(const char16_t* text) {
  return text == nullptr ? "(null)" : winstandin::Utf16ToUtf8(winstandin::TextOf(text));
}
// The 8-bit form reads each byte as Latin-1, so every byte maps to exactly one code point before
// going to UTF-8.
std::string Utf8Of(const char* text) {
  return text == nullptr ? "(null)" : winstandin::Utf16ToUtf8(winstandin::Latin1ToUtf16(text));
}

// The host text of a UTF-8 name in the plug-in's width.
std::u16string HostText(const std::string& utf8, const char16_t*) { return winstandin::Utf8ToUtf16(utf8); }
// Chosen in Drive by the static type of a null tag pointer; the tag is never read. The 8-bit form
// goes through UTF-16 to Latin-1.
std::string HostText(const std::string& utf8, const char*) {
  return winstandin::Utf16ToLatin1(winstandin::Utf8ToUtf16(utf8));
}

// Upper-case hex with a 0x prefix, e.g. 255 gives "0xFF"; 32 bytes hold any 64-bit value.
std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

HWND MainWindow() {
  // One main window for the life of the process, as the host has.
  static HWND window = winstandin::CreateHostWindow(u"Autodesk 3ds Max");
  return window;
}

// One load, drive and unload pass. It keeps references, so the options and outcome must outlive
// it; max_host::Run builds it as a temporary.
class session {
 public:
  session(const max_host_options& options, max_host_outcome& outcome) : options_(options), out_(outcome) {}

  void Run() {
    // Scripts are queued before the module loads, so any dialog it opens finds them; the first bad
    // script ends the session with loaded still false.
    for (const std::string& script : options_.dialog_scripts) {
      std::string error;
      if (!winstandin::QueueDialogScriptText(script, &error)) {
        out_.error = "bad dialog script '" + script + "': " + error;
        return;
      }
    }
    maxstandin::SetMainWindow(MainWindow());
    maxstandin::SetConfigFolder(options_.config_folder.c_str());

    // Counts taken before loading let LoadFailureReason, LeftProcess and the heap comparison
    // consider only this session's events.
    const size_t modules_before = winstandin::Journal().modules.size();
    out_.heap_live_before = max_heap_live_blocks();
    const std::u16string path = winstandin::Utf8ToUtf16(options_.plugin);
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
      out_.error = "cannot load plug-in '" + options_.plugin + "'" + LoadFailureReason(modules_before);
      return;
    }
    out_.loaded = true;
    // A missing LibVersion export gives version 0, whose upper half matches neither release, so
    // the wide-text path is taken.
    const auto version = reinterpret_cast<max_lib_version_fn>(MaxPluginExport(module, "LibVersion"));
    version_ = version == nullptr ? 0 : version();
    // The 2010 and 2012 hosts speak 8-bit texts.
    const uint32_t release = version_ >> 16;
    // The release is the upper 16 bits, e.g. version 0x2EE00001 shifts to 12000 and selects
    // Drive<char>.
    if (release == 12000 || release == 14000) {
      Drive<char>(module);
    } else {
      Drive<char16_t>(module);
    }
    // Drive's early returns fall through to here too, so the module is always freed and the
    // after-checks always run once it has loaded.
    FreeLibrary(module);
    out_.heap_live_after = max_heap_live_blocks();
    out_.left_process = LeftProcess(modules_before);
  }

 private:
  // Scans the journal from newest back to the first event of this session, so the latest failure
  // reason wins; empty when no load_failed entry exists.
  std::string LoadFailureReason(size_t modules_before) const {
    const auto& modules = winstandin::Journal().modules;
    for (size_t i = modules.size(); i > modules_before; --i) {
      if (modules[i - 1].kind == winstandin::module_event_kind::load_failed) return ": " + modules[i - 1].reason;
    }
    return "";
  }

  // Every module loaded during the session (the plug-in and whatever it
  // loaded itself) is gone from the process.
  static bool LeftProcess(size_t modules_before) {
    const auto& modules = winstandin::Journal().modules;
    // A set drops modules loaded more than once, so each path is probed only once.
    std::set<std::string> paths;
    for (size_t i = modules_before; i < modules.size(); ++i) {
      if (modules[i].kind == winstandin::module_event_kind::loaded) paths.insert(modules[i].path);
    }
    for (const std::string& p : paths) {
      if (winstandin::IsModuleInProcess(p.c_str())) return false;
    }
    return true;
  }

  // The stub answers -1 with this box when the exporter library of its year
  // is missing, does not load or gives no exporter: the plug-in was not driven.
  static bool ShowedLibraryLoadFailure(size_t boxes_before) {
    // Only a prefix match is needed, and only boxes raised since boxes_before are checked.
    constexpr std::u16string_view kLoadFailure = u"Unable to load ORVEX Exporter DLL";
    const auto& boxes = winstandin::Journal().message_boxes;
    for (size_t i = boxes_before; i < boxes.size(); ++i) {
      if (boxes[i].text.compare(0, kLoadFailure.size(), kLoadFailure) == 0) return true;
    }
    return false;
  }

  // Appends one "name: value" line to outcome.description.
  void Line(const std::string& name, const std::string& value) { out_.description += name + ": " + value + "\n"; }

  // C is the plug-in's text unit; the descriptor and exporter types are instantiated with it, so
  // every text pointer matches the plug-in's width.
  template <class C>
  void Drive(HMODULE module) {
    using class_desc = basic_class_desc<C>;
    using scene_export = basic_scene_export<C>;
    using description_fn = const C* (*)();
    using class_desc_fn = class_desc* (*)(int);

    // Each export is looked up by name. A missing one stays null and is shown as "(missing)"
    // rather than called.
    const auto description = reinterpret_cast<description_fn>(MaxPluginExport(module, "LibDescription"));
    const auto number =
        reinterpret_cast<max_lib_number_classes_fn>(MaxPluginExport(module, "LibNumberClasses"));
    const auto class_desc_of = reinterpret_cast<class_desc_fn>(MaxPluginExport(module, "LibClassDesc"));
    const auto auto_defer = reinterpret_cast<max_can_auto_defer_fn>(MaxPluginExport(module, "CanAutoDefer"));
    if (options_.describe) {
      Line("LibDescription", description == nullptr ? "(missing)" : Utf8Of(description()));
      Line("LibNumberClasses", number == nullptr ? "(missing)" : std::to_string(number()));
      Line("LibVersion", Hex(version_));
      Line("CanAutoDefer", auto_defer == nullptr ? "(missing)" : std::to_string(auto_defer()));
    }
    // Only the descriptor at index 0 is used; a zero or negative count counts as no class.
    const int classes = number == nullptr ? 0 : number();
    if (class_desc_of == nullptr || classes < 1) {
      out_.error = "plug-in '" + options_.plugin + "' offers no class (LibNumberClasses, LibClassDesc)";
      return;
    }
    class_desc* desc = class_desc_of(0);
    if (desc == nullptr) {
      out_.error = "plug-in '" + options_.plugin + "' gives no class descriptor";
      return;
    }
    if (options_.describe) {
      Line("ClassDesc.IsVisible", std::to_string(desc->IsVisible()));
      Line("ClassDesc.GetClassTitle", Utf8Of(desc->GetClassTitle()));
      Line("ClassDesc.GetKindCode", Hex(desc->GetKindCode()));
      const Class_ID id = desc->GetClassId();
      Line("ClassDesc.GetClassId", Hex(id.PartA()) + " " + Hex(id.PartB()));
      Line("ClassDesc.GetCategoryTitle", Utf8Of(desc->GetCategoryTitle()));
      Line("ClassDesc.GetInternalTitle", Utf8Of(desc->GetInternalTitle()));
      Line("ClassDesc.MayCreate", std::to_string(desc->MayCreate()));
    }
    // The kind is checked after the describe lines, so a description is produced even for a
    // plug-in that is not an exporter.
    if (desc->GetKindCode() != SCENE_EXPORT_CLASS_ID) {
      out_.error = "plug-in '" + options_.plugin + "' is not a scene exporter";
      return;
    }
    // The exporter is deleted at the end of Drive; every earlier return happens before one exists.
    auto* exporter = static_cast<scene_export*>(desc->CreateExporter(FALSE));
    if (exporter == nullptr) {
      out_.error = "plug-in '" + options_.plugin + "' made no exporter";
      return;
    }
    // The host asks for the extensions to fill its file dialog.
    const int extensions = exporter->GetExtensionCount();
    // The answers are discarded; only the calls matter, made in the order a file dialog would make
    // them.
    for (int i = 0; i < extensions; ++i) exporter->GetExtension(i);
    if (options_.describe) {
      Line("SceneExport.GetExtensionCount", std::to_string(extensions));
      for (int i = 0; i <= extensions; ++i) {
        Line("SceneExport.GetExtension(" + std::to_string(i) + ")", Utf8Of(exporter->GetExtension(i)));
      }
      Line("SceneExport.GetDescription", Utf8Of(exporter->GetDescription()));
      Line("SceneExport.GetDescription(short)", Utf8Of(exporter->GetDescription(short_form)));
      Line("SceneExport.GetAuthorText", Utf8Of(exporter->GetAuthorText()));
      Line("SceneExport.GetNoticeText", Utf8Of(exporter->GetNoticeText()));
      Line("SceneExport.GetExtraText", Utf8Of(exporter->GetExtraText()));
      Line("SceneExport.GetExtraText(second)", Utf8Of(exporter->GetExtraText(second_slot)));
      Line("SceneExport.GetVersionNumber", std::to_string(exporter->GetVersionNumber()));
      for (int e = 0; e < extensions; ++e) {
        for (DWORD option = 0; option <= 2; ++option) {
          Line("SceneExport.SupportsExportOption(" + std::to_string(e) + ", " + std::to_string(option) + ")",
               std::to_string(exporter->SupportsExportOption(e, option)));
        }
      }
    }
    // The About box is parented to the single process-wide main window.
    if (options_.about) exporter->ShowAboutBox(MainWindow());
    if (!options_.file.empty()) {
      // The null tag selects the HostText overload for C. The name must stay alive through
      // ExportFile, since only its c_str is passed.
      const auto name = HostText(options_.file, static_cast<const C*>(nullptr));
      ExpInterface export_interface;
      // Only the selection bit can be set; all other option bits stay zero.
      const DWORD export_options = options_.selected_only ? SCENE_EXPORT_SELECTED : 0;
      // Boxes counted before the export let ShowedLibraryLoadFailure see only boxes raised during
      // ExportFile.
      const size_t boxes_before = winstandin::Journal().message_boxes.size();
      out_.result = exporter->ExportFile(name.c_str(), &export_interface, GetCOREInterface(),
                                         options_.suppress_prompts ? TRUE : FALSE, export_options);
      // exported is set whatever the result. The error is set only for -1 together with the stub's
      // load-failure box.
      out_.exported = true;
      if (out_.result == -1 && ShowedLibraryLoadFailure(boxes_before)) {
        out_.error = "the export stub could not load its exporter library";
      }
    }
    delete exporter;
  }

  const max_host_options& options_;
  max_host_outcome& out_;
  // Written by Run from LibVersion before Drive reads it for the describe line.
  ULONG version_ = 0;
};

}  // namespace

// The installation object lives in an inner block, so the scene is uninstalled before the dialog
// scripts are cleared.
max_host_outcome max_host::Run(const max_host_options& options, max_scene* scene) {
  max_host_outcome outcome;
  {
    max_scene_installation installed(scene);
    // Violations the scene already held are skipped, so the outcome lists only those raised by
    // this session.
    const size_t violations_before = scene == nullptr ? 0 : scene->Violations().size();
    session(options, outcome).Run();
    if (scene != nullptr) {
      outcome.scene_violations.assign(scene->Violations().begin() + static_cast<std::ptrdiff_t>(violations_before),
                                      scene->Violations().end());
    }
  }
  // Runs even after an early failure, so leftover scripts never reach the next Run.
  winstandin::ClearDialogScripts();
  return outcome;
}

bool max_host::CheckDialogScript(const std::string& text, std::string* error) {
  // Needs 1 to 9 decimal digits before the first '='. "12=…" passes; "=x", "1a=x" and a ten-digit
  // id fail. The cap keeps the id within int range.
  const size_t equals = text.find('=');
  const std::string number = text.substr(0, equals);
  if (equals == std::string::npos || number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    if (error != nullptr) *error = "'" + text + "' needs <dialog id>=<actions>";
    return false;
  }
  winstandin::dialog_script script;
  // The text after '=' must parse as a script; the parsed script itself is discarded.
  return winstandin::ParseDialogScript(text.substr(equals + 1), &script, error);
}
