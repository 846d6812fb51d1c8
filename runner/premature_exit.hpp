// The file that tells a caller (Bazel) the runner ended before its end:
// created when the process starts, removed when it ends through the entry,
// so that it is left behind only by a crash or a kill.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/settings.hpp"

namespace runner {

// Creates the file the setting names, if it names one; its path, or none.
platform::Result<std::optional<std::filesystem::path>, InternalError> create_premature_exit_file(
    const Settings& settings);

// Removes the file again; a removal that fails is ignored, as the process
// is ending anyway.
void remove_premature_exit_file(const std::optional<std::filesystem::path>& path);

}  // namespace runner
