// The export stub: how it finds the exporter library, what it shows when it
// cannot have it, and that the library's answer reaches the host unchanged with
// the library gone and no host-heap block left after every export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "max/orvexexp_module_path.h"
#include "max_stub/orvexexp_stub_path.h"
#include "tests/max_sdk/max_sdk_test_support.h"
#include "tests/support/orvex_gtest_support.h"

using namespace max_sdk_test;

namespace {

std::u16string Repeat(char16_t unit, size_t n) { return std::u16string(n, unit); }

TEST(module_path, folder_of_the_module_file) {
  struct folder_case {
    std::u16string path;
    std::u16string folder;
  };
  const folder_case cases[] = {
      {u"C:\\plugins\\stub.dle", u"C:\\plugins\\"},
      {u"/opt/max/plugins/stub.dle", u"/opt/max/plugins/"},
      {u"C:/a\\b/stub.dle", u"C:/a\\b/"},
      {u"stub.dle", u""},           // no separator: the library by its bare name
      {u"/stub.dle", u""},          // a separator at position 0 does not count
      {u"\\stub.dle", u""},
      {u"a/", u"a/"},
      {u"", u""},
  };
  for (const folder_case& c : cases) {
    size_t n = orvexexp_module_path::FolderLength(c.path.c_str(), c.path.size());
    EXPECT_EQ(c.path.substr(0, n), c.folder) << U8(c.path);
  }
  EXPECT_EQ(orvexexp_module_path::FolderLength(nullptr, 4), 0u);
}

// The stub and the library read their own path by this one rule: a path that
// does not fit is reported cut, never handed on as whole.
TEST(module_path, a_path_that_does_not_fit_is_reported_cut) {
  const std::string library = TestExporter("ok", kLatestYear);
  HMODULE module = Load(library);
  ASSERT_NE(module, nullptr);
  const std::u16string full = U16(library);
  char16_t out[4096];
  struct read_case {
    DWORD capacity;
    bool whole;
  };
  const read_case cases[] = {
      {static_cast<DWORD>(full.size() + 1), true},
      {static_cast<DWORD>(full.size() + 40), true},
      {static_cast<DWORD>(full.size()), false},  // no room for the terminator
      {5, false},
      {1, false},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(orvexexp_module_path::Read(module, out, c.capacity), c.whole);
    EXPECT_EQ(std::u16string(out), full.substr(0, c.capacity - 1));
  }
  EXPECT_FALSE(orvexexp_module_path::Read(module, out, 0));
  FreeLibrary(module);
}

TEST(stub_path, library_path_and_message_fit_their_buffers_or_are_reported_cut) {
  constexpr size_t kPath = orvexexp_stub_path::kLibraryUnits + 1;
  char16_t out[kPath];
  // A 32-bit stub names only the 32-bit library, a 64-bit stub only the 64-bit one.
  const std::u16string arch = sizeof(void*) == 4 ? u"x32" : u"x64";
  ASSERT_TRUE(orvexexp_stub_path::FormatLibraryPath(u"C:\\plugins\\", 2017, out, kPath));
  EXPECT_EQ(std::u16string(out), u"C:\\plugins\\orvex-3dsmax-2017-to-qgd-" + arch + u".dll");
  ASSERT_TRUE(orvexexp_stub_path::FormatLibraryPath(u"", 2010, out, kPath));
  EXPECT_EQ(std::u16string(out), u"orvex-3dsmax-2010-to-qgd-" + arch + u".dll");

  // The library's own name has 32 units: a folder of 227 gives exactly 259.
  std::u16string fits = Repeat(u'a', 227);
  ASSERT_TRUE(orvexexp_stub_path::FormatLibraryPath(fits.c_str(), 2016, out, kPath));
  EXPECT_EQ(std::u16string(out), fits + u"orvex-3dsmax-2016-to-qgd-" + arch + u".dll");
  std::u16string too_long = Repeat(u'a', 228);
  EXPECT_FALSE(orvexexp_stub_path::FormatLibraryPath(too_long.c_str(), 2016, out, kPath));
  EXPECT_EQ(std::u16string(out), (too_long + u"orvex-3dsmax-2016-to-qgd-" + arch + u".dll").substr(0, 259));

  constexpr size_t kMessage = orvexexp_stub_path::kMessageUnits + 1;
  char16_t message[kMessage];
  ASSERT_TRUE(orvexexp_stub_path::FormatLoadFailure(u"C:\\x.dll", message, kMessage));
  EXPECT_EQ(std::u16string(message), u"Unable to load ORVEX Exporter DLL 'C:\\x.dll'");
  std::u16string long_path = Repeat(u'p', 600);
  EXPECT_FALSE(orvexexp_stub_path::FormatLoadFailure(long_path.c_str(), message, kMessage));
  EXPECT_EQ(std::u16string(message).size(), 513u);
}

// A stub copied into a folder of its own, with or without a library beside it,
// driven the way the host drives it.
class stub_export_test : public orvex_test::temp_folder_test {
 protected:
  stub_export_test() : temp_folder_test("orvex_max_stub_") {}

  void SetUp() override {
    temp_folder_test::SetUp();
    folder_ = dir_;
  }

  // Copies the stub of `year` (and the named test library) into `folder_`.
  void Install(int year, const char* library_variant) {
    std::filesystem::create_directories(folder_);
    stub_path_ = (folder_ / "stub.dle").string();
    std::filesystem::copy_file(Deliverable(year, "dle"), stub_path_);
    library_path_ = (folder_ / LibraryName(year)).string();
    if (library_variant != nullptr) std::filesystem::copy_file(TestExporter(library_variant, year), library_path_);
  }

  // Loads the stub, creates its exporter, exports, deletes it and unloads the stub.
  template <class C>
  int Export(const C* name, BOOL suppress, DWORD options) {
    HMODULE stub = Load(stub_path_);
    EXPECT_NE(stub, nullptr);
    if (stub == nullptr) return -100;
    auto class_desc = reinterpret_cast<basic_class_desc<C>* (*)(int)>(MaxPluginExport(stub, "LibClassDesc"));
    auto* exporter = static_cast<basic_scene_export<C>*>(class_desc(0)->CreateExporter(FALSE));
    int result = exporter->ExportFile(name, &export_interface_, GetCOREInterface(), suppress, options);
    delete exporter;
    FreeLibrary(stub);
    EXPECT_TRUE(LastUnload(stub_path_)->left_process);
    return result;
  }

  const winstandin::message_box_record* OnlyMessageBox() {
    const auto& boxes = winstandin::Journal().message_boxes;
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.empty() ? nullptr : &boxes[0];
  }

  void ExpectLoadFailureBox(const std::string& library_path) {
    const winstandin::message_box_record* box = OnlyMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->has_owner);
    EXPECT_EQ(box->caption, u"ORVEX QGD/QSD Exporter");
    EXPECT_EQ(box->type, MB_ICONERROR);
    EXPECT_EQ(U8(box->text), "Unable to load ORVEX Exporter DLL '" + library_path + "'");
  }

  std::string ArgumentsText(const std::string& name, BOOL suppress, DWORD options) {
    char text[256];
    std::snprintf(text, sizeof text, " export=%p host=%p suppress=%d options=%u",
                  static_cast<void*>(&export_interface_), static_cast<void*>(GetCOREInterface()), suppress,
                  static_cast<unsigned>(options));
    return "name=" + name + text;
  }

  std::filesystem::path folder_;
  std::string stub_path_;
  std::string library_path_;
  ExpInterface export_interface_;
};

TEST_F(stub_export_test, the_librarys_answers_pass_through_unchanged_and_the_library_leaves) {
  Install(kLatestYear, "ok");
  struct result_case {
    const char16_t* name;
    BOOL suppress;
    DWORD options;
    int result;
  };
  const result_case cases[] = {
      {u"0-plane.qgd", TRUE, 0, 0},
      {u"1-plane.qgd", FALSE, 1, 1},
      {u"2-plane.qsd", FALSE, 0x80000001u, 2},
  };
  for (const result_case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    winstandin::ClearJournal();
    EXPECT_EQ(Export(c.name, c.suppress, c.options), c.result);
    const winstandin::message_box_record* box = OnlyMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(U8(box->text), ArgumentsText(U8(c.name), c.suppress, c.options));
    const winstandin::module_record* unload = LastUnload(library_path_);
    ASSERT_NE(unload, nullptr);
    EXPECT_TRUE(unload->left_process);
    EXPECT_EQ(max_heap_live_blocks(), 0u);
    EXPECT_TRUE(winstandin::Journal().violations.empty()) << Violations();
  }
}

TEST_F(stub_export_test, an_8_bit_build_forwards_its_8_bit_file_name) {
  Install(2010, "ok");
  EXPECT_EQ(Export("1-caf\xe9.qgd", FALSE, 0), 1);
  EXPECT_EQ(OnlyMessageBox()->text, U16(ArgumentsText("1-caf\xc3\xa9.qgd", FALSE, 0)));
  EXPECT_TRUE(LastUnload(library_path_)->left_process);
  EXPECT_EQ(max_heap_live_blocks(), 0u);
}

TEST_F(stub_export_test, a_missing_library_is_a_message_box_and_minus_one) {
  Install(kLatestYear, nullptr);
  EXPECT_EQ(Export(u"1.qgd", FALSE, 0), -1);
  ExpectLoadFailureBox(library_path_);
  bool load_failed = false;
  for (const auto& m : winstandin::Journal().modules) {
    if (m.path == library_path_) load_failed = m.kind == winstandin::module_event_kind::load_failed;
  }
  EXPECT_TRUE(load_failed);
  EXPECT_EQ(max_heap_live_blocks(), 0u);
}

// A library of the other width beside the stub is not its library: the stub
// never loads it, and names the one it looked for.
TEST_F(stub_export_test, only_the_library_of_the_stubs_own_width_is_loaded) {
  Install(2013, nullptr);
  const std::string other = (folder_ / LibraryName(2013, sizeof(void*) == 4 ? "x64" : "x32")).string();
  std::filesystem::copy_file(TestExporter("ok", 2010), other);
  EXPECT_EQ(Export(u"1.qgd", FALSE, 0), -1);
  ExpectLoadFailureBox(library_path_);
  EXPECT_NE(library_path_.find(std::string("-to-qgd-") + kArch + ".dll"), std::string::npos);
  for (const auto& m : winstandin::Journal().modules) EXPECT_NE(m.path, other);
  EXPECT_EQ(max_heap_live_blocks(), 0u);
}

TEST_F(stub_export_test, a_library_without_an_exporter_to_give_is_unloaded_with_the_same_message) {
  for (const char* variant : {"no_class_desc", "null_desc", "no_exporter"}) {
    SCOPED_TRACE(variant);
    folder_ = dir_ / variant;
    Install(kLatestYear, variant);
    winstandin::ClearJournal();
    EXPECT_EQ(Export(u"1.qgd", FALSE, 0), -1);
    ExpectLoadFailureBox(library_path_);
    const winstandin::module_record* unload = LastUnload(library_path_);
    ASSERT_NE(unload, nullptr);
    EXPECT_TRUE(unload->left_process);
    EXPECT_EQ(max_heap_live_blocks(), 0u);
  }
}

TEST_F(stub_export_test, a_library_path_that_does_not_fit_is_never_loaded) {
  // Folders deep enough that the library path passes 259 units, and deep enough
  // that the stub's own path passes its 2047 units.
  for (size_t depth : {2u, 9u}) {
    SCOPED_TRACE(depth);
    folder_ = dir_;
    for (size_t i = 0; i < depth; ++i) folder_ /= std::string(240, static_cast<char>('a' + i));
    Install(kLatestYear, "ok");
    winstandin::ClearJournal();
    EXPECT_EQ(Export(u"1.qgd", FALSE, 0), -1);
    const winstandin::message_box_record* box = OnlyMessageBox();
    ASSERT_NE(box, nullptr);
    std::string prefix = "Unable to load ORVEX Exporter DLL '";
    ASSERT_EQ(box->text.size(), prefix.size() + 259 + 1);
    EXPECT_EQ(U8(box->text), prefix + library_path_.substr(0, 259) + "'");
    for (const auto& m : winstandin::Journal().modules) EXPECT_EQ(m.path, stub_path_);
  }
}

// Through the real exporter library of every year, side by side with its stub:
// a suppressed export answers 0, and the library leaves the process each time.
TEST_F(stub_export_test, every_years_library_leaves_the_process_after_each_export) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);  // the exporter's log goes to the current folder
  maxstandin::SetConfigFolder(U16(dir_.string()).c_str());
  for (int year : kBuiltYears) {
    SCOPED_TRACE(year);
    stub_path_ = Deliverable(year, "dle");
    library_path_ = Deliverable(year, "dll");
    for (int round = 0; round < 2; ++round) {
      int result = year <= 2012 ? Export("x.qgd", TRUE, 0) : Export(u"x.qgd", TRUE, 0);
      EXPECT_EQ(result, 0);
      const winstandin::module_record* unload = LastUnload(library_path_);
      ASSERT_NE(unload, nullptr);
      EXPECT_TRUE(unload->left_process);
      EXPECT_FALSE(winstandin::IsModuleInProcess(library_path_.c_str()));
      EXPECT_EQ(max_heap_live_blocks(), 0u);
    }
  }
  EXPECT_TRUE(winstandin::Journal().message_boxes.empty());
  EXPECT_TRUE(winstandin::Journal().violations.empty()) << Violations();
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
