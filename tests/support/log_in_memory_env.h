// Include once in a test executable whose tests read the log from its history:
// the log is kept in memory before any test runs, so none leaves a log file behind.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/orvex_test_support.h"

namespace orvex_test {

class log_in_memory : public testing::Environment {
 public:
  void SetUp() override { KeepLogInMemory(); }
};
inline const testing::Environment* const kLogInMemory = testing::AddGlobalTestEnvironment(new log_in_memory);

}  // namespace orvex_test
