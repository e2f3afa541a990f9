// Shared fixture for the kit tests: a fresh drive C: per test, with the fault
// variables cleared before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/fault.h"
#include "tests/support/e2e.h"

class KitDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    unsetenv("TVK_FAIL");
    unsetenv("TVK_CRASH");
    FaultReset();
  }
  void TearDown() override {
    unsetenv("TVK_FAIL");
    unsetenv("TVK_CRASH");
    FaultReset();
  }
  // Host path of a file on drive C:.
  std::string Host(const std::string& relative) const { return drive.Path(relative); }
  void SetFault(const char* variable, const char* value) {
    setenv(variable, value, 1);
    FaultReset();
  }

 public:
  TempDrive drive;
};
