// Files and directories that only their owner may read: for state that
// holds other people's messages.
#pragma once

#include <filesystem>

#include "platform/os_error.hpp"

namespace platform {

// From now on every file and directory this process creates is open to its
// owner only (files 0600, directories 0700 on POSIX systems), whatever the
// creation mask it was started with. On Windows new files take the access
// list of their directory, which in a user's profile is already private:
// nothing changes there.
void create_files_privately();

// Takes every access right of the group and of others away from `path` (a
// file or a directory; a symbolic link is followed). Nothing to do on
// Windows (see above).
OsResult<void> make_private(const std::filesystem::path& path);

}  // namespace platform
