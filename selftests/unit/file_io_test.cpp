/*
 * Writes small files into a temporary directory and reads them back to check that bytes and names
 * come through unchanged and that failures keep the system's error. Each test makes its own
 * directory, so none depends on files left by another.
 */
#include "platform/file_io.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "platform/temp_dir.hpp"

namespace {

TEST(FileIo, WritesAndReadsBytesExactly) {
  auto dir = platform::TempDir::create("file_io_test_");
  ASSERT_TRUE(dir.ok());
  const auto path = dir.value().path() / "f";
  // The explicit length keeps the NUL inside: without it the string would end after "a". The six
  // bytes also hold 0xFF, which never occurs in UTF-8, and a CR LF pair that text mode on Windows
  // would alter.
  const std::string bytes("a\0b\xFF\r\n", 6);
  // The longer text goes first, so a write that did not truncate would leave its tail behind the
  // six bytes.
  ASSERT_TRUE(platform::write_file(path, "a much longer earlier content").ok());
  ASSERT_TRUE(platform::write_file(path, bytes).ok());
  auto read = platform::read_file(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), bytes) << "the write replaces the whole earlier content";
}

TEST(FileIo, NamesAreUtf8Text) {
  auto dir = platform::TempDir::create("file_io_test_");
  ASSERT_TRUE(dir.ok());
  const auto path = dir.value().path() / platform::path_from_utf8("caf\xC3\xA9 \xE2\x82\xAC.txt");
  ASSERT_TRUE(platform::write_file(path, "x").ok());
  EXPECT_EQ(platform::read_file(path).value(), "x");
  // The name on disk is the text itself, not its bytes in another code page.
  const auto listed = std::filesystem::directory_iterator(dir.value().path())->path().filename();
  EXPECT_EQ(platform::path_to_utf8(listed), "caf\xC3\xA9 \xE2\x82\xAC.txt");
}

TEST(FileIo, FailuresCarryTheSystemError) {
  auto dir = platform::TempDir::create("file_io_test_");
  ASSERT_TRUE(dir.ok());
  // The parent "no" does not exist either, so the write below must fail rather than create it.
  const auto missing = dir.value().path() / "no" / "such";
  auto read = platform::read_file(missing);
  ASSERT_FALSE(read.ok());
#if defined(_WIN32)
  // The system's own wording; a missing directory is error 3 there.
  EXPECT_EQ(read.error().code, std::error_code(3, std::system_category()));
  EXPECT_TRUE(read.error().description.ends_with(" (os error 3)")) << read.error().description;
  EXPECT_GT(read.error().description.size(), std::string(" (os error 3)").size());
#else
  EXPECT_EQ(read.error().description, "No such file or directory (os error 2)");
#endif
  auto written = platform::write_file(missing, "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
