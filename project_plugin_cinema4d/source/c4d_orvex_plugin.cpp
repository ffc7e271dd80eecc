/*
 * Registers the plug-in's five scene savers with the host and answers the host's entry calls, with
 * the log set up only once per process. On the first reference, Main keeps the host's table and
 * plug-in path. Start then writes the log header, records the plug-in folder and registers every
 * entry of kSavers. Each saver's save runs its export on a fresh context inside tmboundary::Call,
 * so a failed export comes back as C4DHOST_FILEERROR_WRITE rather than leaving the call.
 */
#include "project_plugin_cinema4d/source/c4d_orvex_plugin.h"

#include <cstdint>
#include <string>

#include "core/tm2typeinfo.h"
#include "core/tmboundary.h"
#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "models/tmmodels_startup.h"
#include "models/tmsimulator_place.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_release.h"

namespace {

// Host's thread only, as every entry point.
int32_t g_reference_count = 0;
// Cleared by the first Start, so a later start registers the savers again without a second log
// set-up or a second header.
bool g_first_start = true;
// Set by SetUpLog and read through c4d_orvex_plugin::Folder; it stays empty until a Start gets
// past the plug-in path check.
tmstring g_plugin_folder;

// The options type exists before the first save reads the options file.
[[maybe_unused]] const tm2typeinfobase& g_options_type = tm2typeinfo<orvexexp_config>::Instance();

// The models serve this host's rules (its texture values, its types) from
// library load on.
struct c4d_models_startup {
  c4d_models_startup() { tmmodels_startup::ForCinema4D(); }
} const g_models_startup;

// One saver registration: the host id, the name and description the host is given, the file
// suffix, and the function the host creates the saver object with.
struct saver_entry {
  int32_t id;
  const char* name;
  const char* description;
  const char* suffix;
  void* (*allocate)();
};

// RegisterSavers walks these entries in this order; the three unit-scaled geometry savers register
// with an empty description.
const saver_entry kSavers[] = {
    {1001957, "ORVEX Scenery QSD Export", "ORVEX Scenery QSD Export", "qsd",
     &c4d_orvex_saver_scenery_qsd::Alloc},
    {1001959, "ORVEX Scenery QGD Export", "ORVEX Scenery QGD Export", "qgd",
     &c4d_orvex_saver_scenery_qgd::Alloc},
    {1002960, "ORVEX QGD Export 1cm", "", "qgd", &c4d_orvex_saver_qgd_1cm::Alloc},
    {1002961, "ORVEX QGD Export 1mm", "", "qgd", &c4d_orvex_saver_qgd_1mm::Alloc},
    {1002962, "ORVEX QGD Export 1:1", "", "qgd", &c4d_orvex_saver_qgd_1to1::Alloc},
};

// The notices of the header block, at most 77 characters each; every one is
// written as "//", the text and blanks up to 79 characters.
const char* const kNoticesAbout[] = {
    "  ORVEX exporter for Cinema 4D: writes the simulator's geometry files",
    "  (.qgd) and scenery place files (.qsd) from Cinema 4D documents.",
};
const char* const kNoticesTerms[] = {
    "  Provided as is, without warranty of any kind, express or implied.",
    "  Check every exported file in the simulator before you publish it.",
};
const char* const kNoticesUse[] = {
    "  Savers of this plug-in:",
    "    ORVEX QGD Export 1:1       geometry, one scene unit is one metre",
    "    ORVEX QGD Export 1cm       geometry, one scene unit is one centimetre",
    "    ORVEX QGD Export 1mm       geometry, one scene unit is one millimetre",
    "    ORVEX Scenery QGD Export   scenery geometry, one scene unit is one metre",
    "    ORVEX Scenery QSD Export   scenery place from the document's null objects",
    "  Options: the .cfg file of this release in the plug-in folder.",
    "  Messages: tm-c4d.log in the current folder and the console window.",
};

// Logs "//" and the notice, padded with blanks to 79 characters, then a newline; a notice of 69
// characters, for example, gets 79 - 2 - 69 = 8 blanks. A notice longer than 77 characters is not
// cut, so its line runs past 79.
void LogNotice(const char* text) {
  std::string line = "//";
  line += text;
  while (line.size() < 79) line.push_back(' ');
  line.push_back('\n');
  tmmodule::Log(tmliteral(line.c_str(), static_cast<uint32_t>(line.size())));
}

// The rule is "// " plus 76 dashes and the blank line is "//" plus 77 blanks, both 79 characters
// like the notice lines; the closing rule also adds an empty line after the block.
void LogHeader() {
  const std::string rule = "// " + std::string(76, '-') + "\n";
  const std::string blank = "//" + std::string(77, ' ') + "\n";
  const std::string closing = rule + "\n";
  tmmodule::Log("\n");
  tmmodule::Log(tmliteral(rule.c_str(), static_cast<uint32_t>(rule.size())));
  tmmodule::Log("//                 orvex c4d to qgd file converter version 1.4.7\n");
  tmmodule::Log(tmliteral(blank.c_str(), static_cast<uint32_t>(blank.size())));
  for (const char* notice : kNoticesAbout) LogNotice(notice);
  tmmodule::Log(tmliteral(blank.c_str(), static_cast<uint32_t>(blank.size())));
  for (const char* notice : kNoticesTerms) LogNotice(notice);
  tmmodule::Log(tmliteral(blank.c_str(), static_cast<uint32_t>(blank.size())));
  for (const char* notice : kNoticesUse) LogNotice(notice);
  tmmodule::Log(tmliteral(closing.c_str(), static_cast<uint32_t>(closing.size())));
}

// The log file name is set before tmmodule::InitAll and tmlog::Prepare run, and the header is
// logged only after echo and the prefix setting are in place.
void SetUpLog() {
  tmlog::SetFileName(tmstring("tm-c4d.log"));
  tmmodule::InitAll();
  tmlog::Prepare();
  tmlog::SetEcho(true);
  tmlog::SetTagInPrefix(false);
  LogHeader();

  // The folder's 16-bit units as the host holds them, so that a path outside
  // ISO 8859-1 reaches the file layer unchanged.
  const std::u16string units = c4d_framework::PluginPathString().ToUnits();
  g_plugin_folder = tmstring(units.data(), units.size());
  // The trailing backslash lets callers append a file name to Folder() directly.
  g_plugin_folder.AppendWideChar(u'\\');
  tmsimulator_place::LogString("plugin folder = '%s'\n", g_plugin_folder);
}

// Stops at the first registration the host refuses and returns false; the savers registered before
// it stay registered.
bool RegisterSavers() {
  for (const saver_entry& entry : kSavers) {
    c4d_host_string name = c4d_host_string::FromText8(entry.name);
    c4d_host_string description = c4d_host_string::FromText8(entry.description);
    c4d_host_string suffix = c4d_host_string::FromText8(entry.suffix);
    const c4dhost_saver_data data = c4d_scene_saver::MakeData(entry.allocate, suffix.Get());
    if (!c4d_framework::RegisterSceneSaver(c4d_orvex_release::ApiNumber(), entry.id, name, description,
                                           data)) {
      return false;
    }
  }
  return true;
}

}  // namespace

const tmstring& c4d_orvex_plugin::Folder() { return g_plugin_folder; }

bool c4d_orvex_plugin::Start() {
  // Without a plug-in path kept by Main's first reference, nothing is set up or registered.
  if (!c4d_framework::HasPluginPath()) return false;
  if (g_first_start) {
    g_first_start = false;
    SetUpLog();
  }
  return RegisterSavers();
}

// Each case answers one numbered host call; any number not handled returns -1.
int32_t c4d_orvex_plugin::Main(int32_t action, void* a1, void* a2, void* a3) {
  switch (action) {
    case 1:
      ++g_reference_count;
      // Only the first reference keeps the host table and plug-in path. The table is kept before
      // it is checked; a null table, a table whose api_version is below the release's API number,
      // or a null path returns -3.
      if (g_reference_count == 1) {
        const c4dhost_table* table = static_cast<const c4dhost_table*>(a1);
        c4d_framework::KeepTable(table);
        if (table == nullptr || table->api_version < c4d_orvex_release::ApiNumber() || a3 == nullptr)
          return -3;
        c4d_framework::KeepPluginPath(static_cast<c4dhost_filename>(a3));
      }
      return 1;
    case 2:
      // The framework's start step must succeed before Start runs; if either fails, the call
      // returns 0.
      return c4d_framework::StartStep() && Start() ? 1 : 0;
    case 3:
      // The count never drops below zero, and host resources are released only when the last
      // reference goes.
      if (g_reference_count > 0 && --g_reference_count == 0) c4d_framework::ReleaseResources();
      return 1;
    case 4:
      return 5;
    case 6: {
      // The id travels in the pointer argument itself: 0 succeeds at once, 1 loads the resource,
      // and any other id is refused.
      const intptr_t id = reinterpret_cast<intptr_t>(a1);
      if (id == 0) return 1;
      if (id == 1) return c4d_framework::LoadResource() ? 1 : -1;
      return -1;
    }
    default:
      return -1;
  }
}

int32_t c4d_orvex_saver::SaveGeometry(c4dhost_filename name, c4dhost_document document, int32_t flags,
                                      double scale) {
  // Each save gets a new context, so no state from one export carries into the next;
  // C4DHOST_FILEERROR_WRITE is the value tmboundary::Call is given for a failed call. The scale
  // comes from the saver class (1.0, 0.01 or 0.001).
  return tmboundary::Call("c4d_orvex_saver::SaveDocument", static_cast<int32_t>(C4DHOST_FILEERROR_WRITE),
                          [&]() {
                            c4d_orvex_export_context context;
                            return c4d_orvex_export::ExportGeometry(context, name, document, flags, scale);
                          });
}

int32_t c4d_orvex_saver::SavePlace(c4dhost_filename name, c4dhost_document document, int32_t flags) {
  // Same boundary and fallback value as SaveGeometry, wrapped around the place export.
  return tmboundary::Call("c4d_orvex_saver::SaveDocument", static_cast<int32_t>(C4DHOST_FILEERROR_WRITE),
                          [&]() {
                            c4d_orvex_export_context context;
                            return c4d_orvex_export::ExportPlace(context, name, document, flags);
                          });
}
