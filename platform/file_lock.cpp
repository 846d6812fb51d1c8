/*
 * Takes the lock by polling: opens the lock file once, then repeats the non-blocking try_lock
 * every 2 ms until it succeeds, fails or runs out of patience.
 */
#include <thread>

#include "platform/file_lock.hpp"
#include "platform/timeout_error.hpp"

namespace platform {

OsResult<FileLock> FileLock::acquire(const std::filesystem::path& lock_path,
                                     std::chrono::milliseconds patience) {
  auto opened = open(lock_path);
  if (!opened)
    return opened.error();
  FileLock lock = std::move(opened).value();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto locked = lock.try_lock();
    if (!locked)
      return locked.error();
    if (locked.value())
      return lock;
    // Checked only after a failed try, so a patience of zero still gets one.
    if (std::chrono::steady_clock::now() >= deadline)
      return timed_out_error(patience);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace platform
