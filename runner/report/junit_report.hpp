// A JUnit XML document of the whole run, written on one line when the run
// ends, for build systems that collect test results.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"

namespace runner {

// The class word of a unit test whose name has no "::" part before it: it
// stands for the tested program's top level, which in C++ is the global
// namespace.
inline constexpr std::string_view kTopLevelClassWord = "global";

// The classname and name attributes of a test, from its kind and name.
std::pair<std::string, std::string> junit_class_and_name(const TestDescriptor& desc);

// Text as an attribute value (without the quotes): markup characters and
// tab, line break and carriage return as references, so that the document
// stays on one line and well formed.
std::string xml_attribute_text(std::string_view bytes);

// Text as CDATA sections: "]]>" and "<?" split across sections, each line
// break as the reference &#xA; between sections.
std::string cdata_text(std::string_view text);

class JunitReport : public ReportSink {
 public:
  explicit JunitReport(ReportStream stream);

  IoStatus run_started(std::size_t total, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_started(const TestDescriptor& desc) override;
  IoStatus test_running_long(const TestDescriptor& desc,
                             std::chrono::milliseconds running_for) override;
  IoStatus test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                         std::optional<Duration> exec_time, const std::string& output,
                         const RunSummary& summary) override;
  RunVerdict run_finished(const RunSummary& summary) override;

 private:
  struct Result {
    TestDescriptor desc;
    TestOutcome outcome;
    Duration duration;
    std::string output;
  };

  ReportStream stream_;
  std::vector<Result> results_;
};

}  // namespace runner
