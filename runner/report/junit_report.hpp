// A JUnit XML document of the whole run, written on one line when the run
// ends, for build systems that collect test results.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/sink.hpp"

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

class JunitReport : public ReportSinkBase {
 public:
  // `show_output`: passed tests carry their output too.
  explicit JunitReport(ReportStream stream, bool show_output = false);

  IoStatus run_started(const RunStarted& event) override;
  IoStatus test_finished(const TestFinished& event) override;
  RunVerdict run_finished(const RunFinished& event) override;

 private:
  // What the document shows of one finished test.
  struct Row {
    std::string class_name;
    std::string test_name;
    TestOutcome::Kind kind = TestOutcome::Kind::Ok;
    std::string message;  // FailedWithMessage only
    double seconds = 0;   // the run time, or a benchmark's summed samples
    std::string output;   // only where the row shows it
  };

  static std::string row_text(const Row& row);

  ReportStream stream_;
  bool show_output_;
  std::vector<Row> rows_;
};

}  // namespace runner
