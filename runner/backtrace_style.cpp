// The backtrace style in force, and the backtrace text a failure report
// ends with.
#include "runner/backtrace_style.hpp"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/backtrace.hpp"
#include "runner/settings.hpp"

namespace runner {
namespace {

// Set by the process entry before any test runs; read by every raise.
std::atomic<BacktraceStyle> g_backtrace_style{BacktraceStyle::Off};

BacktraceStyle backtrace_style_from(const std::optional<std::string>& value) {
  if (!value || *value == "0")
    return BacktraceStyle::Off;
  if (*value == "full")
    return BacktraceStyle::Full;
  return BacktraceStyle::Short;
}

// Frames of the raise machinery at the top and of the runner's dispatch at
// the bottom say nothing about the test; the short form leaves them out.
bool is_raise_frame(const std::string& symbol) {
  for (const char* prefix :
       {"runner::fail", "runner::raise_failure", "runner::assert_", "runner::check",
        "runner::detail::", "runner::TestFailure", "runner::current_context_lines",
        "runner::report_failed_check", "runner::write_failure_report"}) {
    if (symbol.rfind(prefix, 0) == 0)
      return true;
  }
  return false;
}
bool is_dispatch_frame(const std::string& symbol) {
  return symbol.rfind("runner::run_in_process", 0) == 0 ||
         symbol.rfind("runner::start_test", 0) == 0 ||
         symbol.find("runner::(anonymous namespace)::thread_main") != std::string::npos;
}

}  // namespace

void apply_backtrace_setting(const Settings& settings) {
  g_backtrace_style.store(backtrace_style_from(settings.raw(kBacktraceSetting)),
                          std::memory_order_relaxed);
}

BacktraceStyle backtrace_style() {
  return g_backtrace_style.load(std::memory_order_relaxed);
}

std::string format_backtrace(const std::vector<void*>& frames, BacktraceStyle style) {
  std::vector<std::string> lines = platform::describe_frames(frames);
  std::size_t begin = 0;
  std::size_t end = lines.size();
  if (style == BacktraceStyle::Short) {
    while (begin < end && is_raise_frame(lines[begin]))
      ++begin;
    for (std::size_t i = begin; i < end; ++i) {
      if (is_dispatch_frame(lines[i])) {
        end = i;
        break;
      }
    }
  }
  std::string out = "stack backtrace:\n";
  for (std::size_t i = begin; i < end; ++i) {
    out += "  ";
    out += std::to_string(i - begin);
    out += ": ";
    out += lines[i];
    out += '\n';
  }
  if (style == BacktraceStyle::Short) {
    out += "note: frames of the runner may be left out here; set `";
    out += kBacktraceSetting;
    out += "=full` to see every frame.\n";
  }
  return out;
}

namespace detail {
std::vector<void*> raise_backtrace() {
  if (backtrace_style() == BacktraceStyle::Off)
    return {};
  return platform::capture_backtrace(1);
}
}  // namespace detail

}  // namespace runner
