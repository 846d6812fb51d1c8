#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.hpp"
#include "platform/temp_dir.hpp"

namespace {

platform::TempDir make_dir() {
  auto dir = platform::TempDir::create("atomic_file_test_");
  EXPECT_TRUE(dir.ok());
  return std::move(dir).value();
}

std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(AtomicFile, CreatesAndReplacesWithNothingLeftBeside) {
  const platform::TempDir dir = make_dir();
  const auto path = dir.path() / "info.json";
  for (auto durability : {platform::Durability::Cached, platform::Durability::Synced}) {
    const std::string first("first\r\n\x1a\0end", 13);
    ASSERT_TRUE(platform::replace_file_atomically(path, first, durability).ok());
    EXPECT_EQ(platform::read_file(path).value(), first);
    ASSERT_TRUE(platform::replace_file_atomically(path, "2nd", durability).ok());
    EXPECT_EQ(platform::read_file(path).value(), "2nd");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"info.json"});
  }
}

TEST(AtomicFile, AFailureLeavesTheFileAsItWas) {
  const platform::TempDir dir = make_dir();
  auto missing_dir =
      platform::replace_file_atomically(dir.path() / "no" / "f", "x", platform::Durability::Cached);
  ASSERT_FALSE(missing_dir.ok());
  EXPECT_EQ(missing_dir.error().code, std::errc::no_such_file_or_directory);
  EXPECT_NE(missing_dir.error().description.find("(os error "), std::string::npos);

  // A directory in the way cannot be replaced; the new file is cleaned up.
  std::filesystem::create_directory(dir.path() / "taken");
  auto over_dir =
      platform::replace_file_atomically(dir.path() / "taken", "x", platform::Durability::Synced);
  ASSERT_FALSE(over_dir.ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

// A reader at the same time sees one whole version or the other, never a
// mixture or an empty file.
TEST(AtomicFile, ReadersNeverSeeAPartialFile) {
  const platform::TempDir dir = make_dir();
  const auto path = dir.path() / "shared";
  const std::string a(256 * 1024, 'a');
  const std::string b(300 * 1024, 'b');
  ASSERT_TRUE(platform::replace_file_atomically(path, a, platform::Durability::Cached).ok());
  constexpr int kWrites = 200;
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      auto done =
          platform::replace_file_atomically(path, i % 2 ? a : b, platform::Durability::Cached);
      EXPECT_TRUE(done.ok()) << done.error().description;
      ++written;
    }
  });
  int reads = 0;
  int torn = 0;
  for (int seen = 0; seen < kWrites;) {
    auto content = platform::read_file(path);
    // A reader may briefly be refused where the system locks a file being
    // replaced; what it reads must be whole.
    if (content) {
      ++reads;
      if (content.value() != a && content.value() != b)
        ++torn;
    }
    // Where an open reader holds off the replacing rename (Windows), a
    // reader that reads back to back starves the writer on a slow machine:
    // after each read, the file stays closed until the writer has made a
    // step or a moment has passed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (written == seen && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    seen = written;
  }
  writer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
