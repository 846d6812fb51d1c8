// The failure report every raised failure writes, internal failures of the
// runner, and the wrapper for failures that cannot be caught.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "platform/backtrace.hpp"
#include "platform/console_text.hpp"
#include "platform/stdio_lock.hpp"
#include "platform/thread.hpp"
#include "runner/capture.hpp"
#include "runner/exit_status.hpp"
#include "runner/failure.hpp"
#include "runner/failure_report.hpp"
#include "runner/source_path.hpp"

namespace runner {
namespace {

enum class BacktraceStyle { Off, Short, Full };

// Set by the process entry before any test runs; read by every raise.
std::atomic<BacktraceStyle> g_backtrace_style{BacktraceStyle::Off};

BacktraceStyle backtrace_style() {
  return g_backtrace_style.load(std::memory_order_relaxed);
}

BacktraceStyle backtrace_style_from(const std::optional<std::string>& value) {
  if (!value || *value == "0")
    return BacktraceStyle::Off;
  if (*value == "full")
    return BacktraceStyle::Full;
  return BacktraceStyle::Short;
}

std::atomic<bool> g_note_written{false};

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

// The report and its backtrace part, as one text, so it is written whole.
std::string build_report(std::string_view text, std::string_view file, std::size_t line,
                         std::size_t column, const std::vector<void*>* raise_frames,
                         std::string_view context = {}) {
  const BacktraceStyle style = backtrace_style();
  bool note = false;
  if (style == BacktraceStyle::Off)
    note = !g_note_written.exchange(true);
  std::string report = format_failure_report(current_thread_name(), platform::current_thread_id(),
                                             text, file, line, column, note, context);
  if (style != BacktraceStyle::Off) {
    std::vector<void*> frames;
    if (raise_frames != nullptr && !raise_frames->empty()) {
      frames = *raise_frames;
    } else {
      frames = platform::capture_backtrace(2);
    }
    report += format_backtrace(frames, style);
  }
  return report;
}

void write_to_stderr(std::string_view bytes) {
  (void)platform::write_text(stderr, bytes);
  std::fflush(stderr);
}

void emit(std::string_view report) {
  if (!write_to_capture_target(report))
    write_to_stderr(report);
}

FailurePlace place_or_unknown() {
  if (auto place = current_failure_place())
    return *place;
  return FailurePlace{"<unknown>", 0, 0};
}

// ---- The wrapper for failures that cannot be caught -----------------------

std::mutex g_wrapper_mutex;
std::terminate_handler g_previous_handler = nullptr;
bool g_wrapper_installed = false;

// A description of the exception that brought the process down, if any.
std::string describe_uncaught(std::string& file, std::size_t& line, std::size_t& column,
                              std::string& context) {
  const FailurePlace fallback = place_or_unknown();
  file = fallback.file;
  line = fallback.line;
  column = fallback.column;
  std::exception_ptr current = std::current_exception();
  if (!current)
    return "the process is ending without an exception in flight";
  try {
    std::rethrow_exception(current);
  } catch (const TestFailure& failure) {
    file = failure.where.file;
    line = failure.where.line;
    column = failure.where.column;
    context = failure.context;
    // Reported like any other failure: its own text after the location line.
    return failure.text;
  } catch (const std::exception& error) {
    return std::string("an exception could not be caught and ends the process: ") + error.what();
  } catch (...) {
    return "an exception of type " + platform::current_exception_type_name() +
           " could not be caught and ends the process";
  }
}

// What the test wrote so far goes out before its report, as a failed test's
// output comes before the verdict: its captured bytes, or (capture off) what
// still waits in the buffers of standard output.
void release_pending_output() {
  if (CaptureTarget target = take_capture_target()) {
    std::string bytes;
    if (target->try_contents(bytes))
      (void)platform::write_text(stdout, bytes);
  }
  std::cout.flush();
  std::fflush(stdout);
}

[[noreturn]] void uncatchable_failure_handler() {
  // From here on no other thread gets anything onto the console.
  platform::lock_standard_streams_forever();
  release_pending_output();
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string context;
  const std::string text = describe_uncaught(file, line, column, context);
  write_to_stderr(build_report(text, file, line, column, nullptr, context));
  std::cerr.flush();
  std::fflush(nullptr);
  // abort, not exit: the crash reporter names the test and the status is
  // that of SIGABRT.
  std::abort();
}

}  // namespace

namespace detail {
std::vector<void*> raise_backtrace() {
  if (backtrace_style() == BacktraceStyle::Off)
    return {};
  return platform::capture_backtrace(1);
}
}  // namespace detail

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

void apply_backtrace_setting(const Settings& settings) {
  g_backtrace_style.store(backtrace_style_from(settings.raw(kBacktraceSetting)),
                          std::memory_order_relaxed);
}

void name_main_thread() {
  set_current_thread_name(std::string("main"));
}

std::optional<FailurePlace> current_failure_place() {
  const ThreadState* state = find_thread_state();
  return state == nullptr ? std::nullopt : state->place;
}

void set_current_failure_place(std::optional<FailurePlace> place) {
  if (!place && find_thread_state() == nullptr)
    return;
  thread_state().place = std::move(place);
}

std::string format_failure_report(std::string_view thread_name, std::uint64_t thread_id,
                                  std::string_view text, std::string_view file, std::size_t line,
                                  std::size_t column, bool include_note, std::string_view context) {
  std::string report = "\nthread '";
  report += thread_name;
  report += "' (";
  report += std::to_string(thread_id);
  report += ") panicked at ";
  report += with_native_separators(file);
  report += ':';
  report += std::to_string(line);
  report += ':';
  report += std::to_string(column);
  report += ":\n";
  report += text;
  report += '\n';
  report += context;
  if (include_note) {
    report += "note: run with `";
    report += kBacktraceSetting;
    report += "=1` environment variable to display a backtrace\n";
  }
  return report;
}

void write_failure_report(std::string_view text, const SourceLocation& where) {
  emit(build_report(text, where.file, where.line, where.column, nullptr, current_context_lines()));
}

void write_failure_report(const TestFailure& failure) {
  const SourceLocation& where = failure.where;
  emit(build_report(failure.text, where.file, where.line, where.column, &failure.frames,
                    failure.context));
}

void write_internal_failure(const InternalError& error) {
  const SourceLocation& where = error.where;
  std::fflush(stdout);
  write_to_stderr(build_report(error.message, where.file, where.line, where.column, nullptr));
  std::fflush(stdout);
}

RaisedFailure report_caught_failure() {
  try {
    throw;
  } catch (const TestFailure& failure) {
    write_failure_report(failure);
    return RaisedFailure{true, failure.text, {}};
  } catch (const std::exception& error) {
    // The raise site of a foreign exception is unknown; the test's own
    // declaration is the best place to point at.
    // Its type tells more than what() alone (which may even be empty).
    const FailurePlace place = place_or_unknown();
    std::string text = "an exception of type " + platform::demangle(typeid(error).name()) +
                       " escaped the test: " + error.what();
    emit(build_report(text, place.file, place.line, place.column, nullptr));
    return RaisedFailure{true, std::move(text), {}};
  } catch (...) {
    const FailurePlace place = place_or_unknown();
    std::string type = platform::current_exception_type_name();
    emit(build_report("non-text failure payload of type " + type, place.file, place.line,
                      place.column, nullptr));
    return RaisedFailure{false, {}, std::move(type)};
  }
}

std::string current_exception_type_name() {
  return platform::current_exception_type_name();
}

void install_failure_report_wrapper() {
  std::lock_guard lock(g_wrapper_mutex);
  if (g_wrapper_installed)
    return;
  g_previous_handler = std::set_terminate(uncatchable_failure_handler);
  g_wrapper_installed = true;
}

void remove_failure_report_wrapper() {
  std::lock_guard lock(g_wrapper_mutex);
  if (!g_wrapper_installed)
    return;
  std::set_terminate(g_previous_handler);
  g_previous_handler = nullptr;
  g_wrapper_installed = false;
}

}  // namespace runner
