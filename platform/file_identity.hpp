// Which file a path names: two paths with the same identity name one file,
// and a file removed and made again at the same path has a new identity.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/os_error.hpp"

namespace platform {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file or directory at `path` (a symbolic link is
// followed). A path that names nothing is an error whose code is
// std::errc::no_such_file_or_directory.
OsResult<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace platform
