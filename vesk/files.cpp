#include "vesk/files.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/file_identity.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/private_files.hpp"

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
  std::error_code made;
  std::filesystem::create_directory(dir, made);
  if (made) {
    return file_error("cannot create", dir, platform::os_error(made));
  }
  std::error_code probe;
  if (!std::filesystem::is_directory(dir, probe)) {
    return file_error(
        "cannot create", dir,
        platform::os_error(probe ? probe : std::make_error_code(std::errc::file_exists)));
  }
  return {};
}

Result<bool> path_exists(const std::filesystem::path& path) {
  auto identity = platform::file_identity(path);
  if (identity)
    return true;
  const std::error_code code = identity.error().code;
  if (code == std::errc::no_such_file_or_directory)
    return false;
  return file_error("cannot look at", path, identity.error());
}

Status make_private(const std::filesystem::path& path) {
  auto made = platform::make_private(path);
  if (!made && made.error().code != std::errc::no_such_file_or_directory)
    return file_error("cannot make private", path, made.error());
  return {};
}

Result<std::string> read_whole_file(const std::filesystem::path& path, bool& missing) {
  missing = false;
  auto content = platform::read_file(path);
  if (content)
    return std::move(content).value();
  if (content.error().code == std::errc::no_such_file_or_directory) {
    missing = true;
    return std::string();
  }
  return file_error("cannot read", path, content.error());
}

Result<std::string> read_standard_input(std::size_t limit) {
  std::string content;
  char buffer[8192];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    content.append(buffer, got);
    if (content.size() > limit) {
      return Error{"standard input is larger than " + std::to_string(limit) + " bytes"};
    }
    if (got < sizeof buffer) {
      if (std::ferror(stdin)) {
        return Error{"cannot read standard input: " +
                     platform::os_error_from_errno(errno).description};
      }
      return content;
    }
  }
}

Result<platform::FileLock> lock_file(const std::filesystem::path& lock_path,
                                     std::chrono::milliseconds patience) {
  auto lock = platform::FileLock::acquire(lock_path, patience);
  if (!lock)
    return file_error("cannot lock", lock_path, lock.error());
  return std::move(lock).value();
}

}  // namespace vesk
