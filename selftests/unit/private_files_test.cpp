/*
 * Gives files and directories various access rights, makes them private and checks that just the
 * owner's rights remain, unchanged. A missing path must give an error.
 */
#include "platform/private_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "platform/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(PrivateFiles, TakesTheRightsOfGroupAndOthersAway) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so nothing below runs on Windows.
  GTEST_SKIP() << "Windows keeps access rights in access lists; nothing changes there";
#endif
  auto dir = platform::TempDir::create("private_files_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  const fs::path file = dir.value().path() / "file";
  const fs::path sub = dir.value().path() / "sub";
  std::ofstream(file) << "secret";
  fs::create_directory(sub);
  struct Case {
    fs::path path;
    fs::perms before;
    fs::perms after;
  };
  using P = fs::perms;
  // In octal: 0644 becomes 0600, 0472 becomes 0400, 0755 becomes 0700, and 0700 stays. The second
  // case shows that the owner gains nothing, not even the write right that others had.
  const Case cases[] = {
      {file, P::owner_read | P::owner_write | P::group_read | P::others_read,
       P::owner_read | P::owner_write},
      {file, P::owner_read | P::group_all | P::others_write, P::owner_read},
      {sub, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec,
       P::owner_all},
      {sub, P::owner_all, P::owner_all},
  };
  for (const Case& c : cases) {
    fs::permissions(c.path, c.before);
    ASSERT_TRUE(platform::make_private(c.path).ok());
    EXPECT_EQ(fs::status(c.path).permissions(), c.after) << c.path;
  }
  // Leaves `sub` fully usable by its owner whatever the last case in the table set.
  fs::permissions(sub, P::owner_all);
  auto missing = platform::make_private(dir.value().path() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
