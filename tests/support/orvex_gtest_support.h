// Test helpers that need GoogleTest; include only from *_test.cpp files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/orvex_test_support.h"

namespace orvex_test {

// A codec test vector; a missing file fails the test instead of passing as empty input.
inline std::vector<uint8_t> ReadLzhamVector(const std::string& name) {
  bool opened = false;
  std::vector<uint8_t> bytes = ReadBytes(LzhamVectorPath(name), &opened);
  EXPECT_TRUE(opened) << name;
  return bytes;
}

// Each test gets a fresh folder of its own under the system's temporary folder,
// removed after it, so that the files of one test are never seen by another.
class temp_folder_test : public testing::Test {
 protected:
  explicit temp_folder_test(const char* prefix) : prefix_(prefix) {}
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix_ + "XXXXXX")).string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string In(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace orvex_test
