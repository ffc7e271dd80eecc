// The write rule of a file with a text twin, over an earlier export's files:
// a twin that is not written goes once the file itself is written, and only
// then; only a regular file of the twin's exact name is removed.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/tmsysfile.h"
#include "models/tmxgl_twin_save.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/orvex_test_support.h"

namespace {

namespace fs = std::filesystem;
using orvex_test::ReadText;

const char kEarlierFile[] = "the earlier export's geometry file";
const char kEarlierTwin[] = "the earlier export's text twin";

class tmxgl_twin_save_test : public orvex_test::temp_folder_test {
 protected:
  tmxgl_twin_save_test() : temp_folder_test("orvex_twin_") {}
  tmstring Path(const std::string& name) const {
    const std::string native = In(name);
    return tmsysfile::FromNativeName(native.data(), native.size());
  }
  void Write(const std::string& name, const char* text) const { std::ofstream(In(name), std::ios::binary) << text; }
  tmxgl_twin_save::outcome Save(bool write_twin) {
    const tmxgl_twin_save::failure_lines lines{"cannot write '%s'\n", "cannot write the twin '%s'\n"};
    return tmxgl_twin_save::Save(tm2typeinfo<tmxglscene_impexp>::Instance(), &scene_, Path("model.qgd"),
                                 {Path("model.qgd.txt"), write_twin}, lines);
  }

  tmxglscene_impexp scene_;
};

TEST_F(tmxgl_twin_save_test, AGoodFileWithoutItsTwinRemovesTheEarlierTwinByItsNameOnly) {
  Write("model.qgd", kEarlierFile);
  Write("model.qgd.txt", kEarlierTwin);
  // Other files of the folder, however alike in name, are not twins of it.
  for (const char* other : {"model.qgd.txt.bak", "model.qgd.TXT", "other.qgd.txt", "model.txt"}) Write(other, "kept");

  EXPECT_EQ(Save(false), tmxgl_twin_save::outcome::written);
  EXPECT_NE(ReadText(In("model.qgd")), kEarlierFile);
  EXPECT_FALSE(fs::exists(fs::symlink_status(In("model.qgd.txt"))));
  for (const char* other : {"model.qgd.txt.bak", "model.qgd.TXT", "other.qgd.txt", "model.txt"}) {
    EXPECT_EQ(ReadText(In(other)), "kept") << other;
  }

  // Asked for, the twin is written again beside the file.
  EXPECT_EQ(Save(true), tmxgl_twin_save::outcome::written);
  EXPECT_NE(ReadText(In("model.qgd.txt")).find("<[tmxglscene_impexp][][]"), std::string::npos);
}

// A file that cannot be written (the disk fills up) leaves the earlier file
// and its twin as they were, whether a new twin was asked for or not.
TEST_F(tmxgl_twin_save_test, AFailedFileKeepsTheEarlierTwin) {
  for (const bool write_twin : {false, true}) {
    SCOPED_TRACE(write_twin ? "twin asked for" : "no twin asked for");
    Write("model.qgd", kEarlierFile);
    Write("model.qgd.txt", kEarlierTwin);
    tmxgl_twin_save::outcome outcome = tmxgl_twin_save::outcome::written;
    {
      const orvex_test::file_size_limit full_disk(16);
      ASSERT_TRUE(full_disk.active());
      outcome = Save(write_twin);
    }
    EXPECT_EQ(outcome, tmxgl_twin_save::outcome::file_failed);
    EXPECT_EQ(ReadText(In("model.qgd")), kEarlierFile);
    EXPECT_EQ(ReadText(In("model.qgd.txt")), kEarlierTwin);
    EXPECT_NE(orvex_test::HistoryUtf8().find("cannot write '" + In("model.qgd") + "'"), std::string::npos);
  }
}

// Only a regular file is a twin: a folder or a named pipe in its place is the
// user's and stays.
TEST_F(tmxgl_twin_save_test, WhatIsNotARegularFileAtTheTwinsNameStays) {
  struct row {
    const char* what;
    bool write_twin;
    tmxgl_twin_save::outcome outcome;
  };
  const row rows[] = {
      {"no twin asked for", false, tmxgl_twin_save::outcome::written},
      {"a twin asked for", true, tmxgl_twin_save::outcome::text_failed},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::create_directory(In("model.qgd.txt"));
    Write("model.qgd.txt/inside", "kept");
    EXPECT_EQ(Save(r.write_twin), r.outcome);
    EXPECT_TRUE(fs::is_directory(In("model.qgd.txt")));
    EXPECT_EQ(ReadText(In("model.qgd.txt/inside")), "kept");
    fs::remove_all(In("model.qgd.txt"));
  }
  // Not asked for, a pipe in the twin's place is only looked at (opening it
  // would wait for a writer).
  ASSERT_EQ(::mkfifo(In("model.qgd.txt").c_str(), 0600), 0);
  EXPECT_EQ(Save(false), tmxgl_twin_save::outcome::written);
  EXPECT_TRUE(fs::is_fifo(In("model.qgd.txt")));
}

}  // namespace
