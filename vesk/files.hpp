// File operations that readers running at the same time can rely on.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "vesk/result.hpp"

namespace vesk {

// Replaces `path` with `bytes` so that a reader sees either the old or the
// new content, never a part: the bytes go to a temporary file beside it,
// which is then renamed over it. With `durable`, the file is synced first.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             bool durable);

// Whether anything is at `path`; an error while looking counts as no.
bool path_exists(const std::filesystem::path& path);

// Reads a whole file; `missing` is set instead of failing when it is absent.
Result<std::string> read_whole_file(const std::filesystem::path& path, bool& missing);

// Reads standard input to its end; more than `limit` bytes is an error.
Result<std::string> read_standard_input(std::size_t limit);

// An exclusive advisory lock on a lock file of its own, held until the
// object goes away. The file the lock guards is replaced by rename, so the
// lock cannot live on that file itself.
class FileLock {
 public:
  // Waits up to `patience` for the lock.
  static Result<FileLock> acquire(const std::filesystem::path& lock_path,
                                  std::chrono::milliseconds patience);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vesk
