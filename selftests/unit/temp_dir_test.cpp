#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_settings.hpp"
#include "platform/path_text.hpp"
#include "runner/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

platform::TempDir make(const char* prefix = "temp_dir_test_") {
  auto created = platform::TempDir::create(prefix);
  if (!created)
    ADD_FAILURE() << created.error().description;
  return std::move(created).value();
}

TEST(TempDir, CreatesAPrivateEmptyDirectoryInTheTempDirectory) {
  const platform::TempDir dir = make();
  EXPECT_TRUE(fs::is_directory(dir.path()));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Compared with a final separator on both: Windows names the temporary
  // directory with one.
  EXPECT_EQ(dir.path().parent_path() / "", fs::temp_directory_path() / "");
  EXPECT_EQ(dir.path().filename().string().rfind("temp_dir_test_", 0), 0u);
  EXPECT_GT(dir.path().filename().string().size(), std::string("temp_dir_test_").size());
#if !defined(_WIN32)
  // Windows keeps access rights in access lists, not in permission bits; the
  // directory takes those of the user's own temporary directory.
  EXPECT_EQ(fs::status(dir.path()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST(TempDir, NamesAreUnique) {
  const platform::TempDir a = make();
  const platform::TempDir b = make();
  EXPECT_NE(a.path(), b.path());
}

TEST(TempDir, ReleaseRemovesTheWholeTree) {
  fs::path path;
  {
    const platform::TempDir dir = make();
    path = dir.path();
    fs::create_directories(path / "a" / "b");
    std::ofstream(path / "a" / "b" / "file") << "content";
    std::ofstream(path / "top") << "x";
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, MoveTransfersOwnership) {
  platform::TempDir first = make();
  const fs::path path = first.path();
  {
    platform::TempDir second = std::move(first);
    EXPECT_EQ(second.path(), path);
  }
  EXPECT_FALSE(fs::exists(path));

  platform::TempDir target = make();
  const fs::path replaced = target.path();
  platform::TempDir source = make();
  const fs::path kept = source.path();
  target = std::move(source);
  EXPECT_FALSE(fs::exists(replaced)) << "the directory held before the move is released";
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(target.path(), kept);
}

// A test may remove its sandbox itself. Releasing it then must neither end
// the process (the release runs in a destructor, where an error that
// escapes is fatal) nor go looking elsewhere: the directories around it
// stay as they are.
TEST(TempDir, ReleaseIgnoresADirectoryAlreadyGone) {
  const platform::TempDir neighbour = make();
  std::ofstream(neighbour.path() / "kept") << "x";
  fs::path path;
  {
    platform::TempDir dir = make();
    path = dir.path();
    fs::remove_all(path);
    ASSERT_FALSE(fs::exists(path));
    // Released by a move-assignment too: the gone directory passes on.
    platform::TempDir other = make();
    const fs::path other_path = other.path();
    other = std::move(dir);
    EXPECT_FALSE(fs::exists(other_path));
    EXPECT_EQ(other.path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
  EXPECT_TRUE(fs::exists(neighbour.path() / "kept"));
}

// The temporary-directory setting moves every directory made through the
// runner under it; without it they go to the system's.
TEST(TempDir, RunnerDirectoriesGoUnderTheSettingsBase) {
  const platform::TempDir base = make("temp_dir_base_");
  runner::apply_temp_dir_setting(test_support::fake_settings(
      {{runner::kTestTmpdirSetting, platform::path_to_utf8(base.path())}}));
  auto inside = runner::make_temp_dir("inside_");
  runner::apply_temp_dir_setting(runner::Settings());
  ASSERT_TRUE(inside) << inside.error().description;
  EXPECT_EQ(inside.value().path().parent_path(), base.path());
  EXPECT_TRUE(fs::is_directory(inside.value().path()));
  EXPECT_EQ(inside.value().path().filename().string().rfind("inside_", 0), 0u);

  auto outside = runner::make_temp_dir("outside_");
  ASSERT_TRUE(outside) << outside.error().description;
  EXPECT_EQ(outside.value().path().parent_path() / "", fs::temp_directory_path() / "");
}

}  // namespace
