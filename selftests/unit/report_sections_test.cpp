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
using report_test::kept;
using report_test::test_named;
using runner::RunSummary;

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
  std::string pretty;
  std::string terse;  // empty: the pretty report's text
};

std::vector<Case> section_cases() {
  std::vector<Case> cases;
  {
    // In the order the tests finished; the name list is sorted, the blocks
    // are not, and a block's bytes are shown as UTF-8 text.
    RunSummary s = counted(0, 3);
    s.failures = {{kept(test_named("zeta")), "line one\n"},
                  {kept(test_named("alpha")), ""},
                  {kept(test_named("mid")), "bad \xff byte\nnote: expected failure"}};
    cases.push_back(
        {"failures with and without output", s,
         "\nfailures:\n"
         "\n"
         "---- zeta stdout ----\nline one\n\n"
         "---- mid stdout ----\nbad \xef\xbf\xbd byte\nnote: expected failure\n"
         "\nfailures:\n"
         "    alpha\n    mid\n    zeta\n"
         "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out\n\n",
         ""});
  }
  {
    RunSummary s = counted(0, 1);
    s.failures = {{kept(test_named("t")), ""}};
    s.exec_time = 7ms;
    cases.push_back({"a failure without output, and the run's time", s,
                     "\nfailures:\n\nfailures:\n    t\n"
                     "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 "
                     "filtered out; finished in 0.01s\n\n",
                     ""});
  }
  {
    RunSummary s = counted(1, 1);
    s.show_output = true;
    s.successes = {{kept(test_named("good")), "g"}};
    s.failures = {{kept(test_named("bad")), "b\n"}};
    cases.push_back(
        {"successes shown, then failures", s,
         "\nsuccesses:\n\n---- good stdout ----\ng\n\nsuccesses:\n    good\n"
         "\nfailures:\n\n---- bad stdout ----\nb\n\n\nfailures:\n    bad\n"
         "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n",
         ""});
  }
  {
    // Only the pretty report lists the tests over their time limit; the
    // terse one writes its (empty) failures section all the same.
    RunSummary s = counted(2, 1, 9);
    s.total = 4;
    s.show_output = true;
    s.successes = {{kept(test_named("quiet")), ""}, {kept(test_named("loud")), "hi\n"}};
    s.time_failures = {{kept(test_named("slow")), "took long\n"}};
    const std::string successes =
        "\nsuccesses:\n\n---- loud stdout ----\nhi\n\n\nsuccesses:\n    loud\n    quiet\n";
    const std::string result =
        "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 9 filtered out\n\n";
    cases.push_back({"time failures", s,
                     successes +
                         "\nfailures (time limit exceeded):\n\n---- slow stdout ----\ntook "
                         "long\n\n"
                         "\nfailures (time limit exceeded):\n    slow\n" +
                         result,
                     successes + "\nfailures:\n\nfailures:\n" + result});
  }
  {
    RunSummary s = counted(1, 0);
    s.successes = {{kept(test_named("loud")), "hi\n"}};
    cases.push_back(
        {"successes hidden without show-output", s,
         "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n", ""});
  }
  return cases;
}

TEST(ConsoleReportSections, PrettyAndTerseCloseARunWithItsSections) {
  for (const Case& c : section_cases()) {
    SCOPED_TRACE(c.label);
    {
      CapturedFile out;
      runner::PrettyReport report(out.stream(), {});
      const runner::RunVerdict verdict = report.run_finished({c.summary});
      EXPECT_FALSE(verdict.error);
      EXPECT_EQ(verdict.succeeded, c.summary.failed == 0);
      EXPECT_EQ(out.flushed(), c.pretty) << "pretty";
    }
    {
      CapturedFile out;
      runner::TerseReport report(out.stream(), {});
      const runner::RunVerdict verdict = report.run_finished({c.summary});
      EXPECT_FALSE(verdict.error);
      EXPECT_EQ(verdict.succeeded, c.summary.failed == 0);
      EXPECT_EQ(out.flushed(), c.terse.empty() ? c.pretty : c.terse) << "terse";
    }
  }
}

}  // namespace
