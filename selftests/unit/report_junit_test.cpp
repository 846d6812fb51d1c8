// The JUnit document: its one line, the test case rows, class and test
// names per kind, the CDATA form, and well-formedness for hostile names and
// outputs as judged by a real XML parser.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report_fixtures.hpp"
#include "runner/report/junit_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::benchmark_named;
using report_test::CapturedFile;
using report_test::ignored_named;
using report_test::test_named;
using runner::JunitReport;
using runner::RunSummary;
using runner::TestOutcome;

// Has no character that XML escapes, so it reads the same in the document as here.
const std::string kName = "stream_and_hook_check_deliver_exactly_once";
// No line break follows the declaration, as the suite continues on the same line.
const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// Ends with the only raw line break of the document. An expected document is kDeclaration,
// suite_open(), the rows and then kClosing.
const std::string kClosing = "<system-out/><system-err/></testsuite></testsuites>\n";

// One result to replay, with its members in the order in which test_finished takes them.
struct Finished {
  runner::TestDescriptor desc;
  TestOutcome outcome;
  std::optional<runner::Duration> time;
  std::string output;
};

// Builds the expected opening tag. The errors count is fixed at 0, and the space before the
// closing bracket belongs to the expected bytes.
std::string suite_open(std::size_t failures, std::size_t tests, std::size_t skipped) {
  return "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
         std::to_string(failures) + "\" tests=\"" + std::to_string(tests) + "\" skipped=\"" +
         std::to_string(skipped) + "\" >";
}

// Runs the report over `results` and returns the whole document.
std::string document(const std::vector<Finished>& results, bool show_output = false) {
  CapturedFile out;
  JunitReport report(out.stream(), show_output);
  // Starts from zero and is filled from the outcomes in the loop, so the failures and skipped
  // counts in the opening tag agree with the rows. The passed count is left alone, since the
  // document does not show it.
  RunSummary summary;
  summary.total = results.size();
  EXPECT_FALSE(report.run_started({results.size(), std::nullopt}));
  for (const Finished& f : results) {
    EXPECT_FALSE(report.test_started({f.desc}));
    // Start and long-running events are sent for each result although they must add nothing; the
    // comparison after the loop would expose any text they wrote.
    EXPECT_FALSE(report.test_running_long({f.desc, std::chrono::seconds(60)}));
    EXPECT_FALSE(report.test_finished({f.desc, f.outcome, f.time, f.output}));
    if (f.outcome.is_failure())
      ++summary.failed;
    if (f.outcome.kind == TestOutcome::Kind::Ignored)
      ++summary.ignored;
  }
  // The opening tag carries the totals, which are known only when the run ends, so neither the tag
  // nor a row may be out before run_finished.
  EXPECT_EQ(out.contents(), kDeclaration) << "nothing but the declaration before the end";
  const runner::RunVerdict verdict = report.run_finished({summary});
  EXPECT_FALSE(verdict.error);
  EXPECT_EQ(verdict.succeeded, summary.failed == 0);
  return out.flushed();
}

// Returns the first match in PATH order, or an empty path when there is none; callers test for
// that with empty().
std::filesystem::path find_xmllint() {
  const char* path = std::getenv("PATH");
  // getenv gives null when PATH is unset, and a stream must not be built from null, so two usual
  // directories stand in.
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / "xmllint";
    // An empty PATH entry would turn the candidate into plain "xmllint", looked up in the current
    // directory, so it is skipped.
    if (!dir.empty() && std::filesystem::exists(candidate))
      return candidate;
  }
  return {};
}

// Empty when the document is well formed, else the parser's complaint.
std::string xml_problems(const std::string& doc) {
  const std::filesystem::path xmllint = find_xmllint();
  // A missing parser gives a non-empty answer, so it cannot be mistaken for a well-formed
  // document.
  if (xmllint.empty())
    return "no xmllint";
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The clock reading keeps the files of successive calls apart.
  const std::string stamp =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::filesystem::path input = dir / ("junit_doc_" + stamp + ".xml");
  const std::filesystem::path errors = dir / ("junit_doc_" + stamp + ".err");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the parser opens it. Binary mode keeps the bytes as they are.
  std::ofstream(input, std::ios::binary) << doc;
  // --noout stops xmllint from printing the parsed document; its messages go to the second file,
  // which is read back below.
  const std::string command =
      xmllint.string() + " --noout '" + input.string() + "' 2>'" + errors.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream err_file(errors);
  std::string complaint((std::istreambuf_iterator<char>(err_file)),
                        std::istreambuf_iterator<char>());
  std::filesystem::remove(input);
  std::filesystem::remove(errors);
  // A failure without any message would otherwise come back as an empty string, which means well
  // formed.
  if (status != 0 && complaint.empty())
    complaint = "xmllint status " + std::to_string(status);
  // The exit status decides: text the parser printed while still succeeding is dropped.
  return status == 0 ? "" : complaint;
}

// GTEST_SKIP returns from this helper only. The calling test is marked as skipped but goes on, and
// byte comparisons it made before this call still count.
void expect_well_formed(const std::string& doc) {
  if (find_xmllint().empty())
    GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(xml_problems(doc), "") << doc;
}

TEST(JunitReport, OnePassingTest) {
  const std::string doc = document({{test_named(kName), TestOutcome::ok(), std::nullopt, ""}});
  // A result without a measured time gets time="0", since the attribute is written in either case.
  EXPECT_EQ(doc, kDeclaration + suite_open(0, 1, 0) +
                     "<testcase classname=\"integration\" name=\"" + kName + "\" time=\"0\"/>" +
                     kClosing);
  expect_well_formed(doc);
}

TEST(JunitReport, OkOutputOnlyWithShowOutput) {
  // One passing run is replayed with both settings; only the flag may make its output appear. The
  // line break in the output leaves CDATA as &#xA;, so the document stays on one line.
  const std::vector<Finished> run = {{test_named("t"), TestOutcome::ok(), 1500ms, "hi\n"}};
  EXPECT_EQ(document(run, false), kDeclaration + suite_open(0, 1, 0) +
                                      R"(<testcase classname="integration" name="t" time="1.5"/>)" +
                                      kClosing);
  const std::string shown = document(run, true);
  EXPECT_EQ(shown, kDeclaration + suite_open(0, 1, 0) +
                       R"(<testcase classname="integration" name="t" time="1.5"><system-out>)"
                       R"(<![CDATA[hi]]>&#xA;<![CDATA[]]></system-out></testcase>)" +
                       kClosing);
  expect_well_formed(shown);
}

TEST(JunitReport, FailingTestOutputInCdata) {
  // The text "]]>" would end a CDATA section early, so it is cut between "]]" and ">": the first
  // section ends after a]] and the next starts with >b. The output appears without show_output
  // because the test failed.
  const std::string doc =
      document({{test_named("t"), TestOutcome::failed(), std::nullopt, "a]]>b\n"}});
  EXPECT_EQ(doc, kDeclaration + suite_open(1, 1, 0) +
                     R"(<testcase classname="integration" name="t" time="0">)"
                     R"(<failure type="assert"/><system-out>)"
                     R"(<![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[]]>)"
                     R"(</system-out></testcase>)" +
                     kClosing);
  expect_well_formed(doc);
}

TEST(JunitReport, RowOfEachOutcome) {
  const runner::BenchSummary bench{10, 9, 11, 0.25, 0};
  struct Case {
    Finished finished;
    std::string row;
  };
  // A failure with no output has no system-out element, and a timeout leaves its output out even
  // when there is some. The benchmark takes its time from the fourth summary value, 0.25, not from
  // the missing measured time, and its tag closes with a space before the slash. An ignored test
  // has no row.
  const std::vector<Case> cases = {
      {{test_named("t"), TestOutcome::failed(), 2s, ""},
       R"(<testcase classname="integration" name="t" time="2"><failure type="assert"/></testcase>)"},
      {{test_named("t"), TestOutcome::failed_with_message("wanted \"x\"\nfound <y> & z"),
        std::nullopt, "o"},
       R"(<testcase classname="integration" name="t" time="0">)"
       R"(<failure message="wanted &quot;x&quot;&#xA;found &lt;y&gt; &amp; z" type="assert"/>)"
       R"(<system-out><![CDATA[o]]></system-out></testcase>)"},
      {{test_named("t"), TestOutcome::time_limit_exceeded(), 1500ms, "not shown"},
       R"(<testcase classname="integration" name="t" time="1.5"><failure type="timeout"/></testcase>)"},
      {{benchmark_named("b"), TestOutcome::bench_result(bench), std::nullopt, ""},
       R"(<testcase classname="benchmark::global" name="b" time="0.25" />)"},
      {{ignored_named("t", "why"), TestOutcome::ignored(), std::nullopt, ""}, ""},
  };
  for (const Case& c : cases) {
    const bool failed = c.finished.outcome.is_failure();
    const bool ignored = c.finished.outcome.kind == TestOutcome::Kind::Ignored;
    const std::string doc = document({c.finished});
    // The tests count is 1 for the ignored case too: it shows up in tests and skipped although its
    // row is empty.
    EXPECT_EQ(doc,
              kDeclaration + suite_open(failed ? 1 : 0, 1, ignored ? 1 : 0) + c.row + kClosing);
    expect_well_formed(doc);
  }
}

TEST(JunitReport, ClassAndTestNamePerKind) {
  struct Case {
    std::string name;
    runner::Kind kind;
    std::string class_name;
    std::string test_name;
  };
  // A unit name splits at its last "::", so outer::inner::check gives outer::inner and check; with
  // no separator the class is "global". A doc test name is trimmed and split at " - ", or gets the
  // class "doctest". The other two kinds keep the full name, even with "::" in it.
  const std::vector<Case> cases = {
      {"alone", runner::Kind::Unit, "global", "alone"},
      {"outer::inner::check", runner::Kind::Unit, "outer::inner", "check"},
      {"a::b", runner::Kind::Unit, "a", "b"},
      {" src/lib.cpp - thing (line 3) ", runner::Kind::DocTest, "src/lib.cpp", "thing (line 3)"},
      {"no separator", runner::Kind::DocTest, "doctest", "no separator"},
      {"x::y", runner::Kind::Integration, "integration", "x::y"},
      {"x::y", runner::Kind::Unknown, "unknown", "x::y"},
  };
  for (const Case& c : cases) {
    const auto [class_name, test_name] = runner::junit_class_and_name(test_named(c.name, c.kind));
    EXPECT_EQ(class_name, c.class_name) << c.name;
    EXPECT_EQ(test_name, c.test_name) << c.name;
  }
}

TEST(JunitReport, CdataForm) {
  struct Case {
    std::string text;
    std::string cdata;
  };
  const std::vector<Case> cases = {
      {"", "<![CDATA[]]>"},
      {"plain", "<![CDATA[plain]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      // Empty sections between line breaks go; the outer two stay.
      {"\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
      {"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
      {"esc \x1b[0m tab\t", "<![CDATA[esc \\u001b[0m tab\t]]>"},
      {"bad \xff", "<![CDATA[bad \xef\xbf\xbd]]>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::cdata_text(c.text), c.cdata) << c.cdata;
}

TEST(JunitReport, AttributeText) {
  struct Case {
    std::string text;
    std::string attribute;
  };
  // Line feed, carriage return and tab become references, because a parser turns raw ones in an
  // attribute into spaces. The apostrophe can stay, as the value is in double quotes. U+FFFE and
  // U+FFFF are valid UTF-8 but not XML characters, so they are spelled out; DEL is allowed and
  // passes.
  const std::vector<Case> cases = {
      {"plain_name::x", "plain_name::x"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"l1\nl2\r\tend", "l1&#xA;l2&#xD;&#x9;end"},
      {"\x01\x1b\x7f", "\\u0001\\u001b\x7f"},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\\ufffe\\uffff"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xef\xbf\xbd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::xml_attribute_text(c.text), c.attribute);
}

TEST(JunitReport, HostileNamesAndOutputsStayWellFormed) {
  // Mixes quotes, markup, a CDATA end, control characters, invalid bytes, a noncharacter and line
  // breaks in one string.
  const std::string hostile =
      "q\"uo'te & <angle> ]]> <? \x1b[31m\x01\x7f \xff\xfe \xef\xbf\xbf\r\n\t";
  std::vector<Finished> run;
  for (const runner::Kind kind : {runner::Kind::Unit, runner::Kind::DocTest,
                                  runner::Kind::Integration, runner::Kind::Unknown}) {
    // The "m::" and " - " parts give unit and doc test names a place to split, so hostile text can
    // reach both the class and the name.
    run.push_back(
        {test_named("m::" + hostile + " - " + hostile, kind), TestOutcome::ok(), 1ms, hostile});
    run.push_back({test_named(hostile, kind), TestOutcome::failed(), std::nullopt, hostile});
    run.push_back({test_named(hostile, kind), TestOutcome::failed_with_message(hostile),
                   std::nullopt, hostile});
    run.push_back({test_named(hostile, kind), TestOutcome::time_limit_exceeded(), 1s, hostile});
  }
  run.push_back(
      {benchmark_named(hostile), TestOutcome::bench_result({1, 1, 1, 3, 0}), std::nullopt, ""});
  // Output of passing tests is switched on so that it is parsed as well. If the first line break
  // is also the last character, there is no other one before it.
  const std::string doc = document(run, true);
  // The whole document is one line.
  EXPECT_EQ(doc.find('\n'), doc.size() - 1);
  expect_well_formed(doc);
}

TEST(JunitReport, OrdinaryNamesAreUnchanged) {
  // Searches for the row only, since the frame around it is compared elsewhere; 1 ms becomes
  // 0.001.
  const std::string doc =
      document({{test_named("mod::sub::case_1", runner::Kind::Unit), TestOutcome::ok(), 1ms, ""}});
  EXPECT_NE(doc.find(R"(<testcase classname="mod::sub" name="case_1" time="0.001"/>)"),
            std::string::npos)
      << doc;
}

TEST(JunitReport, TheParserCheckRejectsABrokenDocument) {
  // Guards the checks above: a document that is not well formed must be caught.
  if (find_xmllint().empty())
    GTEST_SKIP() << "xmllint is not installed";
  // The stray y after the closed attribute value and the raw escape character both break the XML
  // rules. The last document is a valid one, which shows that the check does not simply reject
  // everything.
  EXPECT_NE(xml_problems("<a name=\"x\"y\"/>"), "");
  EXPECT_NE(xml_problems("<a>\x1b</a>"), "");
  EXPECT_EQ(xml_problems("<a>&#xA;</a>"), "");
}

}  // namespace
