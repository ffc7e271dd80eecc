// The stub's exports.
#include <cstdint>

#include "max_stub/orvexexp_stub.h"

// The 64-bit stubs export the five plug-in functions under their plain names,
// the 32-bit stubs only under the compiler's decorated (C++) names.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define STUB_ENTRY_POINT __attribute__((visibility("default")))
#else
#define STUB_ENTRY_POINT extern "C" __attribute__((visibility("default")))
#endif
#define STUB_STANDIN_ENTRY extern "C" __attribute__((visibility("default")))

STUB_ENTRY_POINT const MCHAR* LibDescription() { return orvexexp_stub_module::LoadText(IDS_STUB_DESCRIPTION); }

STUB_ENTRY_POINT int LibNumberClasses() { return 1; }

STUB_ENTRY_POINT ClassDesc* LibClassDesc(int index) { return index == 0 ? &orvexexp_stub_class_desc : nullptr; }

STUB_ENTRY_POINT ULONG LibVersion() { return VERSION_3DSMAX; }

STUB_ENTRY_POINT ULONG CanAutoDefer() { return 1; }

STUB_STANDIN_ENTRY BOOL orvex_standin_dllmain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
#if ORVEX_MAX_YEAR >= 2013
    UseLanguagePackLocale(module);
#endif
    orvexexp_stub_module::ProcessAttach(module);
  }
  return TRUE;
}
