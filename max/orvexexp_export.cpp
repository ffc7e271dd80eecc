// The export operation. Until the scene conversion exists it only keeps the
// host interface and answers as an export that wrote nothing.
#include "core/tmboundary.h"
#include "max/orvexexp.h"

int orvexexp::ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host, BOOL suppress_prompts,
                         DWORD options_word) {
  return tmboundary::Call("orvexexp::ExportFile", 0, [&] {
    host_interface = host;
    return suppress_prompts ? 0 : 1;
  });
}
