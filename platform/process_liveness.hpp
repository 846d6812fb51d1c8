// Whether a process, known by its id, is still there.
#pragma once

#include <cstdint>

namespace platform {

// False only when the system says that no process has that id (any more);
// a process that this one may not look at or signal counts as running.
// Ids are reused, so a running answer may come from a newer process.
bool process_is_running(std::uint32_t pid);

}  // namespace platform
