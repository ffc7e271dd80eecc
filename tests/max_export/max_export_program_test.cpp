// Exports through the export stub and the stand-in host program, with the
// model files the host ships: the skinned, animated example aircraft gives
// the geometry file, its text twin and the animation file with its text twin,
// in the 16-bit and the 8-bit builds alike; and the animation of two models
// with numbers that are not finite.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "hosts/max/max_assimp_loader.h"
#include "hosts/max/max_host_fixture.h"

namespace {

const std::string kAircraft = std::string(ORVEX_SOURCE_DIR) + "/examples/max/aircraft.gltf";

bool Has(const std::vector<std::string>& files, const std::string& name) {
  return std::find(files.begin(), files.end(), name) != files.end();
}

class max_export_program : public max_host_test {};

TEST_F(max_export_program, example_aircraft_gives_geometry_and_animation_files) {
  std::string error;
  ASSERT_TRUE(max_assimp_loader::Load(kAircraft, scene, &error)) << error;
  // Export with the text twin switched on.
  std::ofstream(config / "orvex_qgd_export.cfg")
      << "<[file][][]\n<[orvexexp][][]\n<[bool][write_text_format_qgd][true]>\n>\n>\n";
  for (int year : {2017, 2010}) {
    max_host_options options;
    options.plugin = InstallPlugins(year);
    const max_export_run run = Export("aircraft.max", options);
    ExpectCleanRun(run);
    EXPECT_EQ(run.Result(), 1) << year;
    for (const char* name : {"aircraft.qgd", "aircraft.qgd.txt", "aircraft.tma", "aircraft.tma.txt", "tm.log"}) {
      EXPECT_TRUE(Has(run.files, name)) << year << " " << name;
    }
    const std::string twin = run.Read("aircraft.qgd.txt");
    EXPECT_NE(twin.find("<[tmxglscene_impexp][][]"), std::string::npos) << year;
    const std::string animation = run.Read("aircraft.tma.txt");
    EXPECT_NE(animation.find("<[tmxgl_animation][][]"), std::string::npos) << year;
    EXPECT_NE(animation.find("[frame_data_list]"), std::string::npos) << year;
    const winstandin::dialog_record* summary = run.Dialog(104);
    ASSERT_NE(summary, nullptr) << year;
    const winstandin::control_state* list = summary->Control(1200);
    ASSERT_NE(list, nullptr);
    bool warnings_zero = false;
    for (const std::u16string& item : list->items) warnings_zero |= item == u"Warnings  = 0";
    EXPECT_TRUE(warnings_zero) << year;
  }
}

TEST_F(max_export_program, the_library_starts_both_modules_and_its_host_profile_at_load) {
  std::string error;
  ASSERT_TRUE(max_assimp_loader::Load(kAircraft, scene, &error)) << error;
  for (int year : {2017, 2010}) {
    max_host_options options;
    options.plugin = InstallPlugins(year);
    const max_export_run run = Export("aircraft.max", options);
    ExpectCleanRun(run);
    const std::string log = run.Read("tm.log");
    EXPECT_NE(log.find("-tmmodule:          (2 modules) (tmsystimer,1) (tmrandom,5) \n"), std::string::npos)
        << year << "\n" << log.substr(0, 1200);
    EXPECT_NE(log.find(") (tmrandom="), std::string::npos) << year;
    EXPECT_EQ(log.find("host profile"), std::string::npos) << year;
  }
}

TEST_F(max_export_program, host_program_exports_a_model_file) {
  const std::filesystem::path work = NewFolder("program");
  const max_program_run run =
      RunProgram({"--plugin", InstallPlugins(2017), "--scene", kAircraft, "--file", (work / "aircraft.qgd").string()}, work);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result 1"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(work / "aircraft.qgd"));
  EXPECT_TRUE(std::filesystem::exists(work / "aircraft.tma"));
  EXPECT_TRUE(std::filesystem::exists(work / "aircraft.tma.txt"));
}

// The text twin switched off after an export that wrote it: the new geometry
// file is not left beside a twin that describes the earlier one.
TEST_F(max_export_program, a_geometry_file_written_without_its_twin_removes_the_earlier_twin) {
  const std::filesystem::path work = NewFolder("program");
  const auto export_box = [&](const char* text_twin) {
    std::ofstream(config / "orvex_qgd_export.cfg")
        << "<[file][][]\n<[orvexexp][][]\n<[bool][write_text_format_qgd][" << text_twin << "]>\n>\n>\n";
    return RunProgram({"--plugin", InstallPlugins(2017), "--plugcfg", config.string(), "--scene", "builtin:box",
                       "--file", (work / "box.qgd").string()},
                      work);
  };
  const max_program_run with_twin = export_box("true");
  ASSERT_EQ(with_twin.status, 0) << with_twin.output;
  ASSERT_TRUE(std::filesystem::is_regular_file(work / "box.qgd.txt"));

  const max_program_run without_twin = export_box("false");
  EXPECT_EQ(without_twin.status, 0) << without_twin.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(work / "box.qgd"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work / "box.qgd.txt")));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Animation of a model with numbers that are not finite: each bone or track
// holding one is left out with one error line naming its node, and no file
// holds such a number.
struct nonfinite_case {
  const char* model;
  std::vector<std::string> errors;    // one log line each, in this order
  std::vector<std::string> left_out;  // names the animation file does not hold
  const char* moving;                 // a track that stays
};

const std::string kAnimationLeftOut =
    "has a bone position or animation key that is not a finite number: its animation is left out)\n";
const std::string kTransformLeftOut = "has a transform that is not a finite number: the object is left out)\n";

class max_export_nonfinite : public max_host_test {
 protected:
  void ExportModel(const nonfinite_case& c);
};

TEST_F(max_export_nonfinite, a_nan_in_animation_keys) {
  // A NaN in the keys of the bone "Tail" and the mesh "Door".
  ExportModel({"nan_key", {"ERROR:  ('Tail' " + kAnimationLeftOut, "ERROR:  ('Door' " + kAnimationLeftOut},
               {"Door"}, "Flap"});
}

TEST_F(max_export_nonfinite, a_scale_of_1e20_that_overflows) {
  // Scales of 1e20 on 1e20 overflow the rest transform of the bone "Tip" and
  // the later keys of the mesh "Wing".
  ExportModel({"huge_scale", {"ERROR:  ('Tip' " + kTransformLeftOut, "ERROR:  ('Wing' " + kAnimationLeftOut},
               {"Wing"}, "Flap"});
}

void max_export_nonfinite::ExportModel(const nonfinite_case& c) {
  std::ofstream(config / "orvex_qgd_export.cfg")
      << "<[file][][]\n<[orvexexp][][]\n<[bool][write_text_format_qgd][true]>\n>\n>\n";
  std::string error;
  ASSERT_TRUE(max_assimp_loader::Load(std::string(ORVEX_SOURCE_DIR) + "/tests/data/max_host/" + c.model + ".gltf",
                                      scene, &error))
      << error;
  const max_export_run run = Export(std::string(c.model) + ".max");
  ExpectCleanRun(run);
  EXPECT_EQ(run.Result(), 1) << c.model;
  const std::string base = c.model;
  for (const std::string& name : {base + ".qgd.txt", base + ".tma.txt"}) {
    const std::string text = run.Read(name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.find("nan"), std::string::npos) << name;
    EXPECT_EQ(text.find("inf"), std::string::npos) << name;
  }
  const std::string animation = run.Read(base + ".tma.txt");
  EXPECT_NE(animation.find(std::string("<[string8][geometry_name][") + c.moving + "]>"), std::string::npos)
      << c.model;
  for (const std::string& name : c.left_out) EXPECT_EQ(animation.find("[" + name + "]"), std::string::npos) << name;
  // The bones that stay: one of the two.
  EXPECT_EQ(Count(animation, "<[tmxgl_animation_bone][element]"), 1u) << c.model;

  const std::string log = run.Read("tm.log");
  size_t at = 0;
  for (const std::string& line : c.errors) {
    EXPECT_EQ(Count(log, line), 1u) << c.model << ": " << line;
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << c.model << ": out of order: " << line;
    if (found != std::string::npos) at = found;
  }
  const winstandin::dialog_record* summary = run.Dialog(104);
  ASSERT_NE(summary, nullptr);
  size_t summary_errors = 0;
  for (const std::u16string& item : summary->Control(1200)->items) {
    summary_errors += item.rfind(u"ERROR:  '", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(summary_errors, c.errors.size()) << c.model;
}

}  // namespace
