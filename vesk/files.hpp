// File operations that readers running at the same time can rely on.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_lock.hpp"
#include "vesk/error.hpp"

namespace vesk {

// A path in a message, as UTF-8 like the rest of the message.
std::string shown(const std::filesystem::path& path);

// Replaces `path` with `bytes` so that a reader sees either the old or the
// new content, never a part. With `durable`, the content is on the disk
// before it replaces the old.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             bool durable);

// Creates the directory unless it is there, but never a missing parent: a
// parent that has gone (a home removed while vesk starts) stays gone.
Status make_directory(const std::filesystem::path& dir);

// Whether anything is at `path`. Only "no such file or directory" is a no;
// any other trouble looking (a directory that may not be searched, a file
// where a directory should be) is an error.
Result<bool> path_exists(const std::filesystem::path& path);

// Takes the access rights of everyone but the owner away from a file or
// directory that vesk made (stores from before vesk kept its files
// private). A path that is not there is left alone.
Status make_private(const std::filesystem::path& path);

// Reads a whole file; `missing` is set instead of failing when it is absent.
Result<std::string> read_whole_file(const std::filesystem::path& path, bool& missing);

// Reads standard input to its end; more than `limit` bytes is an error.
Result<std::string> read_standard_input(std::size_t limit);

// An exclusive lock on a lock file of its own, held until the lock goes
// away. The file the lock guards is replaced by rename, so the lock cannot
// live on that file itself. Waits up to `patience` for it.
Result<platform::FileLock> lock_file(const std::filesystem::path& lock_path,
                                     std::chrono::milliseconds patience);

}  // namespace vesk
