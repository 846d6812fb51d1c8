// How much of the stack a failure report shows, as the backtrace setting
// asks: nothing, the frames of the test alone, or every frame.
#pragma once

#include <string>
#include <vector>

namespace runner {

class Settings;

enum class BacktraceStyle { Off, Short, Full };

// Applies the backtrace setting: absent or "0" no backtrace, "full" every
// frame, any other value the frames of the test alone. Off until applied;
// the process entry applies it once, before any test runs.
void apply_backtrace_setting(const Settings& settings);

// The style in force, which every raise reads.
BacktraceStyle backtrace_style();

// "stack backtrace:" and one line per frame. The short style leaves out the
// frames of the raise machinery at the top and of the runner's dispatch at
// the bottom, and ends with a note on how to see every frame.
std::string format_backtrace(const std::vector<void*>& frames, BacktraceStyle style);

namespace detail {
// The stack at the point of a raise, when the backtrace setting asks for
// backtraces; empty otherwise (capturing costs time).
std::vector<void*> raise_backtrace();
}  // namespace detail

}  // namespace runner
