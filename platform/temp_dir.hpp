// A private directory of its own in the system's temporary directory (or
// another given one), removed with everything in it when the handle is released.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

class TempDir {
 public:
  // Creates a new, empty directory (mode 0700) whose name is `prefix`
  // followed by random characters, in the system's temporary directory.
  static OsResult<TempDir> create(std::string_view prefix = "tmp");
  // The same in the directory `base`.
  static OsResult<TempDir> create_in(const std::filesystem::path& base,
                                     std::string_view prefix = "tmp");

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Removes the directory tree; a removal that fails is ignored. On
  // Windows read-only files go too, and for about a second the removal is
  // tried again while another process (an indexer, a virus scanner) still
  // holds a file in the tree.
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();
  // Removes `path` and everything in it as well as the system allows.
  static void remove_tree(const std::filesystem::path& path);
  std::filesystem::path path_;
};

}  // namespace platform
