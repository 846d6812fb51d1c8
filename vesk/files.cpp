/*
 * Turns the platform layer's file calls into vesk results: a failed call comes back as an Error
 * whose text joins the attempted action, the path and the system's description. A missing path is
 * told apart from other failures, so tightening the rights of an absent file, or reading one,
 * succeeds. Nothing is kept between calls.
 */
#include "vesk/files.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/directories.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/private_files.hpp"
#include "platform/standard_input.hpp"

namespace vesk {
namespace {

Error file_error(std::string_view doing, const std::filesystem::path& path,
                 const platform::OsError& error) {
  std::string message(doing);
  message += " ";
  message += shown(path);
  message += ": ";
  message += error.description;
  return Error{message};
}

}  // namespace

std::string shown(const std::filesystem::path& path) {
  return platform::path_to_utf8(path);
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             bool durable) {
  auto replaced = platform::replace_file_atomically(
      path, bytes, durable ? platform::Durability::Synced : platform::Durability::Cached);
  if (!replaced)
    return file_error("cannot write", path, replaced.error());
  return {};
}

Status make_directory(const std::filesystem::path& dir) {
  if (auto made = platform::create_directory(dir); !made)
    return file_error("cannot create", dir, made.error());
  return {};
}

Result<bool> path_exists(const std::filesystem::path& path) {
  auto exists = platform::path_exists(path);
  if (!exists)
    return file_error("cannot look at", path, exists.error());
  return exists.value();
}

Status make_private(const std::filesystem::path& path) {
  auto made = platform::make_private(path);
  if (!made && made.error().code != std::errc::no_such_file_or_directory)
    return file_error("cannot make private", path, made.error());
  return {};
}

Result<std::string> read_whole_file(const std::filesystem::path& path, bool& missing) {
  // Cleared first, so a flag reused from an earlier call cannot stay true after a successful read.
  missing = false;
  auto content = platform::read_file(path);
  if (content)
    return std::move(content).value();
  if (content.error().code == std::errc::no_such_file_or_directory) {
    // The empty string returned here looks just like an empty file; only the flag tells them
    // apart.
    missing = true;
    return std::string();
  }
  return file_error("cannot read", path, content.error());
}

Result<std::string> read_standard_input(std::size_t limit) {
  auto content = platform::read_standard_input(limit);
  if (!content)
    return Error{"cannot read standard input: " + content.error().description};
  // Exactly `limit` bytes still pass. The test needs the platform call to hand back more than
  // `limit` bytes when there are more; input cut at the limit would pass as whole.
  if (content.value().size() > limit)
    return Error{"standard input is larger than " + std::to_string(limit) + " bytes"};
  return std::move(content).value();
}

Result<platform::FileLock> lock_file(const std::filesystem::path& lock_path,
                                     std::chrono::milliseconds patience) {
  auto lock = platform::FileLock::acquire(lock_path, patience);
  if (!lock)
    return file_error("cannot lock", lock_path, lock.error());
  // The lock moves to the caller, who must keep the result for as long as the guarded work lasts.
  return std::move(lock).value();
}

}  // namespace vesk
