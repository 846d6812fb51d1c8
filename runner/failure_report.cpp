// The failure report every raised failure writes, and where it goes: the
// thread's capture target, or standard error.
#include "runner/failure_report.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <utility>

#include "platform/backtrace.hpp"
#include "platform/console_text.hpp"
#include "platform/thread.hpp"
#include "runner/backtrace_style.hpp"
#include "runner/capture.hpp"
#include "runner/context_lines.hpp"
#include "runner/failure_place.hpp"
#include "runner/settings.hpp"
#include "runner/source_path.hpp"
#include "runner/thread_name.hpp"

namespace runner {
namespace {

// Builds each report as one string and writes it in one go, so that its parts stay together.
// Reports of test failures go through emit to the capture target or standard error, while internal
// failures go straight to standard error. report_caught_failure sorts the exception in flight by
// type, reports it and returns the payload that the outcome is judged by. This flag is shared by
// all threads, so the backtrace note appears once per process and not once per test.
std::atomic<bool> g_note_written{false};

void emit(std::string_view report) {
  if (!write_to_capture_target(report))
    write_to_stderr(report);
}

}  // namespace

std::string build_failure_report(std::string_view text, std::string_view file, std::size_t line,
                                 std::size_t column, const std::vector<void*>* raise_frames,
                                 std::string_view context) {
  const BacktraceStyle style = backtrace_style();
  bool note = false;
  // The exchange lets just one of several threads failing at once see false and write the note.
  // With backtraces on, the flag is left alone.
  if (style == BacktraceStyle::Off)
    note = !g_note_written.exchange(true);
  std::string report = format_failure_report(current_thread_name(), platform::current_thread_id(),
                                             text, file, line, column, note, context);
  if (style != BacktraceStyle::Off) {
    std::vector<void*> frames;
    // The frames of the raise are preferred, because by the time of a catch the stack has unwound
    // past it. An empty list counts as none.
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
  // The context brings its own line ends, so the note after it starts on a fresh line.
  report += context;
  if (include_note) {
    report += "note: run with `";
    report += kBacktraceSetting;
    report += "=1` environment variable to display a backtrace\n";
  }
  return report;
}

void write_failure_report(std::string_view text, const SourceLocation& where) {
  emit(build_failure_report(text, where.file, where.line, where.column, nullptr,
                            current_context_lines()));
}

void write_failure_report(const TestFailure& failure) {
  const SourceLocation& where = failure.where;
  // Frames and context come from the exception: the Context objects alive at the raise may be gone
  // by now.
  emit(build_failure_report(failure.text, where.file, where.line, where.column, &failure.frames,
                            failure.context));
}

void write_internal_failure(const InternalError& error) {
  const SourceLocation& where = error.where;
  // Flushed first, so output already buffered comes out ahead of the report.
  std::fflush(stdout);
  write_to_stderr(
      build_failure_report(error.message, where.file, where.line, where.column, nullptr));
  std::fflush(stdout);
}

RaisedFailure report_caught_failure() {
  try {
    // Rethrowing is how the handlers below get at the exception's type.
    throw;
  } catch (const TestFailure& failure) {
    write_failure_report(failure);
    return RaisedFailure{true, failure.text, {}};
  } catch (const std::exception& error) {
    // The raise site of a foreign exception is unknown; the test's own
    // declaration is the best place to point at.
    // Its type tells more than what() alone (which may even be empty).
    const FailurePlace place = failure_place_or_unknown();
    // The typeid of the reference gives the thrown type, not the base: a std::out_of_range saying
    // "bad key" reads "an exception of type std::out_of_range escaped the test: bad key".
    std::string text = "an exception of type " + platform::demangle(typeid(error).name()) +
                       " escaped the test: " + error.what();
    emit(build_failure_report(text, place.file, place.line, place.column, nullptr));
    // Passed on as text, so an expected substring may match the type name as well as what().
    return RaisedFailure{true, std::move(text), {}};
  } catch (...) {
    const FailurePlace place = failure_place_or_unknown();
    std::string type = platform::current_exception_type_name();
    emit(build_failure_report("non-text failure payload of type " + type, place.file, place.line,
                              place.column, nullptr));
    // Not text: this satisfies a test that expects any failure, but not one that expects a
    // message.
    return RaisedFailure{false, {}, std::move(type)};
  }
}

std::string current_exception_type_name() {
  return platform::current_exception_type_name();
}

}  // namespace runner
