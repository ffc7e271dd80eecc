// The stand-in host program and fixture: the stub driven through its real
// entry points, with the host's own checks after every export.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "hosts/max/max_host_fixture.h"

namespace {

// An empty subclass of max_host_test, so these tests report under their own suite name while using
// the fixture's RunProgram, InstallPlugins, root and config.
class max_host_program : public max_host_test {};

// An empty `part` always counts as contained, since find returns 0 for it.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(max_host_program, describes_the_stub_surface_through_its_exports) {
  // With --describe and no --file, the host prints the answers of the stub's exported entry points
  // and then unloads it.
  const max_program_run run = RunProgram({"--plugin", InstallPlugins(2017), "--describe"});
  ASSERT_EQ(run.status, 0) << run.output;
  // Each expected line includes its newline, so a longer value cannot match as a prefix;
  // "GetExtension(2): \n" requires an empty second extension.
  for (const char* line : {"LibNumberClasses: 1\n", "LibVersion: 0x4A383000\n", "ClassDesc.GetKindCode: 0xA20\n",
                           "ClassDesc.GetClassId: 0xF239CC99 0x2DDA3149\n", "SceneExport.GetExtension(1): qsd\n",
                           "SceneExport.GetExtension(2): \n", "SceneExport.SupportsExportOption(0, 1): 1\n",
                           "SceneExport.SupportsExportOption(1, 2): 0\n", "plug-in left the process: yes\n"}) {
    EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
  }
  // "result " is printed only once an export has run, so its absence shows that none was
  // attempted.
  EXPECT_FALSE(Contains(run.output, "result ")) << "nothing is exported without --file";
}

TEST_F(max_host_program, a_model_that_cannot_be_read_stops_before_any_plugin_is_loaded) {
  const std::filesystem::path model = root / "broken.gltf";
  // The JSON stops right after an opening brace, so the model loader fails before the host does
  // anything else.
  std::ofstream(model) << "{ \"asset\": {";
  const max_program_run run = RunProgram({"--scene", model.string(), "--file", (root / "out.qgd").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.output, "max-standin: cannot read model file '" + model.string() + "': ")) << run.output;
  // The journal has no "module" entry, which shows that no plug-in was loaded after the read
  // failed.
  EXPECT_FALSE(Contains(run.journal, "\"module\"")) << run.journal;
}

TEST_F(max_host_program, command_line_faults_are_named) {
  struct fault_case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // Faults in the arguments end with status 2; a plug-in path that cannot be loaded ends with
  // status 3.
  const fault_case cases[] = {
      {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
      {{"--file"}, 2, "option '--file' needs a value"},
      {{"--scene", "builtin:teapot"}, 2, "no built-in scene 'teapot'"},
      {{"--dialog", "103=wiggle:3", "--file", "a.qgd"}, 2, "bad dialog script '103=wiggle:3'"},
      {{"--plugin", "/nonexistent/stub.dle"}, 3, "cannot load plug-in '/nonexistent/stub.dle'"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.message);
    const max_program_run run = RunProgram(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
  }
}

// An exporter library that is missing or present but not loadable: the stub
// shows its message box and answers -1, and the host says the plug-in could
// not be driven.
TEST_F(max_host_program, a_stub_that_cannot_load_its_library_is_not_driven) {
  // The first pass leaves the library absent; the second writes a text file at its path, so it is
  // present but not a shared object.
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "a library that does not load" : "no library");
    const std::string stub = InstallPlugins(2017, false);
    // The library path is the stub path with its last three characters replaced, e.g. ".../x.dle"
    // becomes ".../x.dll".
    const std::string library = stub.substr(0, stub.size() - 3) + "dll";
    if (present) std::ofstream(library) << "not a shared object";
    const max_program_run run =
        RunProgram({"--plugin", stub, "--scene", "builtin:box", "--file", (root / "a.qgd").string()});
    EXPECT_EQ(run.status, 3);
    // The stub answers -1 when it cannot load its library, and the host then exits with status 3.
    EXPECT_TRUE(Contains(run.output, "result -1\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "message box 'ORVEX QGD/QSD Exporter': Unable to load ORVEX Exporter DLL '" +
                                         library + "'\n"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "max-standin: the export stub could not load its exporter library\n"))
        << run.output;
  }
}

TEST_F(max_host_program, the_example_aircraft_goes_from_its_file_through_stub_and_exporter) {
  const std::filesystem::path work = NewFolder("aircraft");
  // The example model comes from the source tree and uses the fixture's config folder, so it runs
  // with real options rather than defaults.
  const max_program_run run = RunProgram(
      {"--scene", std::string(ORVEX_SOURCE_DIR) + "/examples/max/aircraft.gltf", "--file", (work / "aircraft.qgd").string(),
       "--plugcfg", config.string()},
      work);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "result 1\n")) << run.output;
  // Every block the host allocated for the plug-in must be freed by the time it unloads.
  EXPECT_TRUE(Contains(run.output, "host heap: 0 live blocks after unload")) << run.output;
  EXPECT_TRUE(Contains(run.output, "plug-in left the process: yes\n")) << run.output;
  // No "scene query" line may appear, and no "violation" entry may be journalled, for a clean run.
  EXPECT_FALSE(Contains(run.output, "scene query")) << run.output;
  EXPECT_FALSE(Contains(run.journal, "\"violation\"")) << run.journal;
  EXPECT_TRUE(std::filesystem::exists(work / "aircraft.qgd"));
}

TEST_F(max_host_test, every_export_leaves_no_heap_block_and_no_module_behind) {
  // A year of each text width; suppressed prompts answer 0, an export that ran 1.
  struct export_case {
    int year;
    bool suppress;
    int result;
  };
  const export_case cases[] = {{2017, false, 1}, {2017, true, 0}, {2010, false, 1}, {2012, true, 0}};
  for (const export_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + (c.suppress ? " suppressed" : ""));
    max_host_options options;
    // Years 2010 and 2012 cover the second text width; the result depends only on whether prompts
    // are suppressed.
    options.plugin = InstallPlugins(c.year);
    options.suppress_prompts = c.suppress;
    // Export runs in process on the fixture's scene, unlike RunProgram, which starts the host
    // program.
    const max_export_run run = Export("plane.qgd", options);
    EXPECT_TRUE(run.outcome.exported);
    EXPECT_EQ(run.Result(), c.result);
    ExpectCleanRun(run);
    EXPECT_EQ(run.outcome.heap_live_after, 0u);
  }
}

}  // namespace

namespace {

TEST_F(max_host_test, options_and_dialog_scripts_reach_the_exporter) {
  // One unselected node lets the selected-only case be told apart: it is counted only when all
  // nodes are exported.
  scene.AddNode(u"Unselected")->SetSelected(false);
  struct option_case {
    bool selected;
    std::vector<std::string> scripts;
    int result;
  };
  const option_case cases[] = {
      {false, {}, 1},
      {true, {}, 1},
      {false, {"103=escape"}, 2},  // the options dialog cancelled
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + " " + (c.scripts.empty() ? "" : c.scripts[0]));
    max_host_options options;
    options.selected_only = c.selected;
    options.dialog_scripts = c.scripts;
    const max_export_run run = Export("plane.qgd", options);
    EXPECT_EQ(run.Result(), c.result);
    // Dialog 103 is shown in every case and is marked scripted only when a script was given.
    ASSERT_NE(run.Dialog(103), nullptr);
    EXPECT_EQ(run.Dialog(103)->scripted, !c.scripts.empty());
    // The scene is checked only after an export that ran: with selected_only the one unselected
    // node leaves 0 top-level nodes, otherwise 1.
    if (c.result == 1) {
      EXPECT_EQ(scene.SelectedOnly(), c.selected);
      EXPECT_EQ(scene.GetTopLevelNodeCount(), c.selected ? 0 : 1);
    }
    ExpectCleanRun(run);
  }
}

}  // namespace
