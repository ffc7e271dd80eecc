// The options file: read at every save from the plug-in folder, in any of the
// three property file forms; an empty file is not read, a damaged one gives a
// failed load and leaves the option off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2typeinfo.h"
#include "tests/c4d/c4d_test_support.h"

namespace {

using c4d_test::c4d_plugin_test;
using c4d_test::MaskedLines;
using c4dstandin::host;

// The options record as the file names it, made here to write test files.
struct options_record {
  // The member name registered here is the one the save's log reports in its option line, so a
  // file written from this record sets the option the test checks.
  static constexpr tmliteral kTypeName{"orvexexp_config"};
  static void RegisterMembers(tm2typeinfo<options_record>& type) {
    type.AddMember("write_text_format_qgd", &options_record::write_text_format_qgd);
  }
  bool write_text_format_qgd = false;
};

// Text goes through SaveText; binary and compressed both go through SaveBinary, which differ only
// in its compression flag.
enum class form { text, binary, compressed };

// Writes the record to a scratch file and returns its bytes, so one file can be copied into any
// plug-in folder or cut short. EXPECT_TRUE is used because gtest's ASSERT macros work only in
// functions that return void.
std::vector<uint8_t> OptionsFile(bool on, form f, const std::string& scratch) {
  options_record record;
  record.write_text_format_qgd = on;
  tm2typeinfo<options_record>& type = tm2typeinfo<options_record>::Instance();
  tm2file file;
  const tmstring path(scratch.c_str());
  const bool written = f == form::text
                           ? tm2file::SaveText(path, type, &record)
                           : file.SaveBinary(path, type, &record, f == form::compressed, tmstring());
  EXPECT_TRUE(written);
  return orvex_test::ReadBytes(scratch);
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // Binary mode keeps the bytes as they are. An empty vector still creates a zero-byte file, which
  // the "empty" case relies on.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The lines a save logs about the options file, prefix removed.
std::vector<std::string> OptionLines(const std::string& log) {
  std::vector<std::string> lines;
  for (const std::string& line : MaskedLines(log, 32)) {
    // Keeps only the loading line and the option line, so the comparison does not depend on
    // anything else the save logs.
    if (line.find("config file") != std::string::npos || line.find("option '") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Starts the plug-in and saves a new document through saver 1002962. The save's result is the
// report's first line, and the test expects it to be "0".
std::string SaveOnce(host& h) {
  h.Start();
  c4dstandin::document& doc = h.NewDocument();
  return std::to_string(h.Save(1002962, u"scene.qgd", doc)) + "\n";
}

class c4d_options_test : public c4d_plugin_test {
 protected:
  std::string CfgPath(const std::string& folder, int release) const {
    // The folder and the file name are joined by a backslash and a slash, which is the form the
    // plug-in logs.
    return folder + "\\/orvex-c4d-r" + std::to_string(release) + "-to-qgd.cfg";
  }
};

TEST_F(c4d_options_test, OptionsFileFormsAndDamage) {
  // Written once so that "binary on" and "truncated binary" use the same bytes; the truncated case
  // keeps only the first half of them.
  const std::vector<uint8_t> binary = OptionsFile(true, form::binary, In("binary.cfg"));
  struct options_case {
    const char* name;
    bool present;
    std::vector<uint8_t> bytes;
    const char* loaded;  // null: no line is logged
    const char* option;
  };
  std::vector<options_case> cases = {
      {"absent", false, {}, nullptr, nullptr},
      {"empty", true, {}, nullptr, nullptr},
      {"text on", true, OptionsFile(true, form::text, In("text.cfg")), "1", "1"},
      {"text off", true, OptionsFile(false, form::text, In("text_off.cfg")), "1", "0"},
      {"binary on", true, binary, "1", "1"},
      {"compressed on", true, OptionsFile(true, form::compressed, In("compressed.cfg")), "1", "1"},
      {"garbage", true, {0x01, 0xFF, 0x7F, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50}, "0", "0"},
      {"truncated binary", true, std::vector<uint8_t>(binary.begin(), binary.begin() + binary.size() / 2),
       "0", "0"},
  };
  for (const options_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index comes from the pointer difference, so each case gets its own work name and plug-in
    // folder and no log mixes with another.
    const std::string work = std::string("options_") + std::to_string(&c - cases.data());
    const std::filesystem::path folder = dir_ / (work + "_plugins");
    std::filesystem::create_directories(folder);
    // An absent file and a zero-byte file both expect no line; "present" is what tells them apart.
    if (c.present) WriteBytes(folder / "orvex-c4d-r19-to-qgd.cfg", c.bytes);
    const std::string report = Run(
        19, [&](c4dstandin::host_options& o) { o.plugin_dir = c4dstandin::FromUtf8(folder.string()); },
        SaveOnce, work);
    // The save answers 0 in every case, even with a damaged file: a failed load only leaves the
    // option off.
    EXPECT_EQ(report.substr(0, report.find('\n')), "0") << report;
    std::vector<std::string> expected;
    if (c.loaded != nullptr) {
      // "= 1" means a good load and "= 0" a failed one. Garbage or half a binary file gives "0"
      // and then option 0.
      expected.push_back("loading config file '" + CfgPath(folder.string(), 19) + "' = " + c.loaded);
      expected.push_back("  option 'write_text_format_qgd' -> " + std::string(c.option));
    }
    EXPECT_EQ(OptionLines(Log(work)), expected) << Log(work);
    EXPECT_TRUE(c4d_test::ReportLines(report, "violation").empty()) << report;
  }
}

// Each release reads its own file; the folder keeps units beyond ISO 8859-1.
TEST_F(c4d_options_test, EachReleaseReadsItsOwnFileFromAnyFolder) {
  // The folder name holds two characters outside ASCII. Each one shows as a single '?' in the log
  // lines below.
  const std::filesystem::path folder = dir_ / u8"plug-ins \u03a9 \u00e9";
  std::filesystem::create_directories(folder);
  // R17's file turns the option on and R19's turns it off, so the option line shows which file a
  // release read.
  WriteBytes(folder / "orvex-c4d-r17-to-qgd.cfg", OptionsFile(true, form::text, In("r17.cfg")));
  WriteBytes(folder / "orvex-c4d-r19-to-qgd.cfg", OptionsFile(false, form::text, In("r19.cfg")));
  for (int release : {17, 19}) {
    const std::string work = "release_" + std::to_string(release);
    Run(
        release,
        [&](c4dstandin::host_options& o) {
          // u8string yields char8_t text, which the cast hands to FromUtf8 as plain char.
          o.plugin_dir = c4dstandin::FromUtf8(reinterpret_cast<const char*>(folder.u8string().c_str()));
        },
        SaveOnce, work);
    const std::vector<std::string> lines = OptionLines(Log(work));
    // ASSERT stops the loop before lines[1] could be read out of range.
    ASSERT_EQ(lines.size(), 2u) << Log(work);
    // The log file shows units of 128 and above as '?'.
    EXPECT_NE(lines[0].find("plug-ins ? ?\\/orvex-c4d-r" + std::to_string(release) + "-to-qgd.cfg' = 1"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], std::string("  option 'write_text_format_qgd' -> ") + (release == 17 ? "1" : "0"));
  }
}

}  // namespace
