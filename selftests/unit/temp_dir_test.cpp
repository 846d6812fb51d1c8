#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_settings.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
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

// Windows refuses to delete a read-only file or directory until the
// attribute goes; elsewhere a read-only file goes with its directory.
TEST(TempDir, ReleaseRemovesReadOnlyFiles) {
  constexpr fs::perms kWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::path path;
  {
    const platform::TempDir dir = make();
    path = dir.path();
    fs::create_directories(path / "sub");
    for (const fs::path& file : {path / "top", path / "sub" / "deep"}) {
      std::ofstream(file) << "x";
      fs::permissions(file, kWrite, fs::perm_options::remove);
      ASSERT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    }
#if defined(_WIN32)
    fs::permissions(path / "sub", kWrite, fs::perm_options::remove);
#endif
  }
  EXPECT_FALSE(fs::exists(path));
}

#if defined(_WIN32)
// Another process keeps `file` open (so that Windows lets nobody delete it)
// for `ms` milliseconds from when this returns.
platform::Child hold_open(const fs::path& file, int ms) {
  platform::Command command;
  command.program = platform::path_from_utf8(TEST_CHILD);
  command.args = {"hold", platform::path_to_utf8(file), std::to_string(ms)};
  command.stdin_mode = platform::Stdio::Null;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Null;
  auto child = platform::spawn(command);
  if (!child) {
    ADD_FAILURE() << child.error().description;
    return {};
  }
  std::string said;
  char buffer[16];
  while (said.find("held|") == std::string::npos) {
    auto n = child.value().stdout_pipe->read(buffer, sizeof buffer);
    if (!n || n.value() == 0) {
      ADD_FAILURE() << "the holder ended before it held " << file;
      break;
    }
    said.append(buffer, n.value());
  }
  return std::move(child).value();
}

// An indexer or a virus scanner opens a new file for a moment; the
// sandbox still goes.
TEST(TempDir, ReleaseWaitsForAFileAnotherProcessHoldsForAMoment) {
  fs::path path;
  platform::Child holder;
  {
    const platform::TempDir dir = make();
    path = dir.path();
    std::ofstream(path / "held") << "x";
    holder = hold_open(path / "held", 300);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(holder.wait().ok());
}

// A file held for good keeps what holds it, and the release gives up
// without a word (it runs in a destructor) instead of waiting for it.
TEST(TempDir, ReleaseGivesUpSilentlyOnAFileHeldForGood) {
  fs::path path;
  platform::Child holder;
  {
    const platform::TempDir dir = make();
    path = dir.path();
    fs::create_directories(path / "sub");
    std::ofstream(path / "sub" / "held") << "x";
    std::ofstream(path / "free") << "x";
    holder = hold_open(path / "sub" / "held", 120000);
  }
  auto running = holder.try_wait();
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(running.value().has_value()) << "the release waited for the holder to end";
  EXPECT_TRUE(fs::exists(path / "sub" / "held"));
  EXPECT_FALSE(fs::exists(path / "free")) << "what could go went";
  EXPECT_TRUE(holder.kill().ok());
  EXPECT_TRUE(holder.wait().ok());
  std::error_code ignored;
  fs::remove_all(path, ignored);
}
#endif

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
