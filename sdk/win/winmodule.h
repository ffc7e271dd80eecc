#pragma once
// Module loading. A deliverable is a shared object; LoadLibraryW opens it (its
// static initialisers run), then calls its exported entry orvex_standin_dllmain
// with DLL_PROCESS_ATTACH, which is the order a Windows loader keeps ("static
// initialisers, then the entry point"). FreeLibrary calls the entry with
// DLL_PROCESS_DETACH, closes the object and records in the journal whether it
// really left the process: a library that stays mapped keeps its statics, and
// the next export would not start fresh.

#include "sdk/win/wintypes.h"

// The entry every deliverable exports. FALSE on attach makes the load fail.
using win_module_entry = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);
#define WIN_ENTRY_SYMBOL "orvex_standin_dllmain"

// Loads a module by path ("\" is read as "/"); the same path loaded twice gives
// the same handle and needs two FreeLibrary calls. Null on failure (journaled
// with the loader's reason).
extern "C" WIN_STANDIN_API HMODULE LoadLibraryW(const char16_t* path);
// The exported function or data named `name`; null when missing or the handle is unknown.
extern "C" WIN_STANDIN_API FARPROC GetProcAddress(HMODULE module, const char* name);
// Drops one reference; the last one detaches and closes the module.
extern "C" WIN_STANDIN_API BOOL FreeLibrary(HMODULE module);
// The full path the module was loaded from (null module: the program itself),
// at most `capacity` - 1 units and a terminator. Answers the number of units
// copied, or `capacity` when the path was cut.
extern "C" WIN_STANDIN_API DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD capacity);
// Thread notices are never sent here; recorded as a module event.
extern "C" WIN_STANDIN_API BOOL DisableThreadLibraryCalls(HMODULE module);

namespace winstandin {

// True while a shared object with this file path is mapped in the process,
// whoever opened it.
WIN_STANDIN_API bool IsModuleInProcess(const char* utf8_path);

}  // namespace winstandin
