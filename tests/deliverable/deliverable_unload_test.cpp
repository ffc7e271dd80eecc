// Loads the test deliverable, calls it and unloads it three times in one process,
// as a host does around every export: each time the library must really leave the
// process (so the next load gets fresh statics), and it must export nothing but
// its entry point.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "models/tmtexturevalue.h"
#include "tests/support/orvex_deliverable_support.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using export_function = int32_t (*)(const char*, int32_t);

using orvex_test::DynamicSymbols;
using orvex_test::MappedInProcess;

class deliverable_test : public orvex_test::temp_folder_test {
 protected:
  deliverable_test() : temp_folder_test("orvex-deliverable-") {}
  void SetUp() override {
    temp_folder_test::SetUp();
    ASSERT_EQ(::chdir(In("").c_str()), 0);
  }
};

TEST_F(deliverable_test, LeavesTheProcessAfterEveryCallWithFreshStatics) {
  const std::string library = ORVEX_TEST_DELIVERABLE;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<export_function>(::dlsym(handle, "orvex_test_export"));
    ASSERT_NE(entry, nullptr);
    const std::string out = In("texture" + std::to_string(round) + ".ttx");
    EXPECT_EQ(entry(out.c_str(), 0), 1);  // 1: the call counter started from zero again
    ASSERT_EQ(::dlclose(handle), 0);
    EXPECT_FALSE(MappedInProcess(library));
    EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    tmtexturevalue read;
    tm2file file;
    ASSERT_TRUE(file.LoadFile(tmstring(out.c_str()), {&tm2typeinfo<tmtexturevalue>::Instance(), &read}, tmstring()));
    EXPECT_EQ(read.width, 64);
    EXPECT_EQ(read.height, 32);
  }
  // Every load counted its calls from zero again.
  const std::string log = orvex_test::ReadText(In("deliverable.log"));
  EXPECT_NE(log.find("export call 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("export call 2"), std::string::npos) << log;
}

TEST_F(deliverable_test, ExportsOnlyItsEntryPoint) {
  EXPECT_EQ(DynamicSymbols(ORVEX_TEST_DELIVERABLE), std::vector<std::string>{"orvex_test_export"});
}

TEST_F(deliverable_test, OutOfMemoryInsideAnExportIsOneLogLineAndTheFailureValue) {
  const std::string library = ORVEX_TEST_DELIVERABLE;
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<export_function>(::dlsym(handle, "orvex_test_export"));
  ASSERT_NE(entry, nullptr);
  const std::string out = In("failed.ttx");
  EXPECT_EQ(entry(out.c_str(), 1), -1);
  // The host goes on: the next export in the same load works.
  EXPECT_EQ(entry(out.c_str(), 0), 2);
  ASSERT_EQ(::dlclose(handle), 0);
  EXPECT_FALSE(MappedInProcess(library));
  const std::string log = orvex_test::ReadText(In("deliverable.log"));
  EXPECT_NE(log.find("'orvex_test_export' failed: out of memory\n"), std::string::npos) << log;
}

}  // namespace
