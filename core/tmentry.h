#pragma once
// Marks a function that a host or another deliverable looks up by name. Every
// other symbol of a deliverable stays hidden (the build gives each deliverable an
// export list naming exactly these), so the host sees only its entry points and
// the library can leave the process on unload.
#define ORVEX_ENTRY_POINT extern "C" __attribute__((visibility("default")))
