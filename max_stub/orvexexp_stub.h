#pragma once
// The export stub: the scene-export plug-in the host loads. It answers the
// host's questions itself and, at every export, loads the exporter library of
// its host year from its own folder, forwards the export and unloads it again.

#include "sdk/max/maxstandin.h"

class orvexexp_stub : public SceneExport {
 public:
  int GetExtensionCount() override;
  const MCHAR* GetExtension(int index) override;
  const MCHAR* GetDescription() override;
  const MCHAR* GetDescription(short_form_t) override;
  const MCHAR* GetAuthorText() override;
  const MCHAR* GetNoticeText() override;
  const MCHAR* GetExtraText() override;
  const MCHAR* GetExtraText(second_slot_t) override;
  unsigned int GetVersionNumber() override;
  void ShowAboutBox(HWND owner) override;
  // The library's answer (0, 1, 2 ...) unchanged, or -1 when the library or its
  // exporter cannot be had.
  int ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host, BOOL suppress_prompts,
                 DWORD options) override;
  BOOL SupportsExportOption(int extension, DWORD option) override;

  static INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
};

// The stub's class id differs from the library's.
inline constexpr Class_ID kOrvexexpStubClassId{0xF239CC99, 0x2DDA3149};

class IGameExporterClassDesc : public ClassDesc2 {
 public:
  int IsVisible() override;
  void* CreateExporter(BOOL loading) override;
  const MCHAR* GetClassTitle() override;
  SClass_ID GetKindCode() override;
  Class_ID GetClassId() override;
  const MCHAR* GetCategoryTitle() override;
  const MCHAR* GetInternalTitle() override;
  HINSTANCE GetModuleInstance() override;
  BOOL MayCreate() override;
};

extern IGameExporterClassDesc orvexexp_stub_class_desc;

// The stub module's state, kept at process attach.
struct orvexexp_stub_module {
  static constexpr int kTextUnits = ORVEX_MAX_TEXT8 ? 256 : 512;

  static void ProcessAttach(HINSTANCE module);
  static HINSTANCE Handle();
  // The folder of the stub's file with its separator; empty when it has none.
  static const char16_t* Folder();
  // True when the stub's own path did not fit its buffer: the folder is not usable.
  static bool FolderWasCut();
  // String resource `id` in the shared text buffer; null before attach or when missing.
  static const MCHAR* LoadText(UINT id);
};

// String resource ids.
constexpr UINT IDS_STUB_CLASS_NAME = 2;
constexpr UINT IDS_STUB_CATEGORY = 3;
constexpr UINT IDS_STUB_DESCRIPTION = 9;
constexpr int IDD_STUB_ABOUT = 102;

#if ORVEX_MAX_TEXT8
#define STUB_M(text) text
#else
#define STUB_M(text) STUB_M_WIDE(text)
#define STUB_M_WIDE(text) u##text
#endif
#define STUB_W(text) STUB_W_(text)
#define STUB_W_(text) u##text

#define STUB_TEXT_DESCRIPTION "ORVEX QGD/QSD Exporter"
#define STUB_TEXT_AUTHOR "Written by the ORVEX developers"
#define STUB_TEXT_NOTICE "Copyright (C) 2018 ORVEX. All rights reserved."
