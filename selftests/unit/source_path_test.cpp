/*
 * Checks that forward slashes in a source path become backslashes on Windows and stay elsewhere,
 * and that a bare file name is unchanged.
 */
#include "runner/source_path.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SourcePath, WrittenWithThePlatformsSeparator) {
#if defined(_WIN32)
  EXPECT_EQ(runner::with_native_separators("tests/stream_hook_race.cpp"),
            "tests\\stream_hook_race.cpp");
#else
  EXPECT_EQ(runner::with_native_separators("tests/stream_hook_race.cpp"),
            "tests/stream_hook_race.cpp");
#endif
  EXPECT_EQ(runner::with_native_separators("plain.cpp"), "plain.cpp");
}

}  // namespace
