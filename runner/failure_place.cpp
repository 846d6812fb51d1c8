// The calling thread's failure place, kept in its state.
#include "runner/failure_place.hpp"

#include <utility>

namespace runner {

// Keeps the failure place in the calling thread's state, so threads do not see each other's.
std::optional<FailurePlace> current_failure_place() {
  const ThreadState* state = find_thread_state();
  return state == nullptr ? std::nullopt : state->place;
}

void set_current_failure_place(std::optional<FailurePlace> place) {
  // Without a state there is no place to clear, so none is asked for.
  if (!place && find_thread_state() == nullptr)
    return;
  thread_state().place = std::move(place);
}

FailurePlace failure_place_or_unknown() {
  if (auto place = current_failure_place())
    return *place;
  return FailurePlace{"<unknown>", 0, 0};
}

}  // namespace runner
