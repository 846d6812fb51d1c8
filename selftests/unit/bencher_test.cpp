/*
 * Checks the benchmark timer from two sides: the statistics function is fed fixed samples with
 * known answers, and Bencher is run for real, where only relations between the figures can be
 * asserted. iter stores its statistics in the Bencher, so stats() shows them as unmeasured until
 * iter has run in the measuring mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/bencher.hpp"

namespace {

using runner::Bencher;

TEST(Bencher, SummarizesSamples) {
  struct Case {
    std::vector<double> samples;
    double median, min, max, sum;
  };
  const std::vector<Case> cases = {
      {{5}, 5, 5, 5, 5},
      {{9, 1, 5}, 5, 1, 9, 15},
      {{4, 1, 3, 2}, 2.5, 1, 4, 10},
      {{7, 7}, 7, 7, 7, 14},
  };
  // For {4, 1, 3, 2} the sorted order is 1, 2, 3, 4, so the median is (2 + 3) / 2 = 2.5. Each case
  // is copied, which gives the call a mutable buffer.
  for (Case c : cases) {
    SCOPED_TRACE(c.sum);
    const Bencher::Stats s = runner::summarize_samples(c.samples.data(), c.samples.size());
    EXPECT_TRUE(s.measured);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
    EXPECT_DOUBLE_EQ(s.sum, c.sum);
  }
  // A null pointer is accepted together with a count of 0.
  const Bencher::Stats none = runner::summarize_samples(nullptr, 0);
  EXPECT_FALSE(none.measured);
  EXPECT_EQ(none.median, 0);
  EXPECT_EQ(none.max, 0);
}

TEST(Bencher, MeasureModeTimesManyIterations) {
  Bencher b;
  long calls = 0;
  // There is no 'y' in the text, so find scans 256 characters per call.
  std::string text(256, 'x');
  b.iter([&] {
    ++calls;
    return text.find('y');
  });
  const Bencher::Stats& s = b.stats();
  ASSERT_TRUE(s.measured);
  // A sample holds about a millisecond of iterations; there are many.
  EXPECT_GT(calls, 50);
  EXPECT_GT(s.max, 0);
  EXPECT_LE(s.min, s.median);
  EXPECT_LE(s.median, s.max);
  EXPECT_GE(s.sum, s.max);
}

TEST(Bencher, OnceModeRunsTheClosureExactlyOnceWithoutStatistics) {
  Bencher b(Bencher::Mode::Once);
  int calls = 0;
  b.iter([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(b.stats().measured);
  EXPECT_EQ(b.stats().median, 0);
}

TEST(Bencher, NothingTimedWithoutIter) {
  Bencher b;
  b.bytes = 4096;
  EXPECT_FALSE(b.stats().measured);
  EXPECT_EQ(b.stats().median, 0);
  EXPECT_EQ(b.stats().max - b.stats().min, 0);
}

}  // namespace
