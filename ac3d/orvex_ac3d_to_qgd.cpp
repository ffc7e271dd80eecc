// The plug-in's four exports and the failure boundary around the two callbacks
// it registers: nothing thrown inside an export or import may reach the
// modeller, whose unsaved work must survive a failed call.

#include "ac3d/orvex_ac3d_to_qgd.h"

#include "core/tmboundary.h"
#include "core/tmentry.h"
#include "core/tmlog.h"
#include "models/tmmodels_startup.h"

namespace orvex_ac3d_to_qgd {

const char kFormatName[] = "ORVEX";
const char kSuffix[] = ".qgd";
const char kDescription[] = "ORVEX QGD files";
const char kInfo[] = "plugin, version 1.4.7, by ORVEX";
const char kAboutText[] = "ORVEX AC3D to QGD Plugin - Version 1.4.7 - by ORVEX";
const char kInfoText[] = "ORVEX AC3D to QGD Plugin for Export/Import of the ORVEX QGD 3D format.\n";

// The host's own message function never throws.
void ShowFailure(const char* what, const char* file_name) {
  display_message("%s of '%s' failed, see tm_ac3d.log", what, file_name != nullptr ? file_name : "");
}

}  // namespace orvex_ac3d_to_qgd

namespace {

// The models serve this host's rules from library load on.
struct ac3d_startup {
  ac3d_startup() { tmmodels_startup::ForAC3D(); }
} const startup;

// An export cut short inside has written no file: the host hears failure.
int ExportCallback(char* file_name, ac_object* top) {
  bool failed = true;
  const int result = tmboundary::Call("export", 0, [&]() {
    const int written = orvex_ac3d_to_qgd::ExportFile(file_name, top);
    failed = false;
    return written;
  });
  if (failed) orvex_ac3d_to_qgd::ShowFailure("export", file_name);
  return result;
}

ac_object* ImportCallback(char* file_name) {
  bool failed = true;
  ac_object* group = tmboundary::Call("import", static_cast<ac_object*>(nullptr), [&]() {
    ac_object* imported = orvex_ac3d_to_qgd::ImportFile(file_name);
    failed = false;
    return imported;
  });
  if (failed) orvex_ac3d_to_qgd::ShowFailure("import", file_name);
  return group;
}

}  // namespace

ORVEX_ENTRY_POINT int AC3DPluginInit() {
  return tmboundary::Call("AC3DPluginInit", 0, []() {
    using namespace orvex_ac3d_to_qgd;
    ac_register_file_exporter(kFormatName, kSuffix, kDescription, &ExportCallback, kInfo);
    ac_register_file_importer(kFormatName, kSuffix, kDescription, &ImportCallback, kInfo);
    return 0;
  });
}

ORVEX_ENTRY_POINT int AC3DPluginExit() { return 0; }

ORVEX_ENTRY_POINT const char* AC3DPluginAbout() { return orvex_ac3d_to_qgd::kAboutText; }

ORVEX_ENTRY_POINT const char* AC3DPluginInfo() { return orvex_ac3d_to_qgd::kInfoText; }
