#pragma once
// Shared inside the platform layer only.

#include <string>

#include "sdk/win/winjournal.h"

namespace winstandin::detail {

// The journal for writing, and the next number of the order records happen in.
journal& MutableJournal();
uint64_t NextSequence();

// The path a module was loaded from, for the journal; empty for an unknown handle.
std::string ModulePath(HINSTANCE module);

}  // namespace winstandin::detail
