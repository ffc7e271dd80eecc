// Start-up modules. Like the 3ds Max exporter library, this executable defines a
// module_tmrandom instance of its own; module_tmsystimer comes with the core library.
// Every test runs in a process of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "core/tmtimer.h"
#include "tests/support/orvex_test_support.h"

// Constructing this object at load registers tmrandom, so the registry holds it and the core
// library's tmsystimer before any test body runs.
static module_tmrandom g_module_tmrandom;

namespace {

using orvex_test::HistoryNarrow;

// Fake counter; at frequency 1000 it counts milliseconds, so 7000 at InitAll and 9500 later log as
// 2.50.
int64_t g_counter = 0;
int64_t TestCounter() { return g_counter; }

// Builds the expected log prefix: the time right-aligned in 12 characters, then -tag:, padded to
// 32; "0.00" with "tmmodule" gives 8 spaces, 14 characters, then 10 spaces.
std::string Prefix(const std::string& time, const std::string& tag) {
  std::string p = std::string(12 - time.size(), ' ') + time + "-" + tag + ":";
  if (p.size() < 32) p += std::string(32 - p.size(), ' ');
  return p;
}

// The log stays in memory: the history is all these tests read.
class tmmodule_test : public testing::Test {
 protected:
  void SetUp() override { tmlog::SetFileName(tmstring()); }
};

// Init and Shutdown calls of every test_module, in the order they ran.
std::vector<std::string> g_calls;

// Init records its call and returns result_, so passing -1 makes it fail; Shutdown always returns
// -1.
class test_module : public tmmodule {
 public:
  test_module(const char* name, int32_t priority, int32_t result = 1)
      : name_(name), priority_(priority), result_(result) {}
  int32_t Init() override {
    g_calls.push_back(std::string("init ") + name_);
    return result_;
  }
  int32_t Shutdown() override {
    g_calls.push_back(std::string("shutdown ") + name_);
    return -1;
  }
  const char* GetName() const override { return name_; }
  int32_t GetPriority() const override { return priority_; }

 private:
  // Kept as the caller's pointer, not copied; the tests pass string literals.
  const char* name_;
  int32_t priority_;
  int32_t result_;
};

std::vector<std::string> RegistryNames() {
  std::vector<std::string> names;
  for (tmmodule* m : tmmodule::GetRegistry()) names.push_back(m->GetName());
  return names;
}

TEST_F(tmmodule_test, StaticModulesAreRegisteredAtLoad) {
  std::vector<std::string> names = RegistryNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tmrandom", "tmsystimer"}));
}

TEST_F(tmmodule_test, InitAllLogsTheModuleLineAndStartsTheClock) {
  tmsystimer::SetCounterSource(&TestCounter, 1000);
  g_counter = 7000;
  tmrandom::Seed(12345);
  // Both lines carry 0.00 although the counter is at 7000; the seed and frequency set above appear
  // in the second line.
  tmmodule::InitAll();
  EXPECT_EQ(HistoryNarrow(), Prefix("0.00", "tmmodule") + "(2 modules) (tmsystimer,1) (tmrandom,5) \n" +
                                 Prefix("0.00", "tmmodule") +
                                 "init modules=(tmsystimer=f=1000) (tmrandom=12345) done\n");
  g_counter = 9500;
  tmmodule::Log("after\n");
  // Searching back from size - 2 skips the final newline and isolates the last line.
  EXPECT_EQ(HistoryNarrow().substr(HistoryNarrow().rfind("\n", HistoryNarrow().size() - 2) + 1),
            Prefix("2.50", "tmmodule") + "after\n");
}

TEST_F(tmmodule_test, ModulesStartInPriorityOrderAndAFailureDoesNotStopTheOthers) {
  tmsystimer::SetCounterSource(&TestCounter, 1000);
  tmrandom::Seed(7);
  test_module seven("seven", 7);
  test_module zero("zero", 0, -1);
  test_module minus("minus", -3);
  test_module three("three", 3);
  tmmodule::InitAll();

  EXPECT_EQ(RegistryNames(),
            (std::vector<std::string>{"minus", "zero", "tmsystimer", "three", "tmrandom", "seven"}));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"init minus", "init zero", "init three", "init seven"}));
  const std::string p = Prefix("0.00", "tmmodule");
  // zero's failure is logged mid-line, and the remaining modules' text continues on a new prefixed
  // line.
  EXPECT_EQ(HistoryNarrow(), p +
                                 "(6 modules) (minus,-3) (zero,0) (tmsystimer,1) (three,3) (tmrandom,5) "
                                 "(seven,7) \n" +
                                 p + "init modules=ERROR:  (module init zero failed)\n" + p +
                                 "(tmsystimer=f=1000) (tmrandom=7) done\n");

  g_calls.clear();
  // zero is shut down although its Init failed, and Shutdown returning -1 stops no later module.
  tmmodule::ShutdownAll();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"shutdown minus", "shutdown zero", "shutdown three",
                                               "shutdown seven"}));
}

TEST_F(tmmodule_test, EveryInitAllRestartsTheClockAndLogsTheSameSeed) {
  tmsystimer::SetCounterSource(&TestCounter, 1000);
  g_counter = 1000;
  tmmodule::InitAll();
  g_counter = 5000;
  tmmodule::Log("x\n");
  // The second InitAll's lines still carry 4.00; the clock restarts from counter 5000, so y at
  // 5500 reads 0.50.
  tmmodule::InitAll();
  g_counter = 5500;
  tmmodule::Log("y\n");

  // No seed is set here, so the seed tmrandom already holds is read back and expected in both init
  // lines.
  const std::string seed = std::to_string(tmrandom::GetSeed());
  const std::string line1 = "(2 modules) (tmsystimer,1) (tmrandom,5) \n";
  const std::string line2 = "init modules=(tmsystimer=f=1000) (tmrandom=" + seed + ") done\n";
  EXPECT_EQ(HistoryNarrow(), Prefix("0.00", "tmmodule") + line1 + Prefix("0.00", "tmmodule") + line2 +
                                 Prefix("4.00", "tmmodule") + "x\n" + Prefix("4.00", "tmmodule") + line1 +
                                 Prefix("4.00", "tmmodule") + line2 + Prefix("0.50", "tmmodule") + "y\n");
}

TEST_F(tmmodule_test, EmptyRegistryLogsNothingAndASingleModuleIsReported) {
  { test_module gone("gone", 1); }
  // A destroyed module empties the registry.
  EXPECT_EQ(tmmodule::GetRegistry().Count(), 0u);
  // With nothing registered InitAll writes no line, not even the header.
  tmmodule::InitAll();
  EXPECT_EQ(HistoryNarrow(), "");

  test_module solo("solo", 9);
  tmmodule::InitAll();
  const std::string p = Prefix("0.00", "tmmodule");
  // solo contributes no text, so the second line is just init modules=done; tmrandom and
  // tmsystimer are gone from the registry too.
  EXPECT_EQ(HistoryNarrow(), p + "(1 modules) (solo,9) \n" + p + "init modules=done\n");
  EXPECT_EQ(g_calls, std::vector<std::string>{"init solo"});
}

TEST_F(tmmodule_test, ComparePriority) {
  test_module low("low", -2);
  test_module high("high", 4);
  test_module same("same", 4);
  tmmodule* a = &low;
  tmmodule* b = &high;
  tmmodule* c = &same;
  // Only the sign of the priority difference comes back: -2 against 4 gives -1, not -6.
  EXPECT_EQ(tmmodule::ComparePriority(a, b), -1);
  EXPECT_EQ(tmmodule::ComparePriority(b, a), 1);
  EXPECT_EQ(tmmodule::ComparePriority(b, c), 0);
}

TEST(tmrandom, SeedingFillsTheGeneratorState) {
  struct seed_case {
    uint32_t seed;
    tmrandom::state expected;
  };
  // Worked out from the seeding rule: five steps of s = s * 29943829 - 1, then 19
  // multiply-with-carry steps.
  const seed_case cases[] = {
      {1, {{0xd759dfa7, 0xf87f49bc, 0x3af63bd9, 0x8b86bdee}, 0x47ffaacf}},
  };
  for (const auto& c : cases) {
    tmrandom::Seed(c.seed);
    const tmrandom::state s = tmrandom::GetState();
    EXPECT_EQ(tmrandom::GetSeed(), c.seed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.x[i], c.expected.x[i]) << "x" << i;
    EXPECT_EQ(s.carry, c.expected.carry);
  }
}

TEST(tmsystimer, PlatformClockAdvancesAndReadsZeroBeforeStart) {
  // No fixture runs InitAll, so the unstarted platform clock reads 0; a frequency of 1e9 means
  // nanosecond ticks.
  EXPECT_EQ(tmsystimer::GetSeconds(), 0.0);
  EXPECT_EQ(tmsystimer::GetFrequency(), 1000000000);
  tmsystimer::Start();
  const double t = tmsystimer::GetSeconds();
  EXPECT_GE(t, 0.0);
  EXPECT_LT(t, 60.0);
}

}  // namespace
