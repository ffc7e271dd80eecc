#pragma once
// The plug-in bases: a class descriptor (ClassDesc, ClassDesc2) describes and
// creates a plug-in class; SceneExport is the scene exporter the host drives.
// Both are written once for each text width, so that a host can talk to a
// plug-in of either width; plug-ins use the build's own form (ClassDesc,
// ClassDesc2, SceneExport). The slot order of the operations is the order below.

#include <cstring>

#include "sdk/max/maxheap.h"
#include "sdk/max/maxinterface.h"
#include "sdk/max/maxtypes.h"
#include "sdk/win/winmodule.h"

template <class C>
class basic_class_desc {
 public:
  virtual ~basic_class_desc() = default;
  virtual int IsVisible() = 0;
  // A new object of the class on the host heap; null when it cannot be made.
  virtual void* CreateExporter(BOOL loading = FALSE) = 0;
  virtual const C* GetClassTitle() = 0;
  virtual SClass_ID GetKindCode() = 0;
  virtual Class_ID GetClassId() = 0;
  virtual const C* GetCategoryTitle() = 0;
  virtual const C* GetInternalTitle() { return nullptr; }
  virtual HINSTANCE GetModuleInstance() { return nullptr; }
  virtual BOOL MayCreate() { return TRUE; }
  // The descriptor's own string resource; null unless a class provides it.
  virtual const C* GetResourceString(int id) { return nullptr; }
};

template <class C>
class basic_class_desc2 : public basic_class_desc<C> {
 public:
  // Parameter blocks and published interfaces: none in this SDK's plug-ins.
  virtual int GetParamBlockDescCount() { return 0; }
  virtual int GetInterfaceCount() { return 0; }
};

// Tags that choose the second of two slots with the same name.
struct short_form_t {};
inline constexpr short_form_t short_form{};
struct second_slot_t {};
inline constexpr second_slot_t second_slot{};

template <class C>
class basic_scene_export : public MaxHeapOperators {
 public:
  basic_scene_export() = default;
  // Deleting through this frees the object with the host heap.
  virtual ~basic_scene_export() = default;
  virtual int GetExtensionCount() = 0;
  // Without a leading dot; the empty text for an index out of range.
  virtual const C* GetExtension(int index) = 0;
  virtual const C* GetDescription() = 0;             // long form
  virtual const C* GetDescription(short_form_t) = 0;  // short form
  virtual const C* GetAuthorText() = 0;
  virtual const C* GetNoticeText() = 0;
  virtual const C* GetExtraText() = 0;
  virtual const C* GetExtraText(second_slot_t) = 0;
  virtual unsigned int GetVersionNumber() = 0;
  virtual void ShowAboutBox(HWND owner) = 0;
  // 1 done, 0 nothing exported (prompts suppressed), 2 cancelled; negative: failed.
  virtual int ExportFile(const C* name, ExpInterface* export_interface, Interface* host,
                         BOOL suppress_prompts = FALSE, DWORD options = 0) = 0;
  virtual BOOL SupportsExportOption(int extension, DWORD option) = 0;
};

using ClassDesc = basic_class_desc<MCHAR>;
using ClassDesc2 = basic_class_desc2<MCHAR>;
using SceneExport = basic_scene_export<MCHAR>;

// The exports of a plug-in module.
using max_lib_description_fn = const MCHAR* (*)();
using max_lib_number_classes_fn = int (*)();
using max_lib_class_desc_fn = ClassDesc* (*)(int index);
using max_lib_version_fn = ULONG (*)();
using max_can_auto_defer_fn = ULONG (*)();

// One of those exports as the host finds it: under its plain name or, since the
// 32-bit export stubs export them only under the compiler's decorated names,
// under that form. Null when the module has neither.
inline FARPROC MaxPluginExport(HMODULE module, const char* name) {
  if (FARPROC plain = GetProcAddress(module, name)) return plain;
  struct decorated_name {
    const char* plain;
    const char* decorated;
  };
  static constexpr decorated_name kDecorated[] = {
      {"LibDescription", "_Z14LibDescriptionv"}, {"LibNumberClasses", "_Z16LibNumberClassesv"},
      {"LibClassDesc", "_Z12LibClassDesci"},     {"LibVersion", "_Z10LibVersionv"},
      {"CanAutoDefer", "_Z12CanAutoDeferv"},
  };
  for (const decorated_name& d : kDecorated) {
    if (std::strcmp(d.plain, name) == 0) return GetProcAddress(module, d.decorated);
  }
  return nullptr;
}
