// Replacing a whole file so that a reader at the same time sees either the
// old content or the new one, never a part of either.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

enum class Durability {
  // The new content may still sit in the system's cache when this returns.
  Cached,
  // The new content is on the disk before it takes the file's place.
  Synced,
};

// Writes `bytes` to a new file beside `path`, then renames that over `path`
// in one step. On failure `path` is left as it was and the new file is
// removed.
OsResult<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                       Durability durability);

// A name for the new file beside `path` that no other writer picks: hidden,
// tied to this process and random.
std::filesystem::path sibling_temporary_path(const std::filesystem::path& path);

}  // namespace platform
