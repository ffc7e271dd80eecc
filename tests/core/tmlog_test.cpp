// Log lines, worked out character by character from the line format: a prefix of
// "%12.2f" seconds, "-" and the tag (when switched on), ":" and blanks up to 32
// units, then the message. Every test runs in a process of its own, so each starts
// with an empty history, the default switches and a clock that reads 0.00.

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "core/tmtimer.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::ReadText;

// Counter handed to tmsystimer::SetCounterSource. The prefix time is (value at the write − value
// at Start) / frequency, for example (2500 − 1000) / 1000 = 1.50.
int64_t g_counter = 0;
int64_t TestCounter() { return g_counter; }

// Length is in 16-bit units, which the size checks in the history-restart test compare against.
std::u16string History() {
  tmstring h = tmlog::GetHistory();
  return std::u16string(h.Data(), h.Length());
}

// Keeps only the low byte of each unit, so the result is exact only when every unit is below 256.
// The tests compare it with ASCII text.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) out += static_cast<char>(u);
  return out;
}

// Going through unsigned char makes a byte such as 0xC3 the unit 0x00C3 instead of a sign-extended
// value.
std::u16string Widen(const std::string& s) {
  std::u16string out;
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// Binary mode writes the bytes as given, with no newline translation.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// True when stat finds the path, whether it is a file or a folder.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}


// Writes a non-error message. The argument list defaults to empty for formats without conversions.
void Notice(const tmliteral& tag, const tmliteral& format,
            const tmlog_argument_list& args = tmlog_argument_list()) {
  tmlog::Write(false, tag, format, args);
}

// A test's own scratch folder, as the tests name its files.
class scratch_folder {
 public:
  explicit scratch_folder(const std::string& path) : path_(path) {}
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Tests that do not look at a file write none: the default "tm.log" would land in the
// current folder. Those that do write in their own scratch folder.
class tmlog_test : public orvex_test::temp_folder_test {
 protected:
  tmlog_test() : temp_folder_test("orvex-log-") {}
  void SetUp() override {
    temp_folder_test::SetUp();
    // An empty name switches the log file off, so messages reach only the history unless a test
    // names a file in its scratch folder.
    tmlog::SetFileName(tmstring());
  }
  scratch_folder Folder() const { return scratch_folder(dir_.string()); }
};

// The same without switching the file off: the default file name is under test.
class tmlog_default_file : public orvex_test::temp_folder_test {
 protected:
  tmlog_default_file() : temp_folder_test("orvex-log-") {}
  scratch_folder Folder() const { return scratch_folder(dir_.string()); }
};

// Before the timer starts every prefix shows 0.00.
const std::string kZero = "        0.00";

// Frequency 1000, started at 1000 and read at 2500, gives 1.50 seconds. "        1.50-tmmodule:"
// is 12 + 1 + 8 + 1 = 22 units, so 10 blanks pad the prefix to 32.
TEST_F(tmlog_test, PrefixHoldsTimeTagAndPadding) {
  tmsystimer::SetCounterSource(&TestCounter, 1000);
  g_counter = 1000;
  tmsystimer::Start();
  g_counter = 2500;

  tmlog_argument_list args;
  args.AddUInt64(2);
  tmlog::Write(false, "tmmodule", "(%u modules) ", args);
  EXPECT_EQ(Narrow(History()), "        1.50-tmmodule:          (2 modules) ");
}

// Without the tag the prefix is 12 + 1 = 13 units, followed by 19 blanks.
TEST_F(tmlog_test, PrefixWithoutTag) {
  tmsystimer::SetCounterSource(&TestCounter, 1000);
  g_counter = 1000;
  tmsystimer::Start();
  g_counter = 2500;
  tmlog::SetTagInPrefix(false);

  tmlog_argument_list args;
  args.AddUInt64(2);
  tmlog::Write(false, "tmmodule", "(%u modules) ", args);
  EXPECT_EQ(Narrow(History()), "        1.50:                   (2 modules) ");
}

// Frequency 1 makes the printed time equal the raw counter. INT64_MAX, as a double, prints as
// ...808.00. Its 22 units plus "-t:" leave 7 blanks, while the 23-unit negative time is dropped
// and "-t:" gets 29 blanks.
TEST_F(tmlog_test, TimeOver22CharactersIsLeftOut) {
  tmsystimer::SetCounterSource(&TestCounter, 1);
  g_counter = 0;
  tmsystimer::Start();
  g_counter = INT64_MAX;  // "9223372036854775808.00": 22 characters, kept
  Notice("t", "a\n");
  g_counter = INT64_MIN;  // "-9223372036854775808.00": 23 characters, left out
  Notice("t", "b\n");
  EXPECT_EQ(Narrow(History()),
            "9223372036854775808.00-t:" + std::string(7, ' ') + "a\n" + "-t:" + std::string(29, ' ') + "b\n");
}

TEST_F(tmlog_test, LongTagGetsNoPadding) {
  Notice("tmfile_properties_compressed", "x\n");
  // 12 + 1 + 28 + 1 = 42 units: already past 32, so no blank.
  EXPECT_EQ(Narrow(History()), kZero + "-tmfile_properties_compressed:x\n");
}

// A message without a final newline leaves the line open, and the next message, whatever its tag,
// continues it with no prefix. A new line takes the prefix of the message that starts it, so
// "three" gets bb's, the lone newline gets cc's, and "four" stays open.
TEST_F(tmlog_test, OpenLinesContinueAndEveryLineGetsItsPrefix) {
  Notice("aa", "one ");
  Notice("bb", "two\nthree\n");
  Notice("cc", "\n");
  Notice("dd", "four");
  const std::string pa = kZero + "-aa:" + std::string(16, ' ');
  const std::string pb = kZero + "-bb:" + std::string(16, ' ');
  const std::string pc = kZero + "-cc:" + std::string(16, ' ');
  const std::string pd = kZero + "-dd:" + std::string(16, ' ');
  EXPECT_EQ(Narrow(History()), pa + "one two\n" + pb + "three\n" + pc + "\n" + pd + "four");
}

// The marker goes before the message text, not before the line, so on an open line it lands after
// "open ". For tmcompress the prefix is 12 + 1 + 10 + 1 = 24 units, so 8 blanks follow.
TEST_F(tmlog_test, ErrorMarkerStartsTheMessage) {
  tmlog::Write(true, "tmcompress", "bad\n", tmlog_argument_list());
  Notice("tmmodule", "open ");
  tmlog::Write(true, "tmcompress", "mid\n", tmlog_argument_list());
  EXPECT_EQ(Narrow(History()), kZero + "-tmcompress:" + std::string(8, ' ') + "ERROR:  bad\n" + kZero +
                                   "-tmmodule:" + std::string(10, ' ') + "open ERROR:  mid\n");
}

// The message text of one format with its arguments, read back from the history.
std::u16string Formatted(const tmliteral& format, const tmlog_argument_list& args) {
  // Needs the history to end on a closed line and the format to hold no newline. The format then
  // fills a fresh line tagged "t", the extra newline closes it, and the message is the text
  // between the 32-unit prefix and that newline.
  const size_t before = History().size();
  tmlog::Write(false, "t", format, args);
  tmlog::Write(false, "t", "\n", tmlog_argument_list());
  const std::u16string h = History();
  const size_t start = before + 32;  // the prefix "        0.00-t:" and 17 blanks
  return h.substr(start, h.size() - start - 1);
}

TEST_F(tmlog_test, Conversions) {
  static const double v2[] = {1.0, 2.5};
  static const double v3[] = {-1.0, 0.0, 1.0};
  static const double v4[] = {1.0, 2.0, 3.0, 4.0};
  static const tmliteral lit("literal");
  static const char inner_nul[] = "ab\0cd";
  static const tmliteral lit_nul(inner_nul, 5);
  static const tmstring str("a string");

  struct conversion_case {
    const char* name;
    tmliteral format;
    tmlog_argument_list args;
    std::string expected;
  };
  // Integers print in decimal whatever the letter. A double under an integer letter prints as %f,
  // and an integer under %.2f gives "07". A spec longer than 7 characters, or one with "*" or an
  // inner "%", prints no number but still uses its entry. Numbers are cut at 63 characters,
  // missing entries print 0, and the 11th conversion prints 0 even though 11 values were added.
  const std::vector<conversion_case> cases = {
      {"signed", "%d", tmlog_argument_list().AddInt64(-5), "-5"},
      {"64-bit signed", "%d", tmlog_argument_list().AddInt64(-1099511627776), "-1099511627776"},
      {"unsigned under %d", "%d", tmlog_argument_list().AddUInt64(18446744073709551615ull),
       "18446744073709551615"},
      {"signed under %u", "%u", tmlog_argument_list().AddInt64(-3), "-3"},
      {"%x prints decimal", "%x", tmlog_argument_list().AddInt64(255), "255"},
      {"width", "[%5d]", tmlog_argument_list().AddInt64(42), "[   42]"},
      {"left and zero flags", "[%-4d][%04d]", tmlog_argument_list().AddInt64(7).AddInt64(7), "[7   ][0007]"},
      {"length letter dropped", "%ld", tmlog_argument_list().AddInt64(-1099511627776), "-1099511627776"},
      {"double default", "%f", tmlog_argument_list().AddFloat64(0.5), "0.500000"},
      {"double width and precision", "[%5.1f]", tmlog_argument_list().AddFloat64(3.14159), "[  3.1]"},
      {"double under %d", "%d", tmlog_argument_list().AddFloat64(2.0), "2.000000"},
      {"integer under %f", "%.2f", tmlog_argument_list().AddInt64(7), "07"},
      {"byte", "%d", tmlog_argument_list().Add(tmlog_arg_uint8, 0x1FF), "255"},
      {"byte adder", "%u", tmlog_argument_list().AddUInt8(200), "200"},
      {"vector2", "%.2f", tmlog_argument_list().AddVector2(v2), "(1.00 2.50)"},
      {"vector3", "%.1f", tmlog_argument_list().AddVector3(v3), "(-1.0 0.0 1.0)"},
      {"vector4", "%f", tmlog_argument_list().AddVector4(v4), "(1.000000 2.000000 3.000000 4.000000)"},
      {"literal ignores spec", "<%10s>", tmlog_argument_list().AddLiteral(&lit), "<literal>"},
      {"literal stops at inner NUL", "%s", tmlog_argument_list().AddLiteral(&lit_nul), "ab"},
      {"string", "%s!", tmlog_argument_list().AddString(&str), "a string!"},
      {"text", "%s", tmlog_argument_list().AddText("8-bit"), "8-bit"},
      {"null text prints nothing", "[%s]", tmlog_argument_list().AddText(nullptr), "[]"},
      {"unknown tag prints nothing", "[%d]", tmlog_argument_list().Add(99, 1), "[]"},
      {"percent pair", "100%% %d%%", tmlog_argument_list().AddInt64(3), "100% 3%"},
      {"unfilled entries print 0", "%d %d %u", tmlog_argument_list().AddInt64(7), "7 0 0"},
      {"no letter ends the message", "(is normal bump %l) ", tmlog_argument_list().AddInt64(1),
       "(is normal bump "},
      {"spec of 7 characters prints", "[%-06.2lf]", tmlog_argument_list().AddFloat64(1.25), "[1.25  ]"},
      {"spec over 7 characters prints no number", "[%1234567d]", tmlog_argument_list().AddInt64(1), "[]"},
      {"over-long spec keeps vector brackets", "%1234567f", tmlog_argument_list().AddVector3(v3), "(  )"},
      {"star spec prints no number", "[%*d]", tmlog_argument_list().AddInt64(5), "[]"},
      {"percent inside spec prints no number", "[%5%d]", tmlog_argument_list().AddInt64(5), "[]"},
      {"over-long spec still uses its entry", "%1234567d %d", tmlog_argument_list().AddInt64(1).AddInt64(2),
       " 2"},
      {"number cut at 63 characters", "%999d", tmlog_argument_list().AddInt64(1), std::string(63, ' ')},
      {"more than 10 conversions", "%d %d %d %d %d %d %d %d %d %d %d",
       tmlog_argument_list()
           .AddInt64(1)
           .AddInt64(2)
           .AddInt64(3)
           .AddInt64(4)
           .AddInt64(5)
           .AddInt64(6)
           .AddInt64(7)
           .AddInt64(8)
           .AddInt64(9)
           .AddInt64(10)
           .AddInt64(11),
       "1 2 3 4 5 6 7 8 9 10 0"},
  };
  // All cases share one history. Formatted measures from the history's end, so earlier cases do
  // not disturb later ones.
  for (const auto& c : cases) {
    EXPECT_EQ(Formatted(c.format, c.args), Widen(c.expected)) << c.name;
  }
}

// The format is walked for its stated length of 3, so the NUL unit and the "b" after it both reach
// the history.
TEST_F(tmlog_test, NulInsideFormatDoesNotStopTheWalk) {
  static const char text[] = "a\0b";
  EXPECT_EQ(Formatted(tmliteral(text, 3), tmlog_argument_list()), std::u16string(u"a\0b", 3));
}

// The history keeps each 16-bit unit, while the file gets "?" for every unit above 127; 0x7F
// itself passes through. AddText widens each byte on its own, so C3 A9 becomes the units U+00C3
// and U+00A9 and two "?" in the file.
TEST_F(tmlog_test, UnitsAbove127KeptInHistoryAndWrittenAsQuestionMarks) {
  const scratch_folder dir = Folder();
  tmlog::SetFileName(tmstring(dir.File("tm.log").c_str()));
  const char16_t units[] = {u'x', 0xE9, 0x4E2D, 0x7F, u'y'};
  tmstring s(units, 5);
  tmlog_argument_list args;
  args.AddString(&s).AddText("\xC3\xA9");
  tmlog::Write(false, "t", "%s %s\n", args);

  const std::string prefix = kZero + "-t:" + std::string(17, ' ');
  EXPECT_EQ(History(), Widen(prefix) + u"x\u00E9\u4E2D\u007Fy \u00C3\u00A9\n");
  EXPECT_EQ(ReadText(dir.File("tm.log")), prefix + "x??\x7Fy ??\n");
}

// The first write after SetFileName truncates the leftover text, and later writes append. The open
// "second " line is continued by the "other" message with no second prefix.
TEST_F(tmlog_test, FirstWriteTruncatesLaterWritesAppend) {
  const scratch_folder dir = Folder();
  const std::string path = dir.File("tm.log");
  WriteFile(path, "left over from an earlier run\n");
  tmlog::SetFileName(tmstring(path.c_str()));

  Notice("tmmodule", "first\n");
  const std::string p = kZero + "-tmmodule:" + std::string(10, ' ');
  EXPECT_EQ(ReadText(path), p + "first\n");
  Notice("tmmodule", "second ");
  Notice("other", "same line\n");
  EXPECT_EQ(ReadText(path), p + "first\n" + p + "second same line\n");
}

// The file is read before changing back to the old folder, and checked only after, so the process
// returns to its old folder whatever the result.
TEST_F(tmlog_default_file, DefaultFileIsTmLogInTheCurrentFolder) {
  const scratch_folder dir = Folder();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  Notice("t", "hello\n");
  const std::string content = ReadText(dir.File("tm.log"));
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(content, kZero + "-t:" + std::string(17, ' ') + "hello\n");
}

// Opening in a folder that does not exist fails, so "lost" reaches no file. The truncation still
// pending is done by the next open that succeeds, which removes "old\n".
TEST_F(tmlog_test, FailedOpenLeavesTheTruncationForTheNextOpen) {
  const scratch_folder dir = Folder();
  tmlog::SetFileName(tmstring(dir.File("missing-folder/tm.log").c_str()));
  Notice("t", "lost\n");

  const std::string path = dir.File("tm.log");
  WriteFile(path, "old\n");
  tmlog::SetFileName(tmstring(path.c_str()));
  Notice("t", "kept\n");
  EXPECT_EQ(ReadText(path), kZero + "-t:" + std::string(17, ' ') + "kept\n");
  // The history holds both.
  EXPECT_EQ(Narrow(History()), kZero + "-t:" + std::string(17, ' ') + "lost\n" + kZero +
                                   "-t:" + std::string(17, ' ') + "kept\n");
}

// Backslashes in the name act as folder separators, so the file lands in sub/.
TEST_F(tmlog_test, BackslashIsAFolderSeparator) {
  const scratch_folder dir = Folder();
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  tmlog::SetFileName(tmstring((dir.Path() + "\\sub\\tm_ac3d.log").c_str()));
  Notice("t", "x\n");
  EXPECT_EQ(ReadText(dir.File("sub/tm_ac3d.log")), kZero + "-t:" + std::string(17, ' ') + "x\n");
}

// Each "./" adds 2 units and names the same folder. The parity step first adds one "/" when
// needed, since a doubled slash changes nothing, and the loop then brings the path up to "tm" to
// exactly 1023 units. The full name is longer, so no file is written at all, yet the history still
// gets the message.
TEST_F(tmlog_test, OverlongPathIsRefusedNotCut) {
  const scratch_folder dir = Folder();
  // Cut to 1023 units this path would name "<dir>/tm", a different, creatable file.
  std::string path = dir.Path() + "/";
  if ((path.size() + 2) % 2 != 1023 % 2) path += "/";
  while (path.size() + 2 < 1023) path += "./";
  ASSERT_EQ(path.size() + 2, 1023u);
  path += "tmlog.txt";
  tmlog::SetFileName(tmstring(path.c_str()));
  Notice("t", "x\n");
  EXPECT_FALSE(Exists(dir.File("tm")));
  EXPECT_FALSE(Exists(dir.File("tmlog.txt")));
  EXPECT_EQ(Narrow(History()), kZero + "-t:" + std::string(17, ' ') + "x\n");
}

// The file's line stops at 1023 units: 32 of prefix and 991 'a's, with no newline. The history
// keeps all 2000 'a's and the newline.
TEST_F(tmlog_test, FileAndEchoGetAtMost1023UnitsOfAMessage) {
  const scratch_folder dir = Folder();
  tmlog::SetFileName(tmstring(dir.File("tm.log").c_str()));
  const std::string body(2000, 'a');
  tmlog_argument_list args;
  args.AddText(body.c_str());
  Notice("t", "%s\n", args);

  const std::string prefix = kZero + "-t:" + std::string(17, ' ');
  EXPECT_EQ(ReadText(dir.File("tm.log")), prefix + std::string(1023 - 32, 'a'));
  EXPECT_EQ(Narrow(History()), prefix + body + "\n");
}

// Runs in the scratch folder so that a default tm.log, if one were made, would show up there. With
// echo off and no file name, nothing goes to standard output or to disk.
TEST_F(tmlog_test, EmptyFileNameWithoutEchoReachesOnlyTheHistory) {
  const scratch_folder dir = Folder();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  tmlog::SetFileName(tmstring());
  testing::internal::CaptureStdout();
  Notice("t", "quiet\n");
  const std::string out = testing::internal::GetCapturedStdout();
  const bool created = Exists(dir.File("tm.log"));
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(created);
  EXPECT_EQ(Narrow(History()), kZero + "-t:" + std::string(17, ' ') + "quiet\n");
}

// Standard output gets the same text as the history, both messages on one line. The prefix is 13
// units of time and ":" plus 19 blanks, and the unit U+00FC prints as "?".
TEST_F(tmlog_test, EchoCopiesTheNewTextToStandardOutput) {
  tmlog::SetFileName(tmstring());
  tmlog::SetTagInPrefix(false);
  tmlog::SetEcho(true);
  const char16_t units[] = {u'n', 0x00FC};
  tmstring s(units, 2);
  tmlog_argument_list args;
  args.AddString(&s);
  testing::internal::CaptureStdout();
  Notice("tmc4d", "a %s ", args);
  Notice("tmc4d", "b\n");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, kZero + ":" + std::string(19, ' ') + "a n? b\n");
}

// 32 units of prefix plus 65504 'a's make exactly 65536. The history restarts only when a message
// finds it longer than that, so "b\n" still appends, giving 65538, and "c\n" starts afresh.
TEST_F(tmlog_test, HistoryRestartsOnceLongerThan65536Units) {
  tmlog::SetFileName(tmstring());
  const std::string body(65536 - 32, 'a');
  tmlog_argument_list args;
  args.AddText(body.c_str());
  Notice("t", "%s", args);
  EXPECT_EQ(History().size(), 65536u);
  // Exactly 65536 units: not longer, so the next message still appends.
  Notice("t", "b\n");
  EXPECT_EQ(History().size(), 65538u);
  Notice("t", "c\n");
  EXPECT_EQ(Narrow(History()), kZero + "-t:" + std::string(17, ' ') + "c\n");
}

// Prepare raises the history's capacity to 65536 units and drops none of the text already written.
TEST_F(tmlog_test, PrepareReservesTheHistoryAndKeepsItsText) {
  Notice("t", "before\n");
  EXPECT_LT(tmlog::GetHistoryCapacity(), 65536u);
  tmlog::Prepare();
  EXPECT_EQ(tmlog::GetHistoryCapacity(), 65536u);
  EXPECT_EQ(Narrow(History()), kZero + "-t:" + std::string(17, ' ') + "before\n");
}

TEST_F(tmlog_test, FilePropertiesWrappers) {
  // LogErrorString adds the error marker and LogStringLiteral does not. The second wrapper fills
  // its first %s from a tmstring and its second from a literal.
  tmfile_properties::LogErrorString("(error loading geometry '%s')\n", tmstring("a.qgd"));
  tmfile_properties::LogStringLiteral("'%s' %s\n", tmstring("name"), "member");
  // "        0.00-tmfile_properties:" is 31 units: one blank makes 32.
  const std::string p = kZero + "-tmfile_properties: ";
  EXPECT_EQ(Narrow(History()), p + "ERROR:  (error loading geometry 'a.qgd')\n" + p + "'name' member\n");
}

// A decimal-comma locale: an installed one, or one built into the scratch folder
// when the machine has the locale sources. Null when neither is possible.
const char* UseDecimalCommaLocale(const scratch_folder& dir) {
  // Installed names are tried first. Otherwise localedef builds one into the scratch folder and
  // LOCPATH points there. A build that runs but fails shows up only when the later setlocale
  // fails.
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  for (const char* n : names)
    if (setlocale(LC_ALL, n)) return n;
  const std::string build = "localedef -i de_DE -f UTF-8 '" + dir.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) == -1) return nullptr;
  setenv("LOCPATH", dir.Path().c_str(), 1);
  return setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

// Frequency 4 with 5 counts gives 1.25 seconds, and 2.25 must print with a point even though
// snprintf uses a comma. The locale is set back to "C" before the comparison.
TEST_F(tmlog_test, NumbersIgnoreTheProcessLocale) {
  const scratch_folder dir = Folder();
  if (!UseDecimalCommaLocale(dir)) GTEST_SKIP() << "no decimal-comma locale on this machine";
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale really is in force

  tmsystimer::SetCounterSource(&TestCounter, 4);
  g_counter = 0;
  tmsystimer::Start();
  g_counter = 5;
  tmlog_argument_list args;
  args.AddFloat64(2.25);
  Notice("t", "%.2f\n", args);
  setlocale(LC_ALL, "C");
  EXPECT_EQ(Narrow(History()), "        1.25-t:" + std::string(17, ' ') + "2.25\n");
}

// Four threads each write 100 one-line messages. Every line must begin with a full prefix and
// "thread ", so no message was split or mixed into another. The file must equal the history, so
// both received the messages in the same order.
TEST_F(tmlog_test, ConcurrentMessagesStayWholeAndTheFileFollowsTheHistory) {
  const scratch_folder dir = Folder();
  tmlog::SetFileName(tmstring(dir.File("tm.log").c_str()));
  constexpr int kThreads = 4;
  constexpr int kMessages = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int m = 0; m < kMessages; ++m) {
        tmlog_argument_list args;
        args.AddInt64(t).AddInt64(m);
        tmlog::Write(false, "t", "thread %d message %d\n", args);
      }
    });
  }
  for (auto& th : threads) th.join();

  const std::string history = Narrow(History());
  EXPECT_EQ(ReadText(dir.File("tm.log")), history);
  size_t lines = 0;
  size_t pos = 0;
  const std::string prefix = kZero + "-t:" + std::string(17, ' ') + "thread ";
  while (pos < history.size()) {
    const size_t end = history.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(history.compare(pos, prefix.size(), prefix), 0) << history.substr(pos, end - pos);
    pos = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kMessages));
}

// Built before the log's own state, so destroyed after it at exit: its message must
// be dropped cleanly (the sanitizer run sees any use of the destroyed state).
struct logs_at_unload {
  // Switching the file off first keeps this late message from creating tm.log in the current
  // folder. The error write must then be dropped without touching destroyed state.
  ~logs_at_unload() {
    tmlog::SetFileName(tmstring());
    tmlog::Write(true, "unload", "late message %s\n", tmlog_argument_list().AddText("x"));
  }
} g_logs_at_unload;

// The history holds only what this test wrote, since g_logs_at_unload writes its message during
// unload, after the run.
TEST_F(tmlog_test, MessagesAfterUnloadAreDropped) {
  Notice("t", "during the run\n");
  EXPECT_EQ(Narrow(History()), kZero + "-t:" + std::string(17, ' ') + "during the run\n");
}

// This executable registers no module of its own: the timer module must still be
// there, carried by the core library itself.
TEST_F(tmlog_test, CoreLibraryCarriesTheTimerModule) {
  // InitAll logs the module count and list, then each module's init. The frequency of 1000 set
  // here shows as f=1000.
  tmsystimer::SetCounterSource(&TestCounter, 1000);
  tmmodule::InitAll();
  EXPECT_EQ(Narrow(History()), kZero + "-tmmodule:" + std::string(10, ' ') + "(1 modules) (tmsystimer,1) \n" +
                                   kZero + "-tmmodule:" + std::string(10, ' ') +
                                   "init modules=(tmsystimer=f=1000) done\n");
}

}  // namespace
