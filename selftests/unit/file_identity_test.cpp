/*
 * Checks that an identity belongs to the file on disk rather than to its path, and that a path
 * leading nowhere gives an error. Each test works in its own temporary directory and compares
 * identities by value.
 */
#include "platform/file_identity.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "platform/temp_dir.hpp"

namespace {

TEST(FileIdentity, NamesOneFileWhateverThePath) {
  auto dir = platform::TempDir::create("file_identity_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  const std::filesystem::path a = dir.value().path() / "a";
  const std::filesystem::path b = dir.value().path() / "b";
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  auto first = platform::file_identity(a);
  ASSERT_TRUE(first.ok()) << first.error().description;
  // Joining keeps the ".", so the two paths differ as text while both lead to the same file.
  EXPECT_EQ(platform::file_identity(dir.value().path() / "." / "a").value(), first.value());
  EXPECT_NE(platform::file_identity(b).value(), first.value());
  EXPECT_NE(platform::file_identity(dir.value().path()).value(), first.value());
  // Replaced by another file of the same name (b came to be while a was
  // there, so it cannot have a's old number): another identity.
  std::filesystem::rename(b, a);
  EXPECT_NE(platform::file_identity(a).value(), first.value());
}

TEST(FileIdentity, APathThatNamesNothingIsNotFound) {
  auto dir = platform::TempDir::create("file_identity_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  auto missing = platform::file_identity(dir.value().path() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  // Here the parent is absent too. Comparing with std::errc tests the portable condition, so the
  // system's own number may differ from the case above.
  auto below = platform::file_identity(dir.value().path() / "missing" / "below");
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
