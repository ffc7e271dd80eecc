#pragma once
// Start-up modules: static objects that register themselves in one process-wide
// registry while the library's static initialisers run, and that an adapter later
// initialises in priority order with tmmodule::InitAll.
//
// Static initialisers of different units run in no fixed order, so nothing here
// depends on it: the registry and the log state are made on first use, and
// module_tmsystimer lives in the unit whose clock the log reads, so every library
// that logs carries it even when the linker drops unreferenced objects.

#include <cstdint>

#include "core/tmslist.h"
#include "core/tmstring.h"

class tmmodule;

using tmmodule_registry = tmslist<tmmodule*>;

class tmmodule {
 public:
  // Appends this module to the registry. The registry does not own it.
  tmmodule();
  // Empties the registry: once one module is gone the others are not initialised.
  virtual ~tmmodule();

  tmmodule(const tmmodule&) = delete;
  tmmodule& operator=(const tmmodule&) = delete;

  // Negative means failure.
  virtual int32_t Init();
  virtual int32_t Shutdown();
  virtual const char* GetName() const = 0;
  // Smaller runs first.
  virtual int32_t GetPriority() const = 0;

  // Created empty on first use, so modules of any translation unit can register.
  static tmmodule_registry& GetRegistry();
  // Sorts the registry by priority, logs the module list and calls every Init;
  // a failed Init is logged and the others still run.
  static void InitAll();
  // Calls every Shutdown in registry order; results are ignored.
  static void ShutdownAll();
  // 1 when a's priority is greater, -1 when smaller, 0 when equal.
  static int ComparePriority(tmmodule* const& a, tmmodule* const& b);

  // Notices under the tag "tmmodule".
  static void Log(const tmliteral& format);
  static void LogUInt(const tmliteral& format, uint64_t value);
};
