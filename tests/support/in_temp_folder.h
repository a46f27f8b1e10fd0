// SPDX-License-Identifier: GPL-2.0-or-later
// A fixture for tests of code that opens files by name in the current
// folder, as the programs do in the user's: each test runs inside a fresh
// temporary folder and the old current folder is back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace testsupport {

class InTempFolder : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  TempDir dir_;
  std::filesystem::path old_;
};

}  // namespace testsupport
