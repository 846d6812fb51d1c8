// Running one test through start_test, for the unit tests of execution,
// checks and context.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "runner/run/execution.hpp"
#include "runner/run/results_queue.hpp"
#include "runner/source_path.hpp"

namespace unit_fixtures {

inline runner::TestDescriptor plain(std::string name, std::function<runner::TestResult()> body) {
  runner::TestDescriptor d;
  d.name = std::move(name);
  d.source_path = "selftests/sample.cpp";
  d.start_line = 117;
  d.start_col = 4;
  d.end_line = 117;
  d.end_col = 46;
  d.test_kind = runner::Kind::Integration;
  d.body = runner::PlainTest{std::move(body)};
  return d;
}

// Starts a test, collects its one result, and joins its worker if any. The
// descriptor is kept with the result, which refers to it.
struct Started {
  std::unique_ptr<runner::TestDescriptor> desc;
  runner::FinishedTest finished;
  bool had_worker = false;
  bool worker_failed = false;
};

inline Started run_test(runner::TestDescriptor desc, const runner::RunnerOptions& options = {},
                        bool benchmarks_only = false, std::size_t number = 3) {
  runner::ResultsQueue results;
  Started s;
  s.desc = std::make_unique<runner::TestDescriptor>(std::move(desc));
  auto started = runner::start_test(options, benchmarks_only, number, *s.desc, results);
  if (!started) {
    ADD_FAILURE() << "not started: " << started.error().message;
    return s;
  }
  auto worker = std::move(started).value();
  // A hang guard only: the tests here finish in milliseconds.
  auto taken = results.take_until(runner::ResultsQueue::Clock::now() + std::chrono::seconds(60));
  if (!taken)
    ADD_FAILURE() << "no result arrived";
  if (taken)
    s.finished = std::move(*taken);
  if (worker) {
    s.had_worker = true;
    s.worker_failed = worker->join();
  }
  if (results.take_until(runner::ResultsQueue::Clock::now()))
    ADD_FAILURE() << "more than one result";
  return s;
}

// "\nthread 'NAME' (ID) panicked at FILE:LINE:COL:\nTEXT\n" at the start of
// `output`; returns ID.
inline std::uint64_t expect_report_head(const std::string& output, const std::string& name,
                                        const std::string& place, const std::string& text) {
  const std::regex head("^\\nthread '([^']*)' \\(([0-9]+)\\) panicked at ([^\\n]*):\\n");
  std::smatch m;
  if (!std::regex_search(output, m, head)) {
    ADD_FAILURE() << "no report head in: " << output;
    return 0;
  }
  EXPECT_EQ(m[1].str(), name);
  // Places are shown with the platform's path separator.
  EXPECT_EQ(m[3].str(), runner::with_native_separators(place));
  EXPECT_EQ(output.substr(static_cast<std::size_t>(m.length(0)), text.size() + 1), text + "\n");
  return std::stoull(m[2].str());
}

}  // namespace unit_fixtures
