// Whole exports through the library's real entry points, as the export stub
// drives them: the library is loaded, asked for its class descriptor, creates
// an exporter and exports the installed scene; the exporter is deleted and the
// library unloaded. Dialogs run headless from scripts and are read back from
// the journal with the files the export wrote.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/max/max_scene.h"
#include "sdk/max/maxstandin.h"
#include "sdk/win/winstandin.h"
#include "core/tm2file.h"
#include "models/tmxgl_animation.h"
#include "tests/max_export/max_export_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using max_export_test::Transform;
using winstandin::dialog_action;
using winstandin::dialog_action_kind;

// Converts host UTF-16 text so assertions can compare it with plain std::string literals.
std::string Utf8(const std::u16string& text) { return max_text::ToUtf8(text); }

// Scripted dialog steps carry a kind, a control id and a text; steps that need no id or text pass
// 0 and an empty string.
dialog_action Click(int id) { return {dialog_action_kind::click, id, u""}; }
dialog_action SetText(int id, const std::u16string& text) { return {dialog_action_kind::set_text, id, text}; }
dialog_action Close() { return {dialog_action_kind::close, 0, u""}; }
dialog_action Escape() { return {dialog_action_kind::escape, 0, u""}; }

// Builds the config file text exactly as the exporter writes it, so a test can seed the file and
// also compare it as a string after an export. Field order, nesting and indentation must match the
// exporter's output. Example: ConfigText(1, 250, false) gives export_type 1, scale 250,
// check_open_edges false, and the defaulted check_degenerate_faces true and write_text_format_qgd
// false.
std::string ConfigText(int type, int scale, bool open_edges, bool degenerate = true, bool text_twin = false) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  return "<[file][][]\n    <[orvexexp][][]\n        <[int32][export_type][" + std::to_string(type) +
         "]>\n        <[int32][scale][" + std::to_string(scale) + "]>\n        <[bool][check_open_edges][" +
         b(open_edges) + "]>\n        <[bool][check_degenerate_faces][" + b(degenerate) +
         "]>\n        <[bool][write_text_format_qgd][" + b(text_twin) + "]>\n    >\n>\n";
}

// Each test gets a fresh temporary folder with a work folder, which becomes the current directory
// and holds targets and tm.log, and a plugcfg folder that is handed to the host as its config
// folder.
class host_export_test : public orvex_test::temp_folder_test {
 protected:
  host_export_test() : temp_folder_test("max_export_host") {}

  void SetUp() override {
    temp_folder_test::SetUp();
    std::filesystem::create_directories(dir_ / "work");
    std::filesystem::create_directories(dir_ / "plugcfg");
    // Outputs named relative to the current directory, such as tm.log and the place file, land in
    // the work folder.
    ASSERT_EQ(::chdir((dir_ / "work").c_str()), 0);
    // Static, so the host window is created once per process; every test hands the same window to
    // the host again.
    static HWND main_window = winstandin::CreateHostWindow(u"3ds Max");
    maxstandin::SetMainWindow(main_window);
    const std::u16string folder = max_text::FromUtf8((dir_ / "plugcfg").string());
    maxstandin::SetConfigFolder(folder.c_str());
    // Clearing the journal and the queued scripts keeps records and scripts from an earlier test
    // out of this one.
    winstandin::ClearJournal();
    winstandin::ClearDialogScripts();
    // Baseline for TearDown: every export in a test must release the heap blocks it allocated.
    live_blocks_ = max_heap_live_blocks();
  }

  void TearDown() override {
    // Violations of the host contract recorded by the scene or by the window layer fail the test.
    EXPECT_EQ(scene_.Violations(), std::vector<std::string>());
    const winstandin::journal& journal = winstandin::Journal();
    EXPECT_EQ(journal.violations, std::vector<std::string>());
    for (const winstandin::dialog_record& dialog : journal.dialogs) {
      // A dialog that never closed or whose template was not found fails the test; the template id
      // identifies it.
      EXPECT_FALSE(dialog.stuck) << dialog.template_id;
      EXPECT_FALSE(dialog.missing_template) << dialog.template_id;
    }
    EXPECT_EQ(max_heap_live_blocks(), live_blocks_);
    temp_folder_test::TearDown();
  }

  // For a missing file the expected text is compared with an empty string, which is how the script
  // cases encode 'no file'.
  std::string Config() const { return orvex_test::ReadText(dir_ / "plugcfg" / "orvex_qgd_export.cfg"); }
  void WriteConfig(const std::string& text) {
    // Binary mode keeps the '\n' line ends byte-exact, since Config() comparisons are exact string
    // matches.
    std::ofstream(dir_ / "plugcfg" / "orvex_qgd_export.cfg", std::ios::binary) << text;
  }
  std::string Work(const std::string& name) const { return (dir_ / "work" / name).string(); }

  // One export through the library of a host year; the library must leave
  // the process afterwards.
  int Export(const std::u16string& file, bool suppress = false, DWORD options = 0, int year = 2017) {
    // The host year is placed in the library's file name, and that year also picks the text width
    // used below.
    const std::string plugin =
        std::string(ORVEX_PLUGIN_DIR) + "/orvex-3dsmax-" + std::to_string(year) + "-to-qgd-x64.dll";
    const std::u16string path = max_text::FromUtf8(plugin);
    HMODULE module = LoadLibraryW(path.c_str());
    EXPECT_NE(module, nullptr) << plugin;
    // -100 cannot be confused with the 0, 1 and 2 that the tests expect from ExportFile.
    if (module == nullptr) return -100;
    // The descriptor is looked up by its exported name; index 0 gives the exporter's class
    // descriptor.
    auto class_desc = reinterpret_cast<void* (*)(int)>(GetProcAddress(module, "LibClassDesc"));
    int result = -100;
    if (class_desc != nullptr) {
      // The installation lives only inside this block, so scene_ is installed just while the
      // exporter runs.
      max_scene_installation installation(&scene_);
      // Years up to 2012 use the 8-bit interface, so the file name is converted with Data8. Later
      // years pass the UTF-16 name straight through. summary_lines_in_both_text_widths runs both
      // paths.
      if (year <= 2012) {
        auto* desc = static_cast<basic_class_desc<char>*>(class_desc(0));
        auto* exporter = static_cast<basic_scene_export<char>*>(desc->CreateExporter(FALSE));
        const std::string name = max_text(file).Data8();
        result = exporter->ExportFile(name.c_str(), nullptr, GetCOREInterface(), suppress, options);
        // The exporter is deleted before FreeLibrary because its code lives in the library.
        delete exporter;
      } else {
        auto* desc = static_cast<basic_class_desc<char16_t>*>(class_desc(0));
        auto* exporter = static_cast<basic_scene_export<char16_t>*>(desc->CreateExporter(FALSE));
        result = exporter->ExportFile(file.c_str(), nullptr, GetCOREInterface(), suppress, options);
        delete exporter;
      }
    }
    // After unloading, the journal's last module event must be an unload that left the process. A
    // reference the export kept on the library would fail here.
    FreeLibrary(module);
    const winstandin::journal& journal = winstandin::Journal();
    EXPECT_FALSE(journal.modules.empty());
    if (!journal.modules.empty()) {
      EXPECT_EQ(journal.modules.back().kind, winstandin::module_event_kind::unloaded);
      EXPECT_TRUE(journal.modules.back().left_process);
    }
    return result;
  }

  // Returns the first dialog record with the given template id, or nullptr. The pointer refers
  // into the journal and is stale after ClearJournal.
  const winstandin::dialog_record* Dialog(int id) const {
    for (const winstandin::dialog_record& dialog : winstandin::Journal().dialogs) {
      if (dialog.template_id == id) return &dialog;
    }
    return nullptr;
  }

  // Reads list control 1200 of the summary dialog (template 104). Returns an empty vector when
  // either is absent, so callers assert on the size before indexing.
  std::vector<std::string> SummaryItems() const {
    std::vector<std::string> items;
    const winstandin::dialog_record* summary = Dialog(104);
    if (summary == nullptr) return items;
    const winstandin::control_state* list = summary->Control(1200);
    if (list == nullptr) return items;
    for (const std::u16string& item : list->items) items.push_back(Utf8(item));
    return items;
  }

  // A one-triangle mesh with a textured material.
  max_scene_node* Mesh(const std::u16string& name, max_scene_node* parent = nullptr) {
    // The textured material is created lazily once per test and shared by every mesh, which keeps
    // the summary's Materials count at 1.
    if (paint_ == nullptr) {
      paint_ = scene_.AddMaterial(u"paint");
      paint_->AddTextureMap(igame_slot_diffuse).SetBitmap(u"maps\\paint.png");
      scene_.AddRootMaterial(paint_);
    }
    max_scene_object* object = scene_.AddObject(igame_kind_mesh);
    max_mesh_data& mesh = object->Mesh();
    mesh.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    mesh.normals = {{0, 0, 1}};
    mesh.tex_vertices = {{0, 0}, {1, 0}, {0, 1}};
    igame_face face;
    // Only corners 1 and 2 are set; corner 0 keeps igame_face's defaults. The comma operator puts
    // two assignments on one line.
    face.vert[1] = 1, face.vert[2] = 2;
    face.tex_coord[1] = 1, face.tex_coord[2] = 2;
    mesh.faces = {face};
    // A null parent makes the node a root node.
    max_scene_node* node = scene_.AddNode(name, parent, object);
    node->SetMaterial(paint_);
    return node;
  }

  max_scene scene_;
  max_scene_material* paint_ = nullptr;
  size_t live_blocks_ = 0;
};

// The first six summary lines of every export, ending with a blank line. That is why a test's own
// lines begin at items[6].
const std::vector<std::string> kHeader = {"  ORVEX QGD/QSD Exporter",
                                          "  Copyright (C) 2018 ORVEX. All rights reserved.",
                                          "  Version: 1.4.7",
                                          "  Date: 2018/08/23",
                                          "  Written by the ORVEX developers",
                                          ""};

// --- options dialog --------------------------------------------------------------------

TEST_F(host_export_test, options_dialog_scripts_and_the_config_they_leave) {
  // Each case seeds or removes the config, scripts the options dialog (template 103), and checks
  // the return value, the radio button checked at start and the config left behind.
  struct script_case {
    const char* what;
    const char* config;  // null: no file
    winstandin::dialog_script script;
    int result;
    int radio;             // the radio button checked after initialisation
    std::string expected;  // config afterwards; empty: no file
  };
  const std::string object_config = ConfigText(1, 250, false);
  // The cases trace the scale and type rules. Clicking 1031 sets scale 10000, and a later click on
  // 1030 keeps 10000 with type 0. Scales 0 and -5 are stored as 1, and 20000000 as 10000000.
  // Cancel (id 2) returns 2 and leaves the seeded file as it was. Escape with no file returns 2
  // and writes none.
  const script_case cases[] = {
      {"first export, Export pressed", nullptr, {}, 1, 1030, ConfigText(0, 100, true)},
      {"object kept", object_config.c_str(), {Click(1)}, 1, 1032, ConfigText(1, 250, false)},
      {"scenery place sets 10000, aircraft keeps it", nullptr, {Click(1031), Click(1030), Click(1)}, 1, 1030,
       ConfigText(0, 10000, true)},
      {"scenery place chosen", nullptr, {Click(1031), Click(1)}, 1, 1030, ConfigText(2, 10000, false)},
      {"scale 0", nullptr, {SetText(1311, u"0"), Click(1)}, 1, 1030, ConfigText(0, 1, true)},
      {"scale -5", nullptr, {SetText(1311, u"-5"), Click(1)}, 1, 1030, ConfigText(0, 1, true)},
      {"scale too large", nullptr, {SetText(1311, u"20000000"), Click(1)}, 1, 1030, ConfigText(0, 10000000, true)},
      {"close box exports with the last synchronised scale and the loaded type", object_config.c_str(),
       {Click(1030), SetText(1311, u"999"), Close()}, 1, 1032, ConfigText(1, 250, true)},
      {"cancel", object_config.c_str(), {Click(1030), Click(2)}, 2, 1032, object_config},
      {"escape", nullptr, {Escape()}, 2, 1030, ""},
  };
  for (const script_case& c : cases) {
    // Every case starts without a config file, so a case without a seed sees the first-export
    // defaults.
    std::filesystem::remove(dir_ / "plugcfg" / "orvex_qgd_export.cfg");
    if (c.config != nullptr) WriteConfig(c.config);
    winstandin::ClearJournal();
    winstandin::QueueDialogScript(103, c.script);
    EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), c.result) << c.what;
    EXPECT_EQ(Config(), c.expected) << c.what;
    const winstandin::dialog_record* options = Dialog(103);
    ASSERT_NE(options, nullptr) << c.what;
    EXPECT_EQ(Utf8(options->caption), "ORVEX QGD/QSD Exporter");
    EXPECT_TRUE(options->has_owner);
    EXPECT_TRUE(options->centred);
    EXPECT_EQ(Utf8(options->Control(1301)->text), "Version: 1.4.7");
    EXPECT_EQ(Utf8(options->Control(1303)->text), "Date: 2018/08/23");
    EXPECT_FALSE(options->Control(1307)->visible);
    EXPECT_FALSE(options->Control(1310)->visible);
    EXPECT_TRUE(options->Control(1311)->visible);
    // Only a case with no script shows the radio state left by initialisation; any click changes
    // it.
    if (c.script.empty()) {
      EXPECT_TRUE(options->Control(c.radio)->checked) << c.what;
    }
    // The summary dialog appears exactly when the export returns 1, never after cancel or escape.
    EXPECT_EQ(Dialog(104) != nullptr, c.result == 1) << c.what;
  }
  // Cancel logs its one line.
  EXPECT_NE(orvex_test::ReadText(Work("tm.log")).find("Bummer\n"), std::string::npos);
}

// --- export driver ------------------------------------------------------------------------

TEST_F(host_export_test, suppressed_prompts_export_nothing) {
  Mesh(u"box");
  // The third argument is ExportFile's suppress flag. The export returns 0 without any dialog,
  // progress or output file.
  EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max")), true), 0);
  EXPECT_TRUE(winstandin::Journal().dialogs.empty());
  EXPECT_TRUE(winstandin::Journal().progress.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plugcfg" / "orvex_qgd_export.cfg"));
  EXPECT_FALSE(std::filesystem::exists(Work("plane.qgd")));
  // only the configuration file was read, and its absence logged
  const std::string log = orvex_test::ReadText(Work("tm.log"));
  EXPECT_NE(log.find("ERROR:  (tm2file::LoadFile failed. error loading file '"), std::string::npos);
}

TEST_F(host_export_test, target_names_choose_the_export) {
  struct name_case {
    const char* file;
    bool options_dialog;
    const char* written;  // null: no geometry file
    int result;
  };
  // Only a lowercase .qsd extension picks the place export, which shows no options dialog.
  // 'plane.QSD' and 'model.max' both become .qgd geometry exports, 'keep.QGD' keeps its own name
  // and case, and a name without an extension gets '.qgd' appended.
  const name_case cases[] = {
      {"plane.QSD", true, "plane.qgd", 1},
      {"model.max", true, "model.qgd", 1},
      {"keep.QGD", true, "keep.QGD", 1},
      {"ab", true, "ab.qgd", 1},
      {"place.qsd", false, nullptr, 0},
  };
  Mesh(u"box");
  for (const name_case& c : cases) {
    winstandin::ClearJournal();
    EXPECT_EQ(Export(max_text::FromUtf8(Work(c.file))), c.result) << c.file;
    EXPECT_EQ(Dialog(103) != nullptr, c.options_dialog) << c.file;
    if (c.written != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(Work(c.written))) << c.file;
    }
  }
  // The place export of a scene without place helpers fails with the builder's
  // message and writes nothing.
  const winstandin::journal& journal = winstandin::Journal();
  // The place failure is the only case that raises a message box, shown without an owner.
  ASSERT_EQ(journal.message_boxes.size(), 1u);
  EXPECT_FALSE(journal.message_boxes[0].has_owner);
  EXPECT_EQ(Utf8(journal.message_boxes[0].caption), "ORVEX QGD/QSD Exporter");
  EXPECT_EQ(journal.message_boxes[0].type, 0x10u);
  // A failed place export puts one error line after the header and lists no objects.
  std::vector<std::string> expected = kHeader;
  expected.push_back("Error writing Scenery QSD");
  EXPECT_EQ(SummaryItems(), expected);
  EXPECT_FALSE(std::filesystem::exists(Work("place.qgd")));
}

TEST_F(host_export_test, summary_lists_the_export) {
  Mesh(u"box");
  // The summary's info line shows this name's spaces as underscores.
  Mesh(u"Wing DONTEXPORT copy");
  max_scene_node* bare = Mesh(u"bare");
  // Removing the material after Mesh assigned it makes this node export nothing. It produces one
  // warning, so the counts list only box: Objects 1, Polygons 1, Vertices 3.
  bare->SetMaterial(nullptr);
  EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 1);
  std::vector<std::string> expected = kHeader;
  for (const char* line : {"0 'box'\n", "        patch 0:  faces=1\tverts=3", "INFO:  skipping object 'Wing_DONTEXPORT_copy'\n",
                           "WARNING:  'bare has no material assigned. No export takes places!\n", "",
                           "Objects   = 1", "Patches   = 1", "Materials = 1", "Polygons  = 1", "Vertices  = 3",
                           "Warnings  = 1"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(SummaryItems(), expected);
  const winstandin::dialog_record* summary = Dialog(104);
  ASSERT_NE(summary, nullptr);
  // Tab stops every 16 units starting at 40 line up the tab-separated patch line.
  EXPECT_EQ(summary->Control(1200)->tab_stops, (std::vector<int>{40, 56, 72, 88, 104, 120, 136}));
  EXPECT_TRUE(summary->has_owner);
  EXPECT_EQ(summary->result, 1);
  const std::vector<winstandin::progress_record>& progress = winstandin::Journal().progress;
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(Utf8(progress[0].title), "Exporting file...");
  // One progress run with exactly these steps, ended before the export returns.
  EXPECT_EQ(progress[0].updates, (std::vector<int>{0, 16, 33, 75, 100}));
  EXPECT_TRUE(progress[0].ended);
  // The log starts with the header lines.
  const std::string log = orvex_test::ReadText(Work("tm.log"));
  std::string header;
  for (const char* line : {"ORVEX QGD/QSD Exporter\n", "Copyright (C) 2018 ORVEX. All rights reserved.\n",
                           "Version: 1.4.7\n", "Date: 2018/08/23\n", "Written by the ORVEX developers\n"}) {
    // Every log line carries this prefix. The module directory line and an empty line follow the
    // five header lines; find() allows text before them.
    header += "        0.00-tmsimulator_place: " + std::string(line);
  }
  header += "        0.00-tmsimulator_place: Module directory=" + std::string(ORVEX_PLUGIN_DIR) + "/\n";
  header += "        0.00-tmsimulator_place: \n";
  EXPECT_NE(log.find(header), std::string::npos) << log.substr(0, 600);
}

TEST_F(host_export_test, summary_lines_in_both_text_widths) {
  // A name with a unit above 255 and one longer than 255 units.
  Mesh(u"\u0416ar");
  // The first name has a UTF-16 unit above 255, which both widths show as '?'. The 300-unit name
  // is cut so that its line, the 3 characters of "1 '" plus 252 x's, is 255 long.
  Mesh(std::u16string(300, u'x'));
  for (int year : {2017, 2010}) {
    winstandin::ClearJournal();
    EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max")), false, 0, year), 1) << year;
    const std::vector<std::string> items = SummaryItems();
    ASSERT_GT(items.size(), 9u) << year;
    // items[6] is the first object line, items[7] its patch line and items[8] the second object
    // line.
    EXPECT_EQ(items[6], "0 '?ar'\n") << year;
    EXPECT_EQ(items[8], "1 '" + std::string(252, 'x')) << year;
  }
}

TEST_F(host_export_test, selected_only_exports_the_selected_meshes) {
  Mesh(u"chosen");
  // Meshes are relied on to start selected; only 'other' is cleared.
  Mesh(u"other")->SetSelected(false);
  // Export options 1 limits the export to selected nodes. items[8] is then the blank separator
  // that comes right after the one object's two lines.
  EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max")), false, 1), 1);
  const std::vector<std::string> items = SummaryItems();
  ASSERT_GT(items.size(), 7u);
  EXPECT_EQ(items[6], "0 'chosen'\n");
  EXPECT_EQ(items[8], "");
}

TEST_F(host_export_test, animated_skinned_model_writes_animation_files) {
  // The config turns on the text twins, so plane.qgd.txt and plane.tma.txt are written beside the
  // binary files.
  WriteConfig(ConfigText(0, 100, true, true, true));
  // The range 0 to 4800 comes out as duration 1 in the animation text.
  scene_.SetRange(0, 4800);
  max_scene_object* bone_object = scene_.AddObject(igame_kind_bone);
  max_scene_node* bone = scene_.AddNode(u"spine", nullptr, bone_object);
  bone->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {4800, {0, 0, 100}, Quat(), {1, 1, 1}}});
  max_scene_node* body = Mesh(u"body");
  max_scene_skin& skin = body->Object()->AddSkin();
  skin.AddBone(bone);
  // All three vertices are weighted fully to the bone. The skinned body is animated through the
  // bone and has no track of its own, unlike the keyed, unskinned door.
  for (int v = 0; v < 3; ++v) skin.SetVertex(v, {{bone->GetNodeId(), 1.0f}});
  max_scene_node* door = Mesh(u"door");
  door->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {4800, {50, 0, 0}, Quat(), {1, 1, 1}}});
  EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 1);
  EXPECT_TRUE(std::filesystem::exists(Work("plane.qgd")));
  EXPECT_TRUE(std::filesystem::exists(Work("plane.qgd.txt")));
  EXPECT_TRUE(std::filesystem::exists(Work("plane.tma")));
  const std::string animation = orvex_test::ReadText(Work("plane.tma.txt"));
  // one bone with 11 keys, one track (the unskinned door) with 11 keys
  EXPECT_NE(animation.find("<[float64][duration][1]>"), std::string::npos) << animation.substr(0, 400);
  EXPECT_NE(animation.find("<[string8][geometry_name][door]>"), std::string::npos);
  EXPECT_EQ(animation.find("[body]"), std::string::npos);
}

TEST_F(host_export_test, failed_geometry_write_is_an_error_in_the_summary) {
  Mesh(u"box");
  std::filesystem::create_directories(dir_ / "work" / "locked");
  // The owner may read and enter the folder but not create files, so writing plane.qgd there fails
  // unless the process is root.
  std::filesystem::permissions(dir_ / "work" / "locked", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
  const std::string target = Work("locked/plane.max");
  // Root writes into a read-only folder all the same.
  EXPECT_EQ(Export(max_text::FromUtf8(target)), ::geteuid() == 0 ? 1 : 0);
  // Write rights are restored before the summary is read, so the temporary folder can be removed
  // in TearDown.
  std::filesystem::permissions(dir_ / "work" / "locked", std::filesystem::perms::owner_all);
  const std::vector<std::string> items = SummaryItems();
  ASSERT_FALSE(items.empty());
  if (::geteuid() != 0) {
    // The failed file name is the target with .max replaced by .qgd.
    EXPECT_EQ(items.back(), "Error writing QGD '" + Work("locked/plane.qgd") + "'");
    EXPECT_NE(orvex_test::ReadText(Work("tm.log")).find("ERROR:  "), std::string::npos);
  }
}

TEST_F(host_export_test, place_export_writes_the_place_file_in_the_current_folder) {
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  // One helper object is shared by three root nodes; the suffix of the gname_ node names the place
  // file.
  for (const char16_t* name : {u"gname_lszh", u"tilename_TILE_45788_x68648", u"sname_Zurich"}) {
    scene_.AddNode(name, nullptr, helper);
  }
  // The target's folder 'sub', which does not exist, and its name are both ignored. lszh.qsd is
  // written in the current folder.
  EXPECT_EQ(Export(max_text::FromUtf8(Work("sub/ignored.qsd"))), 1);
  EXPECT_TRUE(std::filesystem::exists(Work("lszh.qsd")));
  std::vector<std::string> expected = kHeader;
  expected.push_back("Scenery QSD successfully exported");
  EXPECT_EQ(SummaryItems(), expected);
  EXPECT_TRUE(winstandin::Journal().message_boxes.empty());
}

// --- failed writes -------------------------------------------------------------------------

TEST_F(host_export_test, a_file_that_cannot_be_written_answers_failure_after_the_summary) {
  // Each file's name is taken by a folder, which no write can replace.
  struct failure_case {
    const char* what;
    const char* target;
    const char* blocked;       // the folder in the way
    std::string summary_end;   // the summary's last line
    int result;
  };
  // Geometry and place failures return 0. An animation failure returns 1 because the geometry file
  // was already written. Each case blocks a different name, so folders left by earlier cases do
  // not get in the way.
  const failure_case cases[] = {
      {"geometry file", "plane.max", "plane.qgd", "Error writing QGD '" + Work("plane.qgd") + "'", 0},
      {"scenery place file", "place.qsd", "lszh.qsd", "Error writing Scenery QSD", 0},
      // The geometry file is there: the animation files are extras.
      {"animation file", "moving.max", "moving.tma", "Error writing TMA '" + Work("moving.tma") + "'", 1},
  };
  // One keyed box plus the place helpers lets the same scene serve the geometry, place and
  // animation exports.
  Mesh(u"box")->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {4800, {50, 0, 0}, Quat(), {1, 1, 1}}});
  scene_.SetRange(0, 4800);
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  for (const char16_t* name : {u"gname_lszh", u"tilename_TILE_45788_x68648", u"sname_Zurich"}) {
    scene_.AddNode(name, nullptr, helper);
  }
  for (const failure_case& c : cases) {
    winstandin::ClearJournal();
    std::filesystem::create_directories(Work(c.blocked) + "/inside");
    EXPECT_EQ(Export(max_text::FromUtf8(Work(c.target))), c.result) << c.what;
    const winstandin::dialog_record* summary = Dialog(104);
    ASSERT_NE(summary, nullptr) << c.what;
    EXPECT_EQ(summary->result, 1) << c.what;
    const std::vector<std::string> items = SummaryItems();
    ASSERT_FALSE(items.empty()) << c.what;
    EXPECT_EQ(items.back(), c.summary_end) << c.what;
    EXPECT_TRUE(std::filesystem::is_directory(Work(c.blocked) + "/inside")) << c.what;
  }
}

// Makes the file refuse writes, for root too (its immutable attribute); false
// where the file system or the process's rights do not allow it.
bool MakeUnwritable(const std::string& path, bool unwritable) {
  ::chmod(path.c_str(), unwritable ? 0444 : 0644);
  // Without root, the mode bits alone are relied on to refuse writes.
  if (::geteuid() != 0) return true;
  // The descriptor is opened only to reach the inode flags through ioctl.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  // The flags are read, changed and written back, so all flags other than the immutable one are
  // kept. Clearing the flag follows the same path.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = unwritable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST_F(host_export_test, a_failed_export_leaves_the_earlier_export_as_it_was) {
  WriteConfig(ConfigText(0, 100, true, true, true));
  scene_.SetRange(0, 4800);
  Mesh(u"door")->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {4800, {50, 0, 0}, Quat(), {1, 1, 1}}});
  // The first export writes all four files, including both text twins, because the seeded config
  // turns the twins on.
  ASSERT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 1);
  const std::vector<std::string> names = {"plane.qgd", "plane.qgd.txt", "plane.tma", "plane.tma.txt"};
  std::vector<std::string> earlier;
  for (const std::string& name : names) {
    earlier.push_back(orvex_test::ReadText(Work(name)));
    ASSERT_FALSE(earlier.back().empty()) << name;
  }

  // The geometry file is now read-only (checked in, say); the model changed.
  if (!MakeUnwritable(Work("plane.qgd"), true)) GTEST_SKIP() << "no immutable files here";
  struct writable_again {
    std::string path;
    ~writable_again() { MakeUnwritable(path, false); }
  } guard{Work("plane.qgd")};
  // Adding a mesh means any successful write would change the files compared below.
  Mesh(u"wing");
  winstandin::ClearJournal();
  EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 0);
  // All four files stay byte-identical: when the geometry write fails, the animation files are not
  // rewritten either.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(orvex_test::ReadText(Work(names[i])), earlier[i]) << names[i];
  const std::vector<std::string> items = SummaryItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Error writing QGD '" + Work("plane.qgd") + "'");
}

// A first export wrote the geometry file and both animation files; the second,
// at scale 200, cannot write one of the animation files. The export answers
// as for any animation failure (the geometry file is there), the summary names
// the file that failed, and a text twin on disk describes the compressed file
// beside it.
TEST_F(host_export_test, a_failed_animation_file_leaves_no_twin_of_another_file) {
  enum class fault { compressed_file_read_only, disk_full_for_the_twin };
  struct failure_case {
    const char* what;
    fault cause;
    const char* failed;  // the file the summary names
  };
  // The read-only case last: a host that cannot make a file read-only for
  // root skips it.
  const failure_case cases[] = {
      {"the disk fills up with the text twin", fault::disk_full_for_the_twin, "plane.tma.txt"},
      {"the compressed file is read-only", fault::compressed_file_read_only, "plane.tma"},
  };
  // A door that moves for ten seconds: a hundred keys, whose text is far
  // larger than the compressed file, the geometry file and the log.
  scene_.SetRange(0, 48000);
  Mesh(u"door")->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {48000, {100, 60, 0}, Quat(), {1, 1, 1}}});
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Outputs are removed so each case's first export starts from nothing. The twin setting is
    // off, yet plane.tma.txt is still expected.
    for (const char* name : {"plane.qgd", "plane.tma", "plane.tma.txt"}) std::filesystem::remove(Work(name));
    WriteConfig(ConfigText(0, 100, true));
    ASSERT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 1);
    const std::string earlier_geometry = orvex_test::ReadText(Work("plane.qgd"));
    const std::string earlier_animation = orvex_test::ReadText(Work("plane.tma"));
    const std::string earlier_twin = orvex_test::ReadText(Work("plane.tma.txt"));
    // Positions are keyed values times scale over 10000: at scale 100, the keyed 100 and 60 become
    // 1 and 0.6.
    ASSERT_NE(earlier_twin.find("<[vector3_float64][position][1 0.6 0]>"), std::string::npos);
    for (const std::string& other : {earlier_geometry, earlier_animation, orvex_test::ReadText(Work("tm.log"))}) {
      // Every other file is under a quarter of the twin's size, so a limit of half the twin lets
      // them be written but stops the twin.
      ASSERT_LT(other.size() * 4, earlier_twin.size());
    }

    WriteConfig(ConfigText(0, 200, true));
    winstandin::ClearJournal();
    if (c.cause == fault::compressed_file_read_only) {
      // GTEST_SKIP ends the whole test, which is why the read-only case runs last.
      if (!MakeUnwritable(Work("plane.tma"), true)) GTEST_SKIP() << "no immutable files here";
      struct writable_again {
        std::string path;
        ~writable_again() { MakeUnwritable(path, false); }
      } guard{Work("plane.tma")};
      EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 1);
    } else {
      // Writes are limited to half the earlier twin's size only while full_disk exists.
      const orvex_test::file_size_limit full_disk(earlier_twin.size() / 2);
      ASSERT_TRUE(full_disk.active());
      EXPECT_EQ(Export(max_text::FromUtf8(Work("plane.max"))), 1);
    }
    const std::vector<std::string> items = SummaryItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "Error writing TMA '" + Work(c.failed) + "'");
    const std::string log = orvex_test::ReadText(Work("tm.log"));
    EXPECT_NE(log.find("ERROR:  cannot write animation file '" + Work(c.failed) + "'\n"), std::string::npos) << log;
    // In both cases the geometry file is rewritten at the new scale.
    EXPECT_FALSE(orvex_test::ReadText(Work("plane.qgd")) == earlier_geometry);

    if (c.cause == fault::compressed_file_read_only) {
      // The earlier animation files stay a pair; no twin of the new animation.
      EXPECT_TRUE(orvex_test::ReadText(Work("plane.tma")) == earlier_animation);
      EXPECT_TRUE(orvex_test::ReadText(Work("plane.tma.txt")) == earlier_twin);
    } else {
      // The new animation file is kept; the earlier twin is gone with it.
      EXPECT_FALSE(std::filesystem::exists(Work("plane.tma.txt")));
      tmxgl_animation animation;
      tm2file image;
      // The compressed file is read back through tm2file to show that it holds the new scale.
      ASSERT_TRUE(image.LoadFile(tmstring(Work("plane.tma").c_str()),
                                 tm2typed_pointer{&tm2typeinfo<tmxgl_animation>::Instance(), &animation},
                                 tmstring()));
      ASSERT_EQ(animation.sequence_list.Count(), 1u);
      const tmslist<tmxgl_animation_frame>& keys = animation.sequence_list[0].frame_data_list;
      ASSERT_GT(keys.Count(), 0u);
      const tmxgl_animation_frame& last = keys[keys.Count() - 1];
      // At scale 200 the last key's 100 and 60 give 100 × 200 / 10000 = 2.0 and 60 × 200 / 10000 =
      // 1.2.
      EXPECT_DOUBLE_EQ(last.position.x, 2.0);
      EXPECT_DOUBLE_EQ(last.position.y, 1.2);
      EXPECT_DOUBLE_EQ(last.position.z, 0.0);
    }
  }
}

}  // namespace
