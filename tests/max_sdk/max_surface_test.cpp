// What the exporter libraries and the export stubs of every host year show a
// host: their exports and symbol table, the class descriptor, the exporter's
// answers and the About dialogs. Each deliverable is loaded through the module
// loader and must leave the process again with no host-heap block left live.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/max_sdk/max_sdk_test_support.h"
#include "tests/support/orvex_deliverable_support.h"

using namespace max_sdk_test;

namespace {

// One row per host year: the year, the SDK version word LibVersion must return for it, and whether
// its entry points use 8-bit text.
struct year_case {
  int year;
  ULONG version;  // the SDK version word LibVersion answers
  // True selects the char instantiation of the checks and false selects char16_t, so every text is
  // compared in the width the year's library uses.
  bool text8;
};

// Every host year the tests know. BuiltYears filters it to the years this build makes, so a built
// year with no row here is caught by the size check in the first test.
const year_case kYears[] = {
    {2010, 0x2EE02100, true},  {2012, 0x36B02600, true},  {2013, 0x3A982800, false}, {2014, 0x3E802A00, false},
    {2015, 0x42682C00, false}, {2016, 0x46502E00, false}, {2017, 0x4A383000, false},
};

// A deliverable kind: the file extension handed to Deliverable and the class id that kind's
// descriptor must report.
struct kind_case {
  const char* extension;
  Class_ID class_id;
};

// The years this build makes (the 32-bit build: 2010, 2012 and 2013).
std::vector<year_case> BuiltYears() {
  // BuiltYears keeps the order of kYears. A year in kBuiltYears without a row in kYears is dropped
  // here without any error.
  std::vector<year_case> built;
  for (const year_case& year : kYears) {
    if (std::find(std::begin(kBuiltYears), std::end(kBuiltYears), year.year) != std::end(kBuiltYears)) {
      built.push_back(year);
    }
  }
  return built;
}

// Two deliverables per year. The symbol test shows the dll is the exporter library and the dle the
// export stub, and each has its own class id.
const kind_case kKinds[] = {
    {"dll", Class_ID(0xF829AB98, 0x1CCF7313)},
    {"dle", Class_ID(0xF239CC99, 0x2DDA3149)},
};

// Resolves the five entry points and checks each answer against the year's row and the kind's
// class id. It then creates one exporter, checks that it costs exactly one host-heap block, and
// checks that delete gives the block back. C must match the year's text width, because every text
// is read through Text.
template <class C>
void CheckSurface(HMODULE module, const kind_case& kind, const year_case& year) {
  auto description = reinterpret_cast<const C* (*)()>(MaxPluginExport(module, "LibDescription"));
  auto number_classes = reinterpret_cast<int (*)()>(MaxPluginExport(module, "LibNumberClasses"));
  auto class_desc = reinterpret_cast<basic_class_desc<C>* (*)(int)>(MaxPluginExport(module, "LibClassDesc"));
  auto version = reinterpret_cast<ULONG (*)()>(MaxPluginExport(module, "LibVersion"));
  auto auto_defer = reinterpret_cast<ULONG (*)()>(MaxPluginExport(module, "CanAutoDefer"));
  // If any of the five names fails to resolve, the test stops here, before any pointer is called.
  ASSERT_TRUE(description && number_classes && class_desc && version && auto_defer);
  EXPECT_EQ(Text(description()), u"ORVEX QGD/QSD Exporter");
  EXPECT_EQ(number_classes(), 1);
  EXPECT_EQ(version(), year.version);
  EXPECT_EQ(auto_defer(), 1u);
  // LibNumberClasses answered 1, so only index 0 exists. Both 1 and -1 must answer null rather
  // than a stray descriptor.
  EXPECT_EQ(class_desc(1), nullptr);
  EXPECT_EQ(class_desc(-1), nullptr);

  basic_class_desc<C>* desc = class_desc(0);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->IsVisible(), 1);
  EXPECT_EQ(desc->GetKindCode(), 0xA20u);
  EXPECT_EQ(desc->GetClassId().PartA(), kind.class_id.PartA());
  EXPECT_EQ(desc->GetClassId().PartB(), kind.class_id.PartB());
  EXPECT_EQ(Text(desc->GetInternalTitle()), u"IGameExporter");
  // The descriptor must return the same handle Load gave, which ties it to this deliverable.
  EXPECT_EQ(desc->GetModuleInstance(), module);
  EXPECT_EQ(desc->MayCreate(), TRUE);
  // The texts share one buffer: the class title shows the category once that is fetched.
  const C* title = desc->GetClassTitle();
  EXPECT_EQ(Text(title), u"orvexexp");
  const C* category = desc->GetCategoryTitle();
  EXPECT_EQ(Text(category), u"Standard");
  // Same pointer: each text fetch writes into the one buffer, so the earlier title now reads the
  // category.
  EXPECT_EQ(title, category);
  EXPECT_EQ(Text(title), u"Standard");
  EXPECT_EQ(Text(description()), u"ORVEX QGD/QSD Exporter");
  // LibDescription writes into that buffer too, so the category pointer now shows the description.
  EXPECT_EQ(Text(category), u"ORVEX QGD/QSD Exporter");

  // The count is taken here, so the check below covers only what CreateExporter adds.
  size_t before = max_heap_live_blocks();
  auto* exporter = static_cast<basic_scene_export<C>*>(desc->CreateExporter(FALSE));
  ASSERT_NE(exporter, nullptr);
  // CreateExporter(FALSE) must add exactly one live block, the exporter object itself.
  EXPECT_EQ(max_heap_live_blocks(), before + 1);
  EXPECT_EQ(exporter->GetExtensionCount(), 2);
  EXPECT_EQ(Text(exporter->GetExtension(0)), u"qgd");
  EXPECT_EQ(Text(exporter->GetExtension(1)), u"qsd");
  // Indices past either end must still answer a non-null pointer, and it must point to an empty
  // string.
  for (int index : {2, -1}) {
    ASSERT_NE(exporter->GetExtension(index), nullptr);
    EXPECT_EQ(Text(exporter->GetExtension(index)), u"");
  }
  EXPECT_EQ(Text(exporter->GetDescription()), u"ORVEX QGD/QSD Exporter");
  EXPECT_EQ(Text(exporter->GetDescription(short_form)), u"ORVEX QGD/QSD Exporter");
  EXPECT_FALSE(Text(exporter->GetAuthorText()).empty());
  EXPECT_FALSE(Text(exporter->GetNoticeText()).empty());
  EXPECT_EQ(Text(exporter->GetExtraText()), u"");
  EXPECT_EQ(Text(exporter->GetExtraText(second_slot)), u"");
  EXPECT_EQ(exporter->GetVersionNumber(), 100u);
  // Option 1 is the only one answered true for either extension.
  for (int extension : {0, 1}) {
    EXPECT_FALSE(exporter->SupportsExportOption(extension, 0));
    EXPECT_TRUE(exporter->SupportsExportOption(extension, 1));
    EXPECT_FALSE(exporter->SupportsExportOption(extension, 2));
    EXPECT_FALSE(exporter->SupportsExportOption(extension, 3));  // a test of equality, not of bit 0
  }
  // After delete, the live count must be back at its value from before creation.
  delete exporter;
  EXPECT_EQ(max_heap_live_blocks(), before);
}

// For each built year and both kinds, loads the deliverable, checks its surface in the year's text
// width and frees it. The unload record must then show the module left the process with no
// host-heap block live.
TEST(max_surface, every_year_answers_as_its_table_says_and_leaves_the_process) {
  // Equal sizes prove that every year in kBuiltYears has a row in kYears.
  ASSERT_EQ(BuiltYears().size(), std::size(kBuiltYears));
  for (const year_case& year : BuiltYears()) {
    for (const kind_case& kind : kKinds) {
      std::string path = Deliverable(year.year, kind.extension);
      // Every failure inside this iteration is labelled with the deliverable's path.
      SCOPED_TRACE(path);
      HMODULE module = Load(path);
      ASSERT_NE(module, nullptr);
      if (year.text8) {
        CheckSurface<char>(module, kind, year);
      } else {
        CheckSurface<char16_t>(module, kind, year);
      }
      // This is the only reference, so this FreeLibrary is the one that unloads. LastUnload then
      // gives the record of that unload.
      EXPECT_TRUE(FreeLibrary(module));
      const winstandin::module_record* unload = LastUnload(path);
      ASSERT_NE(unload, nullptr);
      EXPECT_TRUE(unload->left_process);
      // Zero, not a before-count: nothing may stay on the host heap between deliverables.
      EXPECT_EQ(max_heap_live_blocks(), 0u);
    }
  }
  // Violations from any deliverable fail here. Violations() renders them into the failure message.
  EXPECT_TRUE(winstandin::Journal().violations.empty()) << Violations();
}

// Runs a shell command and returns its output; the tests use it for nm and readelf.
std::string Output(const std::string& command) { return orvex_test::CommandOutput(command); }

// Collects the dynamic symbol names into a set, so order and duplicates do not affect the
// comparison.
std::set<std::string> ExportedSymbols(const std::string& path) {
  const std::vector<std::string> names = orvex_test::DynamicSymbols(path);
  return std::set<std::string>(names.begin(), names.end());
}

// Compares each year's full exported symbol set, so an extra export fails as surely as a missing
// one. It then calls the library's init and shutdown by their mangled names.
TEST(max_surface, deliverables_export_their_entry_points_and_nothing_else) {
  // The library exports the five C entry points, LibInit and LibShutdown only as mangled C++
  // names, and the two orvex_standin symbols for the module entry and the resource table.
  const std::set<std::string> library = {"LibDescription", "LibNumberClasses", "LibClassDesc",
                                         "LibVersion",     "CanAutoDefer",     "_Z7LibInitv",
                                         "_Z11LibShutdownv", "orvex_standin_dllmain", "orvex_standin_resources"};
  // The 32-bit stubs export the five only under their decorated names.
  const std::set<std::string> stub =
      sizeof(void*) == 4
          ? std::set<std::string>{"_Z14LibDescriptionv",    "_Z16LibNumberClassesv", "_Z12LibClassDesci",
                                  "_Z10LibVersionv",        "_Z12CanAutoDeferv",     "orvex_standin_dllmain",
                                  "orvex_standin_resources"}
          : std::set<std::string>{
                "LibDescription", "LibNumberClasses",      "LibClassDesc",           "LibVersion",
                "CanAutoDefer",   "orvex_standin_dllmain", "orvex_standin_resources"};
  // The stub set is chosen by pointer size. On 64-bit the five appear undecorated, next to the
  // same two orvex_standin symbols.
  for (const year_case& year : BuiltYears()) {
    EXPECT_EQ(ExportedSymbols(Deliverable(year.year, "dll")), library) << year.year;
    EXPECT_EQ(ExportedSymbols(Deliverable(year.year, "dle")), stub) << year.year;
  }
  // LibInit and LibShutdown only under their C++ names.
  HMODULE module = Load(Deliverable(kLatestYear, "dll"));
  // Only the latest year is loaded for this part. Looking up the plain names must find nothing.
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "LibInit"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "LibShutdown"), nullptr);
  ASSERT_NE(GetProcAddress(module, "_Z7LibInitv"), nullptr);
  // Init and then shutdown are each called once, without arguments.
  reinterpret_cast<void (*)()>(GetProcAddress(module, "_Z7LibInitv"))();
  reinterpret_cast<void (*)()>(GetProcAddress(module, "_Z11LibShutdownv"))();
  FreeLibrary(module);
}

// Searches each stub's demangled symbol listing for names of the core: identifiers starting with
// tm, or any lzham or tinfl text. Its dynamic section must also name no libz library.
TEST(max_surface, the_stub_carries_nothing_of_the_core) {
  for (const year_case& year : BuiltYears()) {
    std::string path = Deliverable(year.year, "dle");
    std::string symbols = Output("nm -C '" + path + "'");
    // An empty listing would let the search below pass trivially, so it is refused first.
    ASSERT_FALSE(symbols.empty()) << path;
    std::smatch m;
    // m keeps the match, so the failure message shows the offending symbol text.
    EXPECT_FALSE(std::regex_search(symbols, m, std::regex(R"(\btm[a-z0-9_]*(::|<|\b)|lzham|tinfl)")))
        << path << ": " << m.str();
    // Any libz soname in readelf's dynamic-section output, such as a NEEDED entry, fails this.
    EXPECT_EQ(Output("readelf -d '" + path + "'").find("libz."), std::string::npos) << path;
  }
  // The library does carry it, so the search would find it.
  EXPECT_NE(Output("nm -C '" + Deliverable(kLatestYear, "dll") + "'").find("tmmodule::"), std::string::npos);
}

// Shows the exporter's About box three times: twice owned by `owner`, then without owner.
template <class C>
void ShowAboutBoxes(HMODULE module, HWND owner) {
  // Uses the descriptor at index 0 and creates its exporter.
  auto class_desc = reinterpret_cast<basic_class_desc<C>* (*)(int)>(MaxPluginExport(module, "LibClassDesc"));
  auto* exporter = static_cast<basic_scene_export<C>*>(class_desc(0)->CreateExporter(FALSE));
  ASSERT_NE(exporter, nullptr);
  // Each About box takes the next script queued for its template. The caller queues two, so the
  // third box runs with none.
  exporter->ShowAboutBox(owner);
  exporter->ShowAboutBox(owner);
  exporter->ShowAboutBox(nullptr);  // no script: OK, once
  // The exporter is deleted while its module is still loaded.
  delete exporter;
}

// One About check: the deliverable to load, and the caption and opening line its dialog must show.
struct about_case {
  const char* extension;
  int year;
  const char16_t* caption;
  const char16_t* first_line;
};

// Shows three About boxes per deliverable. The first stays open, because close and Escape are
// ignored. The second ends on OK. The third has no script and no owner, and ends on the default
// button.
TEST(max_surface, about_dialogs_show_their_caption_and_end_only_on_ok) {
  const about_case cases[] = {
      {"dll", kLatestYear, u"About ORVEX OBJ Export", u"ORVEX QGD/QSD Geometry Exporter\n"},
      {"dll", 2010, u"About ORVEX OBJ Export", u"ORVEX QGD/QSD Geometry Exporter\n"},
      {"dle", kLatestYear, u"About ORVEX QGD/QSD Exporter", u"ORVEX QGD/QSD Exporter\n"},
      {"dle", 2012, u"About ORVEX QGD/QSD Exporter", u"ORVEX QGD/QSD Exporter\n"},
  };
  // The journal reports this window's title as both the owner and the centring target.
  HWND owner = winstandin::CreateHostWindow(u"3ds Max");
  for (const about_case& c : cases) {
    std::string path = Deliverable(c.year, c.extension);
    SCOPED_TRACE(path);
    // Cleared for each case, so the dialogs and violations counted below belong to this
    // deliverable only.
    winstandin::ClearJournal();
    HMODULE module = Load(path);
    ASSERT_NE(module, nullptr);
    std::string error;
    // The close box and Escape leave the box open; only OK ends it.
    ASSERT_TRUE(winstandin::QueueDialogScriptText("102=close,escape", &error));
    // Scripts are taken in the order they are queued. The first box gets only close and Escape,
    // and the second also gets click:1, the OK button.
    ASSERT_TRUE(winstandin::QueueDialogScriptText("102=close,escape,click:1", &error));
    // Years up to 2012 use char text, as text8 in kYears shows for 2010 and 2012.
    if (c.year <= 2012) {
      ShowAboutBoxes<char>(module, owner);
    } else {
      ShowAboutBoxes<char16_t>(module, owner);
    }
    // Freed before the journal is read; the unload record checked at the end comes from this call.
    FreeLibrary(module);

    const auto& dialogs = winstandin::Journal().dialogs;
    ASSERT_EQ(dialogs.size(), 3u);
    // The first box's script ran out while the box was still open, so the engine records it as
    // stuck.
    EXPECT_TRUE(dialogs[0].stuck);
    EXPECT_EQ(dialogs[1].result, 1);
    EXPECT_EQ(dialogs[2].result, 1);
    EXPECT_FALSE(dialogs[2].has_owner);
    // The second box is inspected in full, since the first is stuck and the third has no owner.
    const winstandin::dialog_record& d = dialogs[1];
    EXPECT_EQ(d.template_id, 102);
    EXPECT_EQ(d.caption, c.caption);
    EXPECT_EQ(d.owner, u"3ds Max");
    EXPECT_TRUE(d.centred);
    EXPECT_EQ(d.centred_on, u"3ds Max");
    // Control 1 is the body text and control 2 the OK button.
    ASSERT_EQ(d.controls.size(), 3u);
    // rfind from position 0 answers 0 only when the text begins with first_line.
    EXPECT_EQ(d.controls[1].text.rfind(c.first_line, 0), 0u) << U8(d.controls[1].text);
    EXPECT_EQ(std::count(d.controls[1].text.begin(), d.controls[1].text.end(), u'\n'), 2);
    EXPECT_EQ(d.controls[2].text, u"OK");
    EXPECT_EQ(winstandin::Journal().violations.size(), 1u) << Violations();  // the stuck one
    EXPECT_TRUE(LastUnload(path)->left_process);
  }
}

}  // namespace
