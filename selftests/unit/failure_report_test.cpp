/*
 * Checks the text of failure reports, where they are written and what ends up in them. Most tests
 * put a fresh capture buffer in place, raise or report a failure, and compare the buffer with an
 * expected head. Some behaviour happens once per process or ends the process, such as the
 * backtrace note and the terminate handler, so those tests run their body in a child process and
 * match its standard error. The capture target and the current failure place outlast a single
 * call, so the tests that set them in this process also clear them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_settings.hpp"
#include "platform/thread.hpp"
#include "runner/backtrace_style.hpp"
#include "runner/capture.hpp"
#include "runner/failure_place.hpp"
#include "runner/failure_report.hpp"
#include "runner/internal_error.hpp"
#include "runner/run/threads.hpp"
#include "runner/source_path.hpp"
#include "runner/uncatchable_failure.hpp"

namespace {

using runner::CaptureBuffer;

// Source paths in reports use the platform's separator.
std::string native(std::string_view path) {
  return runner::with_native_separators(path);
}

// The whole line with its line feed, so that it can be compared with the rest of a report and
// counted in a longer output.
const std::string kNote =
    "note: run with `RUNNER_BACKTRACE=1` environment variable to display a backtrace\n";

// A matcher on a death test's standard error from any predicate.
class PredicateMatcher : public testing::MatcherInterface<const std::string&> {
 public:
  PredicateMatcher(std::function<bool(const std::string&)> predicate, std::string description)
      : predicate_(std::move(predicate)), description_(std::move(description)) {}
  bool MatchAndExplain(const std::string& text,
                       testing::MatchResultListener* listener) const override {
    *listener << "standard error was: " << text;
    // The listener is given the whole text as well, so a mismatch shows what the child process
    // really wrote.
    return predicate_(text);
  }
  void DescribeTo(std::ostream* os) const override { *os << description_; }

 private:
  std::function<bool(const std::string&)> predicate_;
  std::string description_;
};

testing::Matcher<const std::string&> satisfies(std::function<bool(const std::string&)> predicate,
                                               std::string description) {
  // The matcher returned by MakeMatcher takes ownership of the new object, so nothing here deletes
  // it.
  return testing::MakeMatcher(new PredicateMatcher(std::move(predicate), std::move(description)));
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Runs `body` with a fresh capture target and returns what it captured.
template <class F>
std::string captured(F&& body) {
  // The buffer is shared with the runner while it is the target, and this pointer keeps it
  // readable after the target is cleared. The body has to catch what it raises, because the target
  // is cleared only after a normal return.
  auto buffer = std::make_shared<CaptureBuffer>();
  runner::set_capture_target(buffer);
  body();
  runner::set_capture_target(nullptr);
  return buffer->contents();
}

// The report head, and what follows it: nothing, or the one-time note.
void expect_report(const std::string& report, const std::string& head) {
  // A position of 0 means that the report begins with the head. The note is printed once per
  // process, so whether it follows depends on which reports came earlier in this process, and both
  // endings are accepted.
  ASSERT_EQ(report.rfind(head, 0), 0u) << report;
  const std::string rest = report.substr(head.size());
  // No backtrace setting is applied here, so no backtrace follows.
  EXPECT_TRUE(rest.empty() || rest == kNote) << rest;
}

struct Payload {};
// A std::exception of the test's own: its dynamic type is named, not the
// base the runner catches it by.
struct Escaping : std::out_of_range {
  using std::out_of_range::out_of_range;
};

// A failure that escapes a function that promised not to raise: the
// runtime cannot catch it and ends the process.
[[noreturn]] void raise_escaping() {
  // This exception leaves through cannot_raise, which is noexcept, so the runtime calls the
  // terminate handler instead of looking for a catch.
  throw std::runtime_error("escaped");
}
void cannot_raise() noexcept {
  raise_escaping();
}

std::string id_text() {
  return std::to_string(platform::current_thread_id());
}

// The last flag alone decides whether the note is added. An empty path is not left out: it gives
// ":0:0:" with nothing before the first colon.
TEST(FailureReport, FormatsTheReport) {
  EXPECT_EQ(runner::format_failure_report("main", 4242, "boom", "a/b.cpp", 3, 9, false),
            "\nthread 'main' (4242) panicked at " + native("a/b.cpp") + ":3:9:\nboom\n");
  EXPECT_EQ(runner::format_failure_report("t", 1, "line one\nline two", "", 0, 0, true),
            "\nthread 't' (1) panicked at :0:0:\nline one\nline two\n" + kNote);
  // Context lines go between the failure's text and the note.
  EXPECT_EQ(
      runner::format_failure_report("t", 1, "boom", "c.cpp", 2, 3, true,
                                    "context: outer\ncontext: inner\n"),
      "\nthread 't' (1) panicked at c.cpp:2:3:\nboom\ncontext: outer\ncontext: inner\n" + kNote);
}

TEST(FailureReport, GoesToTheCaptureTargetForTheMainThread) {
  const std::string report = captured([] {
    runner::write_failure_report("it broke", runner::SourceLocation{"tests/x.cpp", 17, 5});
  });
  expect_report(report, "\nthread 'main' (" + id_text() + ") panicked at " + native("tests/x.cpp") +
                            ":17:5:\nit broke\n");
}

TEST(FailureReport, ReportsCaughtFailuresOfEveryType) {
  // The place used for exceptions that carry no location of their own. Failures raised through the
  // runner keep the place given at the raise, which is why the first two rows expect other files.
  runner::set_current_failure_place(runner::FailurePlace{"decl.cpp", 8, 2});
  struct Case {
    const char* label;
    std::function<void()> raise;
    // What report_caught_failure should return. Exactly one of text and type name is filled in,
    // depending on is_text.
    runner::RaisedFailure payload;
    std::string place;
    // The line in the written report. For a value without a text it names the type, although the
    // text of the returned payload is empty.
    std::string text;
  };
  const std::vector<Case> cases = {
      {"runner failure",
       [] {
         runner::fail("plain", runner::SourceLocation{"raise.cpp", 4, 7});
       },
       {true, "plain", {}},
       "raise.cpp:4:7",
       "plain"},
      {"equality failure",
       [] {
         runner::assert_eq(1, 2, "counts", {"eq.cpp", 9, 1});
       },
       {true, "assertion `left == right` failed: counts\n  left: 1\n right: 2", {}},
       "eq.cpp:9:1",
       "assertion `left == right` failed: counts\n  left: 1\n right: 2"},
      {"std exception",
       [] { throw std::logic_error("logic"); },
       {true, "an exception of type std::logic_error escaped the test: logic", {}},
       "decl.cpp:8:2",
       "an exception of type std::logic_error escaped the test: logic"},
      {"std exception of the test's own type",
       [] { throw Escaping("index 7 is past the end"); },
       {true,
        "an exception of type (anonymous namespace)::Escaping escaped the test: index 7 is past "
        "the end",
        {}},
       "decl.cpp:8:2",
       "an exception of type (anonymous namespace)::Escaping escaped the test: index 7 is past "
       "the end"},
      {"int",
       [] { throw 7; },
       {false, {}, "int"},
       "decl.cpp:8:2",
       "non-text failure payload of type int"},
      {"own type",
       [] { throw Payload{}; },
       {false, {}, "(anonymous namespace)::Payload"},
       "decl.cpp:8:2",
       "non-text failure payload of type (anonymous namespace)::Payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    runner::RaisedFailure got;
    const std::string report = captured([&] {
      try {
        c.raise();
        ADD_FAILURE() << "nothing raised";
      } catch (...) {
        // Takes no argument and works on the exception being handled, so it has to be called
        // inside the catch block.
        got = runner::report_caught_failure();
      }
    });
    EXPECT_EQ(got.is_text, c.payload.is_text);
    EXPECT_EQ(got.text, c.payload.text);
    EXPECT_EQ(got.type_name, c.payload.type_name);
    expect_report(report, "\nthread 'main' (" + id_text() + ") panicked at " + c.place + ":\n" +
                              c.text + "\n");
  }
  // Without this a later test in the same process would still find decl.cpp as its failure place.
  runner::set_current_failure_place(std::nullopt);
}

TEST(FailureReport, NamedThreadsReportTheirFullName) {
  struct Case {
    std::optional<std::string> name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {std::string("a_worker_named_well_beyond_fifteen_bytes"),
       "a_worker_named_well_beyond_fifteen_bytes"},
      {std::string("short"), "short"},
      {std::nullopt, "<unnamed>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::uint64_t thread_id = 0;
    auto buffer = std::make_shared<CaptureBuffer>();
    // Set before the launch, because a new thread starts with the capture target of the thread
    // that starts it.
    runner::set_capture_target(buffer);
    auto entry = [&thread_id] {
      thread_id = platform::current_thread_id();
      runner::fail("named", runner::SourceLocation{"n.cpp", 1, 1});
    };
    // The entry point is a plain function pointer, so the closure travels as an untyped pointer
    // and is cast back inside. It lives on this stack, and the join below keeps it valid for as
    // long as the thread needs it.
    runner::ThreadLaunch launch = runner::launch_thread(
        c.name, [](void* f) { (*static_cast<decltype(entry)*>(f))(); }, &entry, nullptr);
    runner::set_capture_target(nullptr);
    ASSERT_TRUE(launch.handle.valid());
    // False because the body raised. Only after this join are the buffer and thread_id read, when
    // the thread can no longer write to them.
    EXPECT_FALSE(launch.handle.join());
    expect_report(buffer->contents(), "\nthread '" + c.shown + "' (" + std::to_string(thread_id) +
                                          ") panicked at n.cpp:1:1:\nnamed\n");
  }
}

TEST(FailureReport, WrapperInstallsAndRemovesTheTerminateHandler) {
  const std::terminate_handler before = std::get_terminate();
  runner::install_failure_report_wrapper();
  EXPECT_NE(std::get_terminate(), before);
  // If the second install stored the current handler as the previous one, the removal below would
  // put back the wrapper and not the handler from before.
  runner::install_failure_report_wrapper();  // a second install keeps the first's previous
  runner::remove_failure_report_wrapper();
  EXPECT_EQ(std::get_terminate(), before);
}

// ---- in fresh processes: settings read once per process, exits -----------

// Each case runs in a re-executed child, so settings read once per process
// are read afresh there.
class FailureReportDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_style_ = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program anew instead of going on from a fork of the
    // present state. The old value is put back in TearDown so that other death tests keep their
    // style.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

 private:
  std::string saved_style_;
};

TEST_F(FailureReportDeathTest, TheNoteComesOnceInTheWholeProcess) {
  // The third failure is raised on another thread, which shows that the note is counted for the
  // process and not for each thread. The child ends by itself with status 0, since reports alone
  // do not end the process.
  EXPECT_EXIT(
      {
        runner::write_failure_report("first", runner::SourceLocation{"a.cpp", 1, 1});
        runner::write_failure_report("second", runner::SourceLocation{"a.cpp", 2, 1});
        runner::ThreadHandle t = runner::spawn_thread([] {
          runner::fail("third", runner::SourceLocation{"a.cpp", 3, 1});
        });
        t.join();
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      satisfies(
          [](const std::string& err) {
            return count(err, "panicked at a.cpp:") == 3 && count(err, kNote) == 1 &&
                   err.find("first\n" + kNote) != std::string::npos &&
                   err.find("stack backtrace") == std::string::npos;
          },
          "three reports, the note once after the first"));
}

TEST_F(FailureReportDeathTest, BacktraceSettingSelectsTheBacktrace) {
  struct Case {
    const char* value;
    // Whether the backtrace is cut down and ends with the hint on how to see every frame. Only
    // "full" shows them all; "1" and also "yes" give the short form.
    bool shortened;
  };
  for (const Case& c : {Case{"full", false}, Case{"1", true}, Case{"yes", true}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EXIT(
        {
          runner::apply_backtrace_setting(
              test_support::fake_settings({{runner::kBacktraceSetting, c.value}}));
          runner::ThreadHandle t = runner::spawn_thread([] {
            runner::fail("deep", runner::SourceLocation{"d.cpp", 4, 2});
          });
          t.join();
          std::exit(0);
        },
        testing::ExitedWithCode(0),
        satisfies(
            [&](const std::string& err) {
              // The hint has to be there exactly when the backtrace is shortened. The one-time
              // note must be missing in every case, as it only advises turning on what is already
              // on.
              const bool hint = err.find("=full` to see every frame.\n") != std::string::npos;
              return err.find(") panicked at d.cpp:4:2:\ndeep\nstack backtrace:\n") !=
                         std::string::npos &&
                     err.find(kNote) == std::string::npos && hint == c.shortened;
            },
            "a report followed by a backtrace"));
  }
}

TEST(FailureReport, InternalFailureReportsToStandardError) {
  // Even with a capture target the report goes to the console.
  const auto buffer = std::make_shared<CaptureBuffer>();
  // Set only to show that it is passed over: the buffer has to be empty at the end.
  runner::set_capture_target(buffer);
  testing::internal::CaptureStderr();
  runner::write_internal_failure(runner::InternalError(
      "the runner cannot go on", runner::SourceLocation{"runner/x.cpp", 10, 3}));
  const std::string err = testing::internal::GetCapturedStderr();
  runner::set_capture_target(nullptr);
  // The dot between the directory and the file matches either path separator. The check after it
  // then looks for the platform's own form.
  EXPECT_TRUE(std::regex_search(
      err, std::regex("^\\nthread 'main' \\([0-9]+\\) panicked at runner.x\\.cpp:10:3:\\n"
                      "the runner cannot go on\\n")))
      << err;
  EXPECT_NE(err.find(native("runner/x.cpp")), std::string::npos) << err;
  EXPECT_EQ(buffer->contents(), "");
}

TEST_F(FailureReportDeathTest, UncatchableFailureShowsTheCapturedBytesThenTheReport) {
  EXPECT_EXIT(
      {
        // Standard output joins standard error so the order of both shows.
        ::dup2(2, 1);
        runner::install_failure_report_wrapper();
        runner::set_capture_target(std::make_shared<CaptureBuffer>());
        runner::set_current_failure_place(runner::FailurePlace{"w.cpp", 6, 1});
        runner::print("captured before\n");
        cannot_raise();
      },
#if defined(_WIN32)
      // The C runtime's abort() ends the process with status 3.
      testing::ExitedWithCode(3),
#else
      testing::KilledBySignal(SIGABRT),
#endif
      satisfies(
          [](const std::string& err) {
            // The bytes still held in the buffer have to be written out before the process dies,
            // or they would be lost. Their position before the report keeps the order in which
            // things happened.
            const auto captured_at = err.find("captured before\n");
            const auto report_at = err.find("\nthread 'main' (");
            return captured_at != std::string::npos && report_at != std::string::npos &&
                   captured_at < report_at &&
                   err.find(
                       ") panicked at w.cpp:6:1:\nan exception could not be caught and "
                       "ends the process: escaped\n") != std::string::npos;
          },
          "the captured bytes, then the report"));
}

}  // namespace
