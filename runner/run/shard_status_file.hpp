// The shard status file: touched by a run that takes only its share of the
// tests, to tell the caller (Bazel) that the runner knows about shards.
#pragma once

#include <optional>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/run/sharding.hpp"
#include "runner/settings.hpp"

namespace runner {

// Touches the shard status file when the setting names one; a file that
// cannot be created is the error.
platform::Result<void, InternalError> touch_shard_status_file(const Settings& settings);

// The shard this run takes (none: every test), its status file touched
// when it takes one.
platform::Result<std::optional<Shard>, InternalError> shard_of_run(const Settings& settings);

}  // namespace runner
