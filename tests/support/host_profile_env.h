// Include once in a test executable whose code under test reads the host
// profile without running a start-up function: the 3ds Max profile is set
// before any test runs, as the 3ds Max deliverable's start-up sets it.
#pragma once

#include <gtest/gtest.h>

#include "models/tmprofile.h"

namespace orvex_test {

class max_profile : public testing::Environment {
 public:
  void SetUp() override { tmprofile::Set(tmhost_profile::max); }
};
inline const testing::Environment* const kMaxProfile = testing::AddGlobalTestEnvironment(new max_profile);

}  // namespace orvex_test
