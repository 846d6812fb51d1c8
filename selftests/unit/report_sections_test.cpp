// The sections the pretty and the terse report close a run with (successes,
// failures, the summary line), byte for byte: one table of runs, each given
// to both reports, which print the same text save where a case says.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "report_fixtures.hpp"
#include "runner/report/pretty_report.hpp"
#include "runner/report/terse_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::CapturedFile;
using report_test::finish_tests;
using report_test::FinishedTest;
using report_test::kept;
using report_test::test_named;
using runner::RunSummary;
using runner::TestOutcome;

RunSummary counted(std::size_t passed, std::size_t failed, std::size_t filtered_out = 0) {
  RunSummary summary;
  summary.total = passed + failed;
  summary.passed = passed;
  summary.failed = failed;
  summary.filtered_out = filtered_out;
  return summary;
}

struct Case {
  const char* label;
  RunSummary summary;
  std::vector<FinishedTest> tests;  // handed to the report as finished, in order
  bool show_output;
  std::string pretty;
  std::string terse;  // empty: the pretty report's text
};

std::vector<Case> section_cases() {
  std::vector<Case> cases;
  // In the order the tests finished; the name list is sorted, the blocks
  // are not, a block's bytes are shown as UTF-8 text, and a failure's
  // message follows its output as a note.
  cases.push_back(
      {"failures with and without output",
       counted(0, 3),
       {{kept(test_named("zeta")), TestOutcome::failed(), "line one\n"},
        {kept(test_named("alpha")), TestOutcome::failed(), ""},
        {kept(test_named("mid")), TestOutcome::failed_with_message("expected failure"),
         "bad \xff byte\n"}},
       false,
       "\nfailures:\n"
       "\n"
       "---- zeta stdout ----\nline one\n\n"
       "---- mid stdout ----\nbad \xef\xbf\xbd byte\nnote: expected failure\n"
       "\nfailures:\n"
       "    alpha\n    mid\n    zeta\n"
       "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out\n\n",
       ""});
  {
    RunSummary s = counted(0, 1);
    s.exec_time = 7ms;
    cases.push_back({"a failure without output, and the run's time", s,
                     {{kept(test_named("t")), TestOutcome::failed(), ""}}, false,
                     "\nfailures:\n\nfailures:\n    t\n"
                     "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 "
                     "filtered out; finished in 0.01s\n\n",
                     ""});
  }
  cases.push_back(
      {"successes shown, then failures",
       counted(1, 1),
       {{kept(test_named("good")), TestOutcome::ok(), "g"},
        {kept(test_named("bad")), TestOutcome::failed(), "b\n"}},
       true,
       "\nsuccesses:\n\n---- good stdout ----\ng\n\nsuccesses:\n    good\n"
       "\nfailures:\n\n---- bad stdout ----\nb\n\n\nfailures:\n    bad\n"
       "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n",
       ""});
  {
    // Only the pretty report lists the tests over their time limit; the
    // terse one writes its (empty) failures section all the same.
    RunSummary s = counted(2, 1, 9);
    s.total = 4;
    const std::string successes =
        "\nsuccesses:\n\n---- loud stdout ----\nhi\n\n\nsuccesses:\n    loud\n    quiet\n";
    const std::string result =
        "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 9 filtered out\n\n";
    cases.push_back({"time failures", s,
                     {{kept(test_named("quiet")), TestOutcome::ok(), ""},
                      {kept(test_named("loud")), TestOutcome::ok(), "hi\n"},
                      {kept(test_named("slow")), TestOutcome::time_limit_exceeded(), "took long\n"}},
                     true,
                     successes +
                         "\nfailures (time limit exceeded):\n\n---- slow stdout ----\ntook "
                         "long\n\n"
                         "\nfailures (time limit exceeded):\n    slow\n" +
                         result,
                     successes + "\nfailures:\n\nfailures:\n" + result});
  }
  cases.push_back(
      {"successes hidden without show-output",
       counted(1, 0),
       {{kept(test_named("loud")), TestOutcome::ok(), "hi\n"}},
       false,
       "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n",
       ""});
  return cases;
}

// What `report` writes when the run of `c` ends, after its tests finished.
template <typename Report>
std::string closing_text(const Case& c) {
  CapturedFile out;
  Report report(out.stream(), {.show_output = c.show_output});
  const std::string before = finish_tests(report, out, c.tests);
  const runner::RunVerdict verdict = report.run_finished({c.summary});
  EXPECT_FALSE(verdict.error);
  EXPECT_EQ(verdict.succeeded, c.summary.failed == 0);
  return out.flushed().substr(before.size());
}

TEST(ConsoleReportSections, PrettyAndTerseCloseARunWithItsSections) {
  for (const Case& c : section_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(closing_text<runner::PrettyReport>(c), c.pretty) << "pretty";
    EXPECT_EQ(closing_text<runner::TerseReport>(c), c.terse.empty() ? c.pretty : c.terse)
        << "terse";
  }
}

}  // namespace
