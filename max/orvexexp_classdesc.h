#pragma once
// The class descriptor through which the host (or the export stub) learns about
// the exporter class and creates exporters.

#include "sdk/max/maxplugin.h"

// The exporter class's id; the same for every host year and processor width.
inline constexpr Class_ID kOrvexexpClassId{0xF829AB98, 0x1CCF7313};

class IGameExporterClassDesc : public ClassDesc2 {
 public:
  int IsVisible() override;
  // A new orvexexp on the host heap; null when it cannot be made.
  void* CreateExporter(BOOL loading) override;
  const MCHAR* GetClassTitle() override;
  SClass_ID GetKindCode() override;
  Class_ID GetClassId() override;
  const MCHAR* GetCategoryTitle() override;
  const MCHAR* GetInternalTitle() override;
  HINSTANCE GetModuleInstance() override;
  BOOL MayCreate() override;
};

// The library's one descriptor, built at load.
extern IGameExporterClassDesc orvexexp_class_desc;
