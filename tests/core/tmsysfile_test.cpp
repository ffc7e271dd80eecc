#include "core/tmsysfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tmlog.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::HistoryUtf8;
using orvex_test::ReadText;

namespace fs = std::filesystem;

std::u16string Units(const tmstring& s) { return std::u16string(s.Data(), s.Length()); }

tmstring Path(const std::string& utf8) { return tmsysfile::FromNativeName(utf8.data(), utf8.size()); }

std::vector<uint8_t> Bytes(const tmslist<uint8_t>& list) {
  return std::vector<uint8_t>(list.Data(), list.Data() + list.Count());
}

tmslist<uint8_t> List(const std::string& text) {
  tmslist<uint8_t> list;
  list.AppendBytes(text.data(), text.size());
  return list;
}

void Create(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class tmsysfile_test : public orvex_test::temp_folder_test {
 protected:
  tmsysfile_test() : temp_folder_test("tmsysfile-") {}
};

TEST_F(tmsysfile_test, ReadAllCodes) {
  Create(In("data.bin"), std::string("ab\0cd", 5));
  Create(In("empty.bin"), "");
  fs::create_directory(In("folder"));

  tmslist<uint8_t> out = List("previous content that is longer");
  EXPECT_EQ(tmsysfile::ReadAll(Path(In("data.bin")), out), 5);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{'a', 'b', 0, 'c', 'd'}));

  struct code_case {
    tmstring path;
    int64_t code;
  } cases[] = {
      {tmstring(), -1},
      {Path(In("missing.bin")), -2},
      {Path(In("folder")), -2},  // a folder is not a readable file
      {Path(In("empty.bin")), -3},
      {Path("/dev/null"), -2},  // devices neither
  };
  for (const code_case& c : cases) {
    tmslist<uint8_t> untouched = List("keep");
    EXPECT_EQ(tmsysfile::ReadAll(c.path, untouched), c.code)
        << std::string(c.path.Data(), c.path.Data() + c.path.Length());
    EXPECT_EQ(Bytes(untouched), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  }
}

TEST_F(tmsysfile_test, GetSizeCodes) {
  Create(In("data.bin"), "12345678");
  Create(In("empty.bin"), "");
  fs::create_directory(In("folder"));
  EXPECT_EQ(tmsysfile::GetSize(Path(In("data.bin"))), 8);
  EXPECT_EQ(tmsysfile::GetSize(Path(In("empty.bin"))), 0);
  EXPECT_EQ(tmsysfile::GetSize(tmstring()), -1);
  EXPECT_EQ(tmsysfile::GetSize(Path(In("missing.bin"))), -2);
  EXPECT_EQ(tmsysfile::GetSize(Path(In("folder"))), -2);
}

TEST_F(tmsysfile_test, PathsTakeBackslashesAndBecomeUtf8) {
  // The host writes folder + "\name"; the name itself is 16-bit text.
  fs::create_directory(In("sub"));
  Create(dir_ / "sub" / "caf\xC3\xA9.cfg", "x");
  tmstring path = Path(dir_.string());
  path.AppendLiteral("\\sub\\caf");
  path.AppendWideChar(0xE9);
  path.AppendLiteral(".cfg");
  EXPECT_EQ(tmsysfile::GetSize(path), 1);

  // A 0 unit ends the path, as a terminated buffer would.
  tmstring with_zero = Path(In("sub/caf\xC3\xA9.cfg"));
  with_zero.AppendWideChar(0);
  with_zero.AppendLiteral("ignored");
  EXPECT_EQ(tmsysfile::GetSize(with_zero), 1);

  std::string native;
  ASSERT_TRUE(tmsysfile::ToNativePath(Path("C:\\a\\b"), native));
  EXPECT_EQ(native, "C:/a/b");
  EXPECT_FALSE(tmsysfile::ToNativePath(tmstring(), native));
}

TEST_F(tmsysfile_test, OverlongPathIsRefusedNotCut) {
  // The same file through "./" steps: reachable at 1023 units, refused above.
  Create(In("short.bin"), "abc");
  auto padded_to = [&](uint64_t units) {
    tmstring p = Path(dir_.string() + "/");
    while (p.Length() + 2 + 9 <= units) p.AppendLiteral("./");
    p.AppendLiteral("short.bin");
    return p;
  };
  const tmstring at_limit = padded_to(1023);
  ASSERT_GE(at_limit.Length(), 1022u);
  ASSERT_LE(at_limit.Length(), 1023u);
  EXPECT_EQ(tmsysfile::GetSize(at_limit), 3);

  const tmstring over = padded_to(1030);
  ASSERT_GT(over.Length(), 1023u);
  EXPECT_EQ(tmsysfile::GetSize(over), -2);
  tmslist<uint8_t> out;
  EXPECT_EQ(tmsysfile::ReadAll(over, out), -2);
  // A cut path would name another file here and create it.
  EXPECT_FALSE(tmsysfile::WriteAll(over, List("new")));
  EXPECT_EQ(ReadText(In("short.bin")), "abc");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(tmsysfile_test, WriteAllReplacesWholeFile) {
  const tmstring path = Path(In("out.qgd"));
  EXPECT_TRUE(tmsysfile::WriteAll(path, List("first version, long")));
  EXPECT_EQ(ReadText(In("out.qgd")), "first version, long");
  EXPECT_TRUE(tmsysfile::WriteAll(path, List("second")));
  EXPECT_EQ(ReadText(In("out.qgd")), "second");
  EXPECT_TRUE(tmsysfile::WriteAll(path, tmslist<uint8_t>()));
  EXPECT_TRUE(fs::exists(In("out.qgd")));
  EXPECT_EQ(fs::file_size(In("out.qgd")), 0u);
  // Only the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // An existing file keeps its permissions.
  ::chmod(In("out.qgd").c_str(), 0640);
  EXPECT_TRUE(tmsysfile::WriteAll(path, List("third")));
  struct stat info;
  ASSERT_EQ(::stat(In("out.qgd").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // Writing through a link changes the file it names and keeps the link.
  fs::create_symlink(In("out.qgd"), In("link.qgd"));
  EXPECT_TRUE(tmsysfile::WriteAll(Path(In("link.qgd")), List("via link")));
  EXPECT_TRUE(fs::is_symlink(In("link.qgd")));
  EXPECT_EQ(ReadText(In("out.qgd")), "via link");
}

TEST_F(tmsysfile_test, FailedWriteKeepsOldFileAndLogsPath) {
  Create(In("keep.cfg"), "good configuration");
  fs::create_directory(In("folder"));

  // Files larger than the limit cannot be written: the write fails midway.
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = tmsysfile::WriteAll(Path(In("keep.cfg")), List(std::string(1000, 'z')));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadText(In("keep.cfg")), "good configuration");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary left
  EXPECT_NE(HistoryUtf8().find("cannot write file '" + In("keep.cfg") + "'"), std::string::npos)
      << HistoryUtf8();

  EXPECT_FALSE(tmsysfile::WriteAll(Path(In("no/such/folder/x.cfg")), List("x")));
  EXPECT_NE(HistoryUtf8().find("cannot write file '" + In("no/such/folder/x.cfg") + "'"), std::string::npos);
  EXPECT_FALSE(tmsysfile::WriteAll(Path(In("folder")), List("x")));
  EXPECT_TRUE(fs::is_directory(In("folder")));
  EXPECT_FALSE(tmsysfile::WriteAll(tmstring(), List("x")));
  EXPECT_NE(HistoryUtf8().find("cannot write file ''"), std::string::npos);
}

// A read-only file in a folder we may write is refused, as a direct write
// would refuse it (the rename alone would replace it), and it stays as it was.
// The write runs as an unprivileged user: for root every file is writable.
TEST_F(tmsysfile_test, ReadOnlyTargetIsRefusedAsADirectWriteWouldBe) {
  const uid_t nobody = 65534;
  const bool as_root = ::geteuid() == 0;
  fs::create_directory(In("own"));
  Create(In("own/locked.cfg"), "keep me");
  ::chmod(In("own/locked.cfg").c_str(), 0444);
  if (as_root) {
    ::chmod(dir_.c_str(), 0755);
    ASSERT_EQ(::chown(In("own").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(In("own/locked.cfg").c_str(), nobody, nobody), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
    const bool refused = !tmsysfile::WriteAll(Path(In("own/locked.cfg")), List("replaced"));
    const bool logged = HistoryUtf8().find("cannot write file '" + In("own/locked.cfg") + "': Permission denied") !=
                        std::string::npos;
    // A new file next to it is still written.
    const bool other = tmsysfile::WriteAll(Path(In("own/new.cfg")), List("new"));
    ::_exit(refused && logged && other ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(In("own/locked.cfg")), "keep me");
  EXPECT_EQ(ReadText(In("own/new.cfg")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(In("own")), fs::directory_iterator()), 2);
  struct stat info;
  ASSERT_EQ(::stat(In("own/locked.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
}

TEST_F(tmsysfile_test, ReplacedFileKeepsItsPermissionBits) {
  for (mode_t mode : {0600, 0640, 0755, 0604}) {
    SCOPED_TRACE(mode);
    Create(In("kept.cfg"), "old");
    ASSERT_EQ(::chmod(In("kept.cfg").c_str(), mode), 0);
    EXPECT_TRUE(tmsysfile::WriteAll(Path(In("kept.cfg")), List("new")));
    struct stat info;
    ASSERT_EQ(::stat(In("kept.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(ReadText(In("kept.cfg")), "new");
  }
}

// Two files whose names differ only in how a letter is stored (the byte E9, not
// UTF-8, and the UTF-8 of U+00E9) are listed as two names, and each name reads
// its own file.
TEST_F(tmsysfile_test, ListedNamesThatAreNotUtf8OpenTheirOwnFile) {
  Create(In("caf\xE9.txt"), "latin-1");
  Create(In("caf\xC3\xA9.txt"), "utf-8");
  const tmslist<tmstring> names = tmsysfile::ListFiles(Path(dir_.string()), tmstring("*.txt"));
  ASSERT_EQ(names.Count(), 2u);
  EXPECT_FALSE(names[0] == names[1]);
  std::vector<std::string> contents;
  for (const tmstring& name : names) {
    tmstring path = Path(dir_.string() + "/");
    path.Append(name);
    path.AppendLiteral(".txt");
    tmslist<uint8_t> out;
    ASSERT_GT(tmsysfile::ReadAll(path, out), 0);
    contents.emplace_back(reinterpret_cast<const char*>(out.Data()), out.Count());
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"latin-1", "utf-8"}));
}

TEST_F(tmsysfile_test, ListFiles) {
  for (const char* name :
       {"b.toc", "A.TOC", "x.y.toc", ".toc", "c.toc1", "noext", "d.txt", "caf\xC3\xA9.toc"}) {
    Create(dir_ / name, "");
  }
  fs::create_directory(In("sub.toc"));
  fs::create_symlink(In("b.toc"), In("link.toc"));
  const std::vector<std::u16string> expected = {u".toc", u"A", u"b", u"c", u"caf\u00E9", u"link", u"x.y"};

  for (const std::string& folder : {dir_.string(), dir_.string() + "/", dir_.string() + "\\"}) {
    SCOPED_TRACE(folder);
    const tmslist<tmstring> names = tmsysfile::ListFiles(Path(folder), tmstring("*.toc*"));
    std::vector<std::u16string> got;
    for (const tmstring& n : names) got.push_back(Units(n));
    EXPECT_EQ(got, expected);
  }

  const tmslist<tmstring> single = tmsysfile::ListFiles(Path(dir_.string()), tmstring("?.txt"));
  ASSERT_EQ(single.Count(), 1u);
  EXPECT_EQ(Units(single[0]), u"d");
  EXPECT_EQ(tmsysfile::ListFiles(Path(dir_.string()), tmstring("*.qsd")).Count(), 0u);
  EXPECT_EQ(tmsysfile::ListFiles(tmstring(), tmstring("*")).Count(), 0u);
  EXPECT_EQ(tmsysfile::ListFiles(Path(In("missing")), tmstring("*")).Count(), 0u);
}

TEST_F(tmsysfile_test, ListFilesInCurrentFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  Create("place_a.toc", "");
  Create("place_b.TOC2", "");
  const tmslist<tmstring> names = tmsysfile::ListFiles(tmstring("./"), tmstring("*.toc*"));
  fs::current_path(previous);
  ASSERT_EQ(names.Count(), 2u);
  EXPECT_EQ(Units(names[0]), u"place_a");
  EXPECT_EQ(Units(names[1]), u"place_b");
}

TEST(tmsysfile, FolderAndBaseName) {
  struct name_case {
    const char* path;
    const char16_t* directory;
    const char16_t* base;
  } cases[] = {
      {"a/b", u"a/", u"b"},
      {"C:\\models\\plane.qgd", u"C:\\models\\", u"plane"},
      {"C:\\models/plane.tex.ttx", u"C:\\models/", u"plane.tex"},
      {"f", u"", u"f"},
      {"/f", u"", u"/f"},  // a separator in the first place does not count
      {"/f.ttx", u"", u"/f"},
      {"dir/.hidden", u"dir/", u".hidden"},
      {"dir/", u"dir/", u""},
      {"//", u"//", u""},
      {"", u"", u""},
  };
  for (const name_case& c : cases) {
    EXPECT_EQ(Units(tmsysfile::GetDirectory(tmstring(c.path))), c.directory) << c.path;
    EXPECT_EQ(Units(tmsysfile::GetBaseName(tmstring(c.path))), c.base) << c.path;
  }
}

TEST(tmsysfile, ToUtf8Bytes) {
  struct utf8_case {
    std::u16string units;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {u"", {}, 0},
      {u"Az~", {0x41, 0x7A, 0x7E}, 0},
      {u"\u00E9", {0xC3, 0xA9}, 0},
      {u"\u07FF\u0800", {0xDF, 0xBF, 0xE0, 0xA0, 0x80}, 0},
      {u"\u20AC\uFFFF", {0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF}, 0},
      {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}, 0},
      {{0xDBFF, 0xDFFF}, {0xF4, 0x8F, 0xBF, 0xBF}, 0},
      // Unpaired surrogates become U+FFFD so that the text stays valid UTF-8.
      {{0xDC00}, {0xEF, 0xBF, 0xBD}, 0},
      {{0xD83D, u'a'}, {0xEF, 0xBF, 0xBD, 0x61}, 0},
      {{0xD83D, 0xD83D, 0xDE00}, {0xEF, 0xBF, 0xBD, 0xF0, 0x9F, 0x98, 0x80}, 0},
      {{u'a', 0xD83D}, {0x61, 0xEF, 0xBF, 0xBD}, 1},  // ends inside a pair: reported
      {{0}, {0x00}, 0},
  };
  for (const utf8_case& c : cases) {
    tmstring s;
    s.Append(c.units.data(), c.units.size());
    tmslist<uint8_t> out = List("<");
    EXPECT_EQ(s.ToUtf8(out), c.result);
    std::vector<uint8_t> expected{'<'};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(Bytes(out), expected);
  }
}

// A byte outside valid UTF-8 keeps its value as a unit of its own (0xDC00 +
// byte), so no two OS names read as the same text.
TEST(tmsysfile, NativeNamesDecodeUtf8AndKeepOtherBytesApart) {
  struct native_case {
    std::string name;
    std::u16string units;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"caf\xE9", {u'c', u'a', u'f', 0xDCE9}},                 // not UTF-8
      {"a\xC3", {u'a', 0xDCC3}},                                // cut sequence
      {"\xED\xA0\x80x", {0xDCED, 0xDCA0, 0xDC80, u'x'}},       // encoded surrogate
      {"\xC0\xAF", {0xDCC0, 0xDCAF}},                           // overlong
      {"\xE9\xC3\xA9", {0xDCE9, 0xE9}},                        // a kept byte, then UTF-8
  };
  for (const native_case& c : cases) {
    const tmstring name = tmsysfile::FromNativeName(c.name.data(), c.name.size());
    EXPECT_EQ(Units(name), c.units) << c.name;
    std::string native;
    ASSERT_TRUE(tmsysfile::ToNativePath(name, native)) << c.name;
    EXPECT_EQ(native, c.name);
  }
}

// A path that no OS name reads as is refused, as an over-long one is: a lone
// surrogate that stands for no byte, or kept bytes that spell UTF-8 (they would
// open the file of another text).
TEST(tmsysfile, PathsWithoutAFileOfTheirOwnAreRefused) {
  const std::u16string refused[] = {
      {u'a', 0xD800, u'b'},  // lone high surrogate
      {u'a', 0xD800},        // at the end
      {0xDC00, u'x'},        // lone low surrogate below the kept bytes
      {0xDD00},              // and above them
      {0xDCC3, 0xDCA9},      // kept bytes that spell U+00E9
  };
  for (const std::u16string& units : refused) {
    const tmstring path(units.data(), units.size());
    std::string native;
    EXPECT_FALSE(tmsysfile::ToNativePath(path, native));
    tmslist<uint8_t> out;
    EXPECT_EQ(tmsysfile::ReadAll(path, out), -2);
    EXPECT_EQ(tmsysfile::GetSize(path), -2);
    EXPECT_FALSE(tmsysfile::WriteAll(path, out));
  }
}

}  // namespace
