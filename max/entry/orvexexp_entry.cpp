// The library's exports, compiled once for each host year. Each is a thin
// function behind the failure boundary.
#include "core/tmboundary.h"
#include "core/tmentry.h"
#include "max/orvexexp_classdesc.h"
#include "max/orvexexp_module.h"
#include "max/orvexexp_texts.h"
#include "sdk/max/maxstandin.h"

ORVEX_ENTRY_POINT const MCHAR* LibDescription() {
  return tmboundary::Call("LibDescription", static_cast<const MCHAR*>(nullptr),
                          [] { return orvexexp_module::LoadText(IDS_LIB_DESCRIPTION); });
}

ORVEX_ENTRY_POINT int LibNumberClasses() { return 1; }

ORVEX_ENTRY_POINT ClassDesc* LibClassDesc(int index) { return index == 0 ? &orvexexp_class_desc : nullptr; }

ORVEX_ENTRY_POINT ULONG LibVersion() { return VERSION_3DSMAX; }

ORVEX_ENTRY_POINT ULONG CanAutoDefer() { return 1; }

// Exported under their C++ names only (a host that asks for the plain names
// does not find them).
__attribute__((visibility("default"))) void LibInit() {}
__attribute__((visibility("default"))) void LibShutdown() {}

ORVEX_ENTRY_POINT BOOL orvex_standin_dllmain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  tmboundary::Run("DllMain", [&] {
    if (reason != DLL_PROCESS_ATTACH) return;
#if ORVEX_MAX_YEAR >= 2013
    UseLanguagePackLocale(module);
#endif
    orvexexp_module::ProcessAttach(module);
  });
  return TRUE;
}
