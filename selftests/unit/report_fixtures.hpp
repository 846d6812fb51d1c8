// Fixtures of the report tests: a stdio stream whose bytes they read back
// exactly (telling its flushed part from what still sits in its buffer),
// descriptors, a terminal description with readable escapes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"
#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/sink.hpp"
#include "runner/report/terminal.hpp"

namespace report_test {

class CapturedFile {
 public:
  CapturedFile() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("report_test_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    file_ = platform::open_c_stream(path_, "w+b");
    // Fully buffered, so that only an explicit flush moves bytes to the file.
    if (file_ != nullptr)
      std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
  }
  ~CapturedFile() {
    if (file_ != nullptr)
      std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  CapturedFile(const CapturedFile&) = delete;
  CapturedFile& operator=(const CapturedFile&) = delete;

  std::FILE* file() const { return file_; }

  runner::ReportStream stream(std::unique_ptr<runner::ReportTerminal> terminal = nullptr) const {
    return runner::ReportStream(file_, std::move(terminal));
  }

  // Bytes that have left the stdio buffer.
  std::string flushed() const {
    std::string bytes;
    if (std::FILE* reader = platform::open_c_stream(path_, "rb")) {
      char chunk[4096];
      std::size_t got = 0;
      while ((got = std::fread(chunk, 1, sizeof chunk, reader)) > 0)
        bytes.append(chunk, got);
      std::fclose(reader);
    }
    return bytes;
  }

  // Everything written so far, flushed or not.
  std::string contents() const {
    std::fflush(file_);
    return flushed();
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  char buffer_[1 << 16];
};

inline runner::TestDescriptor test_named(std::string name,
                                         runner::Kind kind = runner::Kind::Integration) {
  runner::TestDescriptor desc;
  desc.name = std::move(name);
  desc.test_kind = kind;
  desc.body = runner::PlainTest{[] { return runner::TestResult{}; }};
  return desc;
}

inline runner::TestDescriptor benchmark_named(std::string name) {
  runner::TestDescriptor desc = test_named(std::move(name), runner::Kind::Unit);
  desc.body = runner::Benchmark{[](runner::Bencher&) { return runner::TestResult{}; }};
  return desc;
}

inline runner::TestDescriptor ignored_named(std::string name,
                                            std::optional<std::string> message = std::nullopt) {
  runner::TestDescriptor desc = test_named(std::move(name));
  desc.ignore = true;
  desc.ignore_message = std::move(message);
  return desc;
}

// A descriptor kept for the rest of the test program, for reports, whose
// result lists point at their tests' descriptors.
inline const runner::TestDescriptor* kept(runner::TestDescriptor desc) {
  static std::deque<runner::TestDescriptor> descriptors;
  descriptors.push_back(std::move(desc));
  return &descriptors.back();
}

// A test handed to a report as finished: its descriptor, outcome and output.
struct FinishedTest {
  const runner::TestDescriptor* desc;
  runner::TestOutcome outcome;
  std::string output;
};

// Hands each test to `report` as finished, in order, and returns everything
// written so far: what the report writes when the run ends follows it.
inline std::string finish_tests(runner::ReportSink& report, const CapturedFile& out,
                                const std::vector<FinishedTest>& tests) {
  for (const FinishedTest& test : tests) {
    if (report.test_finished({*test.desc, test.outcome, std::nullopt, test.output}))
      return "<test_finished failed>";
  }
  return out.contents();
}

// Color n shows as "<n>", a reset as "</>".
inline runner::TerminalDescription readable_description(int colors = 8) {
  runner::TerminalDescription d;
  d.colors = colors;
  d.setaf = "<%p1%d>";
  d.setab = "[%p1%d]";
  d.sgr0 = "</>";
  return d;
}

inline std::unique_ptr<runner::ReportTerminal> readable_terminal(const CapturedFile& out) {
  return std::make_unique<runner::CapabilityTerminal>(out.file(), readable_description());
}

}  // namespace report_test
