// The calling thread's name, kept in its state and given to the system.
#include "runner/thread_name.hpp"

#include <utility>

#include "platform/thread.hpp"
#include "runner/thread_state.hpp"

namespace runner {

std::string current_thread_name() {
  if (const ThreadState* state = find_thread_state(); state != nullptr && state->name)
    return *state->name;
  if (platform::is_main_thread())
    return "main";
  return "<unnamed>";
}

void set_current_thread_name(std::optional<std::string> name) {
  if (name)
    platform::set_current_thread_name(*name);
  else if (find_thread_state() == nullptr)
    return;
  thread_state().name = std::move(name);
}

void name_main_thread() {
  set_current_thread_name(std::string("main"));
}

}  // namespace runner
