/*
 * Answers the host's questions about the exporter class and creates exporters; the class and
 * category titles come from the module's string resources, while the internal title is fixed text.
 */
#include "max/orvexexp_classdesc.h"

#include <new>

#include "core/tmboundary.h"
#include "max/orvexexp.h"
#include "max/orvexexp_module.h"
#include "max/orvexexp_texts.h"

int IGameExporterClassDesc::IsVisible() { return 1; }

void* IGameExporterClassDesc::CreateExporter(BOOL loading) {
  // nothrow new gives null instead of throwing when memory runs out, and the null passed to the
  // boundary is its fallback answer; the loading flag is not used.
  return tmboundary::Call("IGameExporterClassDesc::CreateExporter", static_cast<void*>(nullptr),
                          []() -> void* { return new (std::nothrow) orvexexp(); });
}

const MCHAR* IGameExporterClassDesc::GetClassTitle() { return orvexexp_module::LoadText(IDS_CLASS_NAME); }

SClass_ID IGameExporterClassDesc::GetKindCode() { return SCENE_EXPORT_CLASS_ID; }

Class_ID IGameExporterClassDesc::GetClassId() { return kOrvexexpClassId; }

const MCHAR* IGameExporterClassDesc::GetCategoryTitle() { return orvexexp_module::LoadText(IDS_CATEGORY); }

const MCHAR* IGameExporterClassDesc::GetInternalTitle() { return ORVEX_M(ORVEX_TEXT_INTERNAL_TITLE); }

HINSTANCE IGameExporterClassDesc::GetModuleInstance() { return orvexexp_module::Handle(); }

BOOL IGameExporterClassDesc::MayCreate() { return TRUE; }
