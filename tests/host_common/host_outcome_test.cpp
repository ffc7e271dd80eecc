// The hosts' exit rule: which lines read as errors, and which ERROR lines of a
// plug-in's log belong to this session rather than to an earlier run.
#include "hosts/common/host_outcome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "hosts/common/host_report.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using host_common::log_watch;
using lines = std::vector<std::string>;

TEST(host_outcome, ErrorLinesAndBoxes) {
  EXPECT_TRUE(host_common::IsErrorLine("ERROR:  'x' has no points"));
  EXPECT_TRUE(host_common::IsErrorLine("  Error writing QGD 'a.qgd'"));
  EXPECT_FALSE(host_common::IsErrorLine("WARNING:  'x' has no material"));
  EXPECT_FALSE(host_common::IsErrorLine("Errors = 1"));  // counts, not an error
  EXPECT_FALSE(host_common::IsErrorLine("Err"));
  EXPECT_TRUE(host_common::IsAlertBox(0x10));  // error icon
  EXPECT_TRUE(host_common::IsAlertBox(0x30));  // warning icon
  EXPECT_FALSE(host_common::IsAlertBox(0x40));  // information
  EXPECT_FALSE(host_common::IsAlertBox(0));
  EXPECT_EQ(host_common::OneLine("Errors were found\nPLEASE FIX THEM\n\nsee the log\n"),
            "Errors were found PLEASE FIX THEM see the log");
}

TEST(host_outcome, StatusAndLinesShownOnce) {
  host_common::session_outcome clean;
  clean.Shown("  \n");
  EXPECT_TRUE(clean.Clean());
  EXPECT_EQ(clean.Status("test"), host_common::kExitDone);

  host_common::session_outcome shown;
  testing::internal::CaptureStderr();
  shown.Shown("ERROR:  a\n");
  shown.Shown(lines{"ERROR:  a", "ERROR:  b"});
  shown.Failed("answered 0");
  EXPECT_EQ(shown.Status("test"), host_common::kExitPluginFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test: answered 0\ntest: ERROR:  a\ntest: ERROR:  b\n");
}

class log_watch_test : public orvex_test::temp_folder_test {
 protected:
  log_watch_test() : temp_folder_test("orvex-log-watch-") {}
  void Write(const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(In("tm.log"), std::ios::binary | mode) << text;
  }
  // Sets the file's time, as a later write would.
  void Touch(long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, In("tm.log").c_str(), times, 0), 0);
  }
};

TEST_F(log_watch_test, AFreshLogIsThisSessionsEvenWhenItRepeatsTheLastRun) {
  const std::string run = "    0.00 header\n    0.01 ERROR:  cannot write 'a.qgd'\n";
  Write(run);
  Touch(1000);
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::fresh_at_first_write);
  EXPECT_EQ(watch.NewErrorLines(), lines{});  // not written yet

  // The same export again: the plug-in starts the file afresh with the same bytes.
  Write(run);
  Touch(2000);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  cannot write 'a.qgd'"});
  // From then on the session appends.
  Write("    0.02 ERROR:  second\n    0.03 done\n", std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  second"});
  EXPECT_EQ(watch.NewErrorLines(), lines{});
}

TEST_F(log_watch_test, AnAppendedLogCountsOnlyWhatWasAdded) {
  Write("    0.00 ERROR:  an earlier run\n");
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::appended);
  watch.Watch(In("tm.log"), log_watch::writing::appended);  // watched once
  Write("    0.00 exporting\n    0.01 -tmmodule: ERROR:  (error loading geometry 'b.qgd')  \n", std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  (error loading geometry 'b.qgd')"});
  // Started over by someone else: all of it is new.
  Write("ERROR:  x\n");
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  x"});
}

TEST_F(log_watch_test, ALogMadeDuringTheSessionIsAllNew) {
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::fresh_at_first_write);
  watch.Watch(In("other.log"), log_watch::writing::appended);
  EXPECT_EQ(watch.NewErrorLines(), lines{});
  Write("a\nERROR:  y");
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  y"});
}

}  // namespace
