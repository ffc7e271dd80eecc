// The deliverable as the modeller sees it: loaded into this program, whose
// host functions it imports by name, called, and unloaded without a trace.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"
#include "tests/support/orvex_deliverable_support.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using orvex_test::DynamicSymbols;
using orvex_test::MappedInProcess;

class ac3d_plugin_test : public orvex_test::temp_folder_test {
 protected:
  ac3d_plugin_test() : temp_folder_test("orvex-ac3d-plugin-") {}
  void SetUp() override {
    temp_folder_test::SetUp();
    ASSERT_EQ(::chdir(In("").c_str()), 0);
    ac3d_standin::Reset();
  }
};

TEST_F(ac3d_plugin_test, RegistersItsFormatAndLeavesTheProcessOnUnload) {
  const std::string library = ORVEX_AC3D_PLUGIN;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ac3d_standin::plugin plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(library, error)) << error;
    EXPECT_EQ(plugin.InitResult(), 0);
    EXPECT_STREQ(plugin.About(), "ORVEX AC3D to QGD Plugin - Version 1.4.7 - by ORVEX");
    EXPECT_STREQ(plugin.Info(), "ORVEX AC3D to QGD Plugin for Export/Import of the ORVEX QGD 3D format.\n");
    const ac3d_standin::host& host = ac3d_standin::standin();
    ASSERT_TRUE(host.exporter && host.importer);
    for (const ac3d_standin::registration* r : {&*host.exporter, &*host.importer}) {
      EXPECT_EQ(r->format_name, "ORVEX");
      EXPECT_EQ(r->suffix, ".qgd");
      EXPECT_EQ(r->description, "ORVEX QGD files");
      EXPECT_EQ(r->info, "plugin, version 1.4.7, by ORVEX");
    }
    EXPECT_NE(host.exporter->exporter, nullptr);
    EXPECT_NE(host.importer->importer, nullptr);
    EXPECT_TRUE(MappedInProcess(library));

    // One export while loaded, so that the unload follows real use.
    ac3d_standin::ac_read_result read = ac3d_standin::ReadAc(
        "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nname \"t\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\n"
        "numsurf 1\nSURF 0x0\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n");
    ASSERT_TRUE(read.document) << read.error;
    ac3d_standin::standin().SetDocument(std::move(read.document));
    int result = 0;
    ASSERT_TRUE(plugin.Export("round.qgd", result));
    EXPECT_EQ(result, 1);
    EXPECT_GT(orvex_test::ReadBytes(In("round.qgd")).size(), 0u);
    EXPECT_TRUE(host.violations.empty()) << host.violations.front();

    plugin.Unload();
    EXPECT_FALSE(host.exporter || host.importer);
    EXPECT_FALSE(MappedInProcess(library));
    EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

TEST(ac3d_plugin_symbols, ExportsOnlyTheFourEntryPointsAndKeepsItsAllocatorInside) {
  const std::string library = ORVEX_AC3D_PLUGIN;
  std::vector<std::string> defined = DynamicSymbols(library, "--defined-only");
  std::sort(defined.begin(), defined.end());
  EXPECT_EQ(defined, (std::vector<std::string>{"AC3DPluginAbout", "AC3DPluginExit", "AC3DPluginInfo",
                                               "AC3DPluginInit"}));
  // The plug-in's operator new and delete serve only the plug-in: they are not
  // exported, and the plug-in imports none from the C++ library.
  for (const std::string& name : DynamicSymbols(library, "--undefined-only")) {
    EXPECT_NE(name.rfind("_Znw", 0), 0u) << name;
    EXPECT_NE(name.rfind("_Zna", 0), 0u) << name;
    EXPECT_NE(name.rfind("_Zdl", 0), 0u) << name;
    EXPECT_NE(name.rfind("_Zda", 0), 0u) << name;
  }
  // Every host function it calls stays undefined, to be found in the host.
  const std::vector<std::string> undefined = DynamicSymbols(library, "--undefined-only");
  for (const char* host_function : {"ac_register_file_exporter", "ac_register_file_importer",
                                    "ac_object_get_triangle_surfaces", "display_message"}) {
    EXPECT_NE(std::find(undefined.begin(), undefined.end(), host_function), undefined.end()) << host_function;
  }
}

}  // namespace
