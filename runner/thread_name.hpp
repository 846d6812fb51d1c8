// The name a thread goes by in failure reports.
#pragma once

#include <optional>
#include <string>

namespace runner {

// The calling thread's name in failure reports: the name it was started
// with, "main" on the process's initial thread, "<unnamed>" otherwise.
std::string current_thread_name();

// Sets the calling thread's full name (reports) and its system name (which
// the system may cut short). An absent name means "started without a name".
void set_current_thread_name(std::optional<std::string> name);

// Names the calling thread "main" for failure reports (and for the system).
// The process entry calls it first thing.
void name_main_thread();

}  // namespace runner
