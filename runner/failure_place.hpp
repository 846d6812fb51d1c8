// Where a failure of unknown origin (an exception of another type) is
// reported on the calling thread: the declaration of the test it runs for.
#pragma once

#include <optional>

#include "runner/thread_state.hpp"

namespace runner {

std::optional<FailurePlace> current_failure_place();
void set_current_failure_place(std::optional<FailurePlace> place);

// The current place, or "<unknown>" at line and column 0 on a thread that
// has none.
FailurePlace failure_place_or_unknown();

}  // namespace runner
