#pragma once
// Some tests need a process of their own: the home folder and the Full Disk Access flag are read once per
// process. ctest gives every test its own; run with others in one process, such a test skips with a hint
// instead of failing on what an earlier test left behind.
#include <gtest/gtest.h>

[[nodiscard]] inline bool isOwnProcess() {
    return ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
}

#define SKIP_UNLESS_OWN_PROCESS()                                                                            \
    if (!isOwnProcess())                                                                                     \
    GTEST_SKIP() << "needs a process of its own (the home folder is read once): run it through ctest, "      \
                    "or alone with --gtest_filter"
