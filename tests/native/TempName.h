// A temporary file name of the running case's own. Cases run side by side as separate
// processes, and other checkouts on the machine run the same cases in the same temporary
// folder at the same time: the name holds the case and the process.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

inline std::string CaseTempPath(const std::string& stem, const std::string& extension) {
    return ::testing::TempDir() + stem + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_" + std::to_string(getpid()) + extension;
}
