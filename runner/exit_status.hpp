// The runner's exit statuses, as CI scripts read them.
#pragma once

namespace runner {

// Every test that ran passed (or there was nothing to run, or only help or
// a listing was asked for).
inline constexpr int kExitSuccess = 0;
// A test failed, or the runner itself could not do its work: a bad command
// line, a bad setting, an output error, an internal failure.
inline constexpr int kExitFailure = 101;

}  // namespace runner
