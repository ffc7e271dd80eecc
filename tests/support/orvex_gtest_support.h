// Test helpers that need GoogleTest; include only from *_test.cpp files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/orvex_test_support.h"

namespace orvex_test {

// A codec test vector; a missing file fails the test instead of passing as empty input.
inline std::vector<uint8_t> ReadLzhamVector(const std::string& name)
{
    bool opened = false;
    std::vector<uint8_t> bytes = ReadBytes(LzhamVectorPath(name), &opened);
    EXPECT_TRUE(opened) << name;
    return bytes;
}

}  // namespace orvex_test
