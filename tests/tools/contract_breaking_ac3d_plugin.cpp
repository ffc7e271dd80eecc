// An AC3D plug-in that breaks its host's contract as it starts (it frees a
// list through a null address), so that a test sees how ac3d-standin answers a
// contract violation.
#include "sdk/ac3d/ac3d_host.h"

#define ENTRY extern "C" __attribute__((visibility("default")))

ENTRY int AC3DPluginInit() {
  list_free(nullptr);
  return 0;
}
ENTRY int AC3DPluginExit() { return 0; }
ENTRY const char* AC3DPluginAbout() { return "contract breaking plug-in"; }
ENTRY const char* AC3DPluginInfo() { return "breaks the host's contract at its start"; }
