// Shared report pieces: grouped numbers, the bench samples text, the
// stream's write and flush rules, and the rendering of input/output errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os_error.hpp"
#include "report_fixtures.hpp"
#include "runner/report/console_report_common.hpp"
#include "runner/report/result_lists.hpp"

namespace {

using report_test::CapturedFile;

// Two decimals are kept, so 999.994 gives "999.99", and the first comma appears at 1000. Grouping
// ends at the billions: 1234567890123.25 becomes "1234,567,890,123.25", with everything above the
// third comma left as one leading group.
TEST(ReportCommon, GroupedNumber) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "0.00"},
      {12.5, "12.50"},
      {999.994, "999.99"},
      {1000, "1,000.00"},
      {1007.5, "1,007.50"},
      {2000000.5, "2,000,000.50"},
      {1000000000, "1,000,000,000.00"},
      {1234567890123.25, "1234,567,890,123.25"},
      {3000000007.5, "3,000,000,007.50"},
      {50000.25, "50,000.25"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::grouped_number(c.value), c.text) << c.text;
}

TEST(ReportCommon, BenchSamplesText) {
  struct Case {
    runner::BenchSummary summary;
    std::string text;
  };
  // The first value is right-aligned to 14 characters, so "12.50" gets nine spaces in front, while
  // the 18 characters of "123,456,789,012.50" are printed whole. The figure after "+/-" is the
  // third value less the second: 15.25 - 10 = 5.25, and 3001 - 1 = 3,000.00. The MB/s part is left
  // out when the last value is 0.
  const std::vector<Case> cases = {
      {{1000, 1000, 1000, 0, 0}, "      1,000.00 ns/iter (+/- 0.00)"},
      {{12.5, 10, 15.25, 0, 0}, "         12.50 ns/iter (+/- 5.25)"},
      {{2000000.5, 1, 3001, 0, 640}, "  2,000,000.50 ns/iter (+/- 3,000.00) = 640 MB/s"},
      {{123456789012.5, 0, 0, 0, 0}, "123,456,789,012.50 ns/iter (+/- 0.00)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::bench_samples_text(c.summary), c.text);
}

TEST(ReportCommon, ColoredWriteWithoutTerminalIsPlainAndFlushed) {
  CapturedFile out;
  runner::ReportStream stream = out.stream();
  EXPECT_FALSE(stream.has_terminal());
  // A status converts to true when it holds an error, hence ASSERT_FALSE for a write that
  // succeeded.
  ASSERT_FALSE(stream.colored("ok", runner::color::kGreen, true));
  EXPECT_EQ(out.flushed(), "ok");
  // Unlike colored() and plain(), write() leaves its bytes in the stdio buffer. CapturedFile is
  // fully buffered, so they reach the file at the explicit flush() below.
  ASSERT_FALSE(stream.write(" more"));
  EXPECT_EQ(out.flushed(), "ok");
  ASSERT_FALSE(stream.flush());
  EXPECT_EQ(out.flushed(), "ok more");
}

TEST(ReportCommon, ALineGoesOutWithOneFlushWhenItEnds) {
  CapturedFile out;
  // The readable terminal turns color 2 into "<2>" and a reset into "</>", so the escapes can be
  // compared as plain text.
  runner::ReportStream stream = out.stream(report_test::readable_terminal(out));
  {
    runner::ReportStream::Line line(stream);
    ASSERT_FALSE(stream.plain("test t ... "));
    ASSERT_FALSE(stream.colored("ok", runner::color::kGreen, true));
    ASSERT_FALSE(stream.plain("\n"));
    // While the Line is open, neither the colored write nor the newline flushes; a line that
    // leaked out in pieces would show up here.
    EXPECT_EQ(out.flushed(), "");
    // end() takes the status of the writes made so far; an empty one means success, and what it
    // returns then tells whether the closing flush worked.
    ASSERT_FALSE(line.end({}));
    EXPECT_EQ(out.flushed(), "test t ... <2>ok</>\n");
  }
  // After the line every write is flushed on its own again.
  ASSERT_FALSE(stream.plain("next"));
  EXPECT_EQ(out.flushed(), "test t ... <2>ok</>\nnext");
}

TEST(ReportCommon, ALineThatFailedReturnsItsErrorAndReleasesTheStream) {
  CapturedFile out;
  runner::ReportStream stream = out.stream();
  {
    runner::ReportStream::Line line(stream);
    ASSERT_FALSE(stream.plain("partial"));
    const runner::IoStatus failure = std::make_error_code(std::errc::broken_pipe);
    // The status handed in comes back unchanged, so a report can return the result of end()
    // directly and still pass on the first error.
    EXPECT_EQ(line.end(failure), failure);
  }
  {
    // Left without end(), as when a report returns early.
    runner::ReportStream::Line line(stream);
  }
  // This write is flushed at once only if both Lines above have let go of the stream. Had either
  // kept holding it, " and more" would still sit in the buffer.
  ASSERT_FALSE(stream.plain(" and more"));
  EXPECT_EQ(out.flushed(), "partial and more");
}

TEST(ReportCommon, WriteErrorCarriesTheSystemError) {
  // Any existing file will do: it is opened for reading, so writing to it fails with EBADF.
  std::FILE* read_only = std::fopen(PROJECT_SOURCE_DIR "/CMakeLists.txt", "rb");
  ASSERT_NE(read_only, nullptr);
  runner::ReportStream stream(read_only);
  const runner::IoStatus error = stream.plain("x");
  ASSERT_TRUE(error);
  EXPECT_EQ(error, platform::errno_error_code(EBADF));
  // The stream only borrows its FILE*, and whoever opened it closes it, as CapturedFile does in
  // its destructor.
  std::fclose(read_only);
}

TEST(ReportCommon, ColorRuleOfARun) {
  using runner::ColorChoice;
  struct Case {
    ColorChoice choice;
    bool nocapture;
    bool terminal;
    bool color;
  };
  // Always and Never settle the matter alone. Auto gives color when there is a terminal and
  // nocapture is off, so {Auto, true, true} stays plain.
  const std::vector<Case> cases = {
      {ColorChoice::Always, false, false, true}, {ColorChoice::Always, true, false, true},
      {ColorChoice::Never, false, true, false},  {ColorChoice::Auto, false, true, true},
      {ColorChoice::Auto, true, true, false},    {ColorChoice::Auto, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::run_uses_color(c.choice, c.nocapture, c.terminal), c.color)
        << static_cast<int>(c.choice) << c.nocapture << c.terminal;
  }
}

TEST(ReportCommon, DescribeIoError) {
#if defined(_WIN32)
  // The C runtime's numbers are not the system's there: named, not numbered.
  const std::string broken_pipe = " (C runtime error EPIPE)";
  const std::string no_such_file = " (C runtime error ENOENT)";
  const std::string is_a_directory = " (C runtime error EISDIR)";
#else
  // The numbers come from the platform's errno macros because they can differ between systems.
  const std::string broken_pipe = " (os error " + std::to_string(EPIPE) + ")";
  const std::string no_such_file = " (os error " + std::to_string(ENOENT) + ")";
  const std::string is_a_directory = " (os error " + std::to_string(EISDIR) + ")";
#endif
  EXPECT_EQ(runner::describe_io_error(platform::errno_error_code(EPIPE)),
            "Broken pipe" + broken_pipe);
  // This code is built from std::errc rather than through errno_error_code(), yet it has to read
  // the same way, number or name included.
  EXPECT_EQ(runner::describe_io_error(std::make_error_code(std::errc::no_such_file_or_directory)),
            "No such file or directory" + no_such_file);
  // Errors of other kinds read as their own message.
  const std::error_code future = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(runner::describe_io_error(future), future.message());
  // An error of a file the runner writes names the file first.
  EXPECT_EQ(runner::describe_io_error(
                runner::IoStatus(platform::errno_error_code(EISDIR), "out/r\xC3\xA9sults.xml")),
            "out/r\xC3\xA9sults.xml: Is a directory" + is_a_directory);
}

// The console reports' lists: each finished test under its outcome, a
// failure's message as a note after its output, passed tests only when kept.
TEST(ResultLists, FileEachTestUnderItsOutcome) {
  using runner::TestOutcome;
  // The descriptors are locals declared outside the loop because the lists keep pointers to them;
  // they must outlive every ResultLists that refers to them.
  const runner::TestDescriptor ok = report_test::test_named("ok");
  const runner::TestDescriptor bad = report_test::test_named("bad");
  const runner::TestDescriptor noted = report_test::test_named("noted");
  const runner::TestDescriptor slow = report_test::test_named("slow");
  const runner::TestDescriptor skipped = report_test::ignored_named("skipped");
  const runner::TestDescriptor bench = report_test::benchmark_named("bench");
  // Both settings run over the same tests, and only the expected successes() differ.
  for (const bool keep_successes : {false, true}) {
    runner::ResultLists lists(keep_successes);
    const std::string out = "out\n";
    lists.add({ok, TestOutcome::ok(), std::nullopt, out});
    lists.add({bad, TestOutcome::failed(), std::nullopt, out});
    lists.add({noted, TestOutcome::failed_with_message("why"), std::nullopt, out});
    lists.add({slow, TestOutcome::time_limit_exceeded(), std::nullopt, out});
    lists.add({skipped, TestOutcome::ignored(), std::nullopt, out});
    // A benchmark's result lands in none of the lists checked below, not even among the successes
    // when those are kept.
    lists.add({bench, TestOutcome::bench_result({}), std::nullopt, out});
    // The note is appended straight after the output, which here already ends in a newline:
    // "out\n" and "why" give "out\nnote: why". Without a message the output stands as it was.
    const runner::ResultList failures = {{&bad, "out\n"}, {&noted, "out\nnote: why"}};
    EXPECT_EQ(lists.failures(), failures);
    // A test over its time limit has a list of its own and is not repeated among the failures.
    EXPECT_EQ(lists.time_failures(), (runner::ResultList{{&slow, "out\n"}}));
    // Ignored tests are listed by descriptor alone, so the output passed with "skipped" does not
    // appear.
    EXPECT_EQ(lists.ignored(), std::vector<const runner::TestDescriptor*>{&skipped});
    const runner::ResultList kept_successes = {{&ok, "out\n"}};
    EXPECT_EQ(lists.successes(), keep_successes ? kept_successes : runner::ResultList{});
    EXPECT_EQ(lists.keeps_successes(), keep_successes);
  }
}

}  // namespace
