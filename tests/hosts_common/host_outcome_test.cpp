// The hosts' exit rule: which lines read as errors, which lines of a plug-in's
// log are ERROR lines, and which of them belong to this session rather than to
// an earlier run.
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

// Lines as the log writes them: the seconds as "%12.2f" (left out when wider
// than 22), "-" and the tag when tags are on, ":", blanks up to column 32,
// then the message. Names in a message may hold "ERROR:" anywhere.
TEST(host_outcome, LogErrorLinesAreThoseWhoseMessageStartsWithError) {
  struct log_case {
    const char* line;
    bool error;
  };
  const log_case cases[] = {
      {"        0.01:                   ERROR:  cannot write 'a.qgd'", true},
      {"        0.01-tmmodule:          ERROR:  (error loading geometry 'b.qgd')", true},
      {"1234567890123456789.00-export:  ERROR:  the widest time", true},
      {"-export:                        ERROR:  time left out", true},
      {":                               ERROR:  neither time nor tag", true},
      {"        0.00-a_tag_wider_than_the_columns:ERROR:  no blanks left", true},
      {"        0.00:                    object 0:  name='tri'  tex='ERROR: x'  texindex=0", false},
      {"        0.00-export:              igamemesh 0=(name=ERROR:tri) (nv=3)", false},
      {"        0.00-tmsimulator_place:         <[string8][GeometryList][ ERROR:tri ]>", false},
      {"        0.00:                       OBJECT 'ERROR:Tri': type=5100('Polygon')", false},
      {"        0.00:                     ERROR: a message that starts with blanks", false},
      {"        0.00:                   error:  not the log's mark", false},
      {"        0.00:                   NO ERRORs. Good job!!!", false},
      {"ERROR:  a line without the log's columns", false},
      {"", false},
  };
  for (const log_case& c : cases) EXPECT_EQ(host_common::IsLogErrorLine(c.line), c.error) << c.line;
  EXPECT_EQ(host_common::LogMessage("        0.01-tmmodule:          ERROR:  x"), "ERROR:  x");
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

// A line of the log with tags off.
std::string At(const std::string& message) { return "        0.01:                   " + message + "\n"; }

TEST_F(log_watch_test, AFreshLogIsThisSessionsEvenWhenItRepeatsTheLastRun) {
  const std::string run = At("header") + At("ERROR:  cannot write 'a.qgd'");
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
  Write(At("ERROR:  second") + At("done"), std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  second"});
  EXPECT_EQ(watch.NewErrorLines(), lines{});
}

TEST_F(log_watch_test, ARewriteOfOneSizeAndTimeIsSeen) {
  Write(At("ERROR:  first run") + At("done"));
  Touch(1000);
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::fresh_at_first_write);
  Write(At("ERROR:  other run") + At("done"));
  Touch(1000);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  other run"});
}

TEST_F(log_watch_test, AnAppendedLogCountsOnlyWhatWasAdded) {
  Write(At("ERROR:  an earlier run"));
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::appended);
  watch.Watch(In("tm.log"), log_watch::writing::appended);  // watched once
  Write(At("exporting") + "        0.01-tmmodule:          ERROR:  (error loading geometry 'b.qgd')  \n", std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  (error loading geometry 'b.qgd')"});
  // Started over by someone else: all of it is new.
  Write(At("ERROR:  x"));
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  x"});
}

// A look may come while the last line has no end yet: it is given once,
// whether its mark was there at that look or came with the rest of the line.
TEST_F(log_watch_test, ALineEndedAfterALookIsGivenOnce) {
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::appended);
  Write(At("ERROR:  cut").substr(0, 40));
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:"});
  Write(At("ERROR:  cut").substr(40) + At("ERROR:  next"), std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  next"});
  Write(At("ERROR:  late").substr(0, 20), std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{});
  Write(At("ERROR:  late").substr(20), std::ios::app);
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  late"});
}

TEST_F(log_watch_test, ALogMadeDuringTheSessionIsAllNew) {
  log_watch watch;
  watch.Watch(In("tm.log"), log_watch::writing::fresh_at_first_write);
  watch.Watch(In("other.log"), log_watch::writing::appended);
  EXPECT_EQ(watch.NewErrorLines(), lines{});
  Write("a\n" + At("ERROR:  y").substr(0, 41));
  EXPECT_EQ(watch.NewErrorLines(), lines{"ERROR:  y"});
}

}  // namespace
