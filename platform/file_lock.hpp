// An exclusive lock that processes take on a lock file, held until the
// FileLock goes away (or its process ends).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/os_error.hpp"

namespace platform {

class FileLock {
 public:
  // Opens `lock_path`, creating it when missing, and waits up to `patience`
  // for the lock. A lock still held by another after that is an error with
  // code std::errc::timed_out.
  static OsResult<FileLock> acquire(const std::filesystem::path& lock_path,
                                    std::chrono::milliseconds patience);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  struct LockFile;
  explicit FileLock(std::unique_ptr<LockFile> file);
  static OsResult<FileLock> open(const std::filesystem::path& lock_path);
  // True once locked; false while another holds the lock.
  OsResult<bool> try_lock();

  std::unique_ptr<LockFile> file_;
};

}  // namespace platform
