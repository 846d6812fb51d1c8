// The lines the calling thread's live runner::Context objects add to a
// failure report.
#pragma once

#include <string>

namespace runner {

// "context: TEXT\n" per live context, outermost first; empty without any.
std::string current_context_lines();

}  // namespace runner
