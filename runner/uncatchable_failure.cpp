// The wrapper for failures that cannot be caught: the terminate handler
// that reports them before the process ends.
#include "runner/uncatchable_failure.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/backtrace.hpp"
#include "platform/console_text.hpp"
#include "platform/stdio_lock.hpp"
#include "runner/capture.hpp"
#include "runner/failure_place.hpp"
#include "runner/failure_report.hpp"
#include "runner/test_failure.hpp"

namespace runner {
namespace {

std::mutex g_wrapper_mutex;
std::terminate_handler g_previous_handler = nullptr;
bool g_wrapper_installed = false;

// A description of the exception that brought the process down, if any.
std::string describe_uncaught(std::string& file, std::size_t& line, std::size_t& column,
                              std::string& context) {
  const FailurePlace fallback = failure_place_or_unknown();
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
  write_to_stderr(build_failure_report(text, file, line, column, nullptr, context));
  std::cerr.flush();
  std::fflush(nullptr);
  // abort, not exit: the crash reporter names the test and the status is
  // that of SIGABRT.
  std::abort();
}

}  // namespace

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
