/*
 * Measures a closure in two phases: it first grows a batch until one batch lasts about a
 * millisecond, then times up to fifty batches of that size. Each sample is the nanoseconds per
 * iteration of one batch, and their summary ends up in stats_. Both phases count from the same
 * start, so the three-second budget covers them together. It is only checked between batches, so a
 * slow one can overrun it.
 */
#include "runner/bencher.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds kSampleTarget = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kTotalBudget = std::chrono::seconds(3);
constexpr std::size_t kMaxSamples = 50;
constexpr std::uint64_t kMaxIterations = std::uint64_t{1} << 40;

double elapsed_ns(Clock::time_point start, Clock::time_point end) {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
}

}  // namespace

void Bencher::keep_out_of_line(const void*) {}

Bencher::Stats summarize_samples(double* samples, std::size_t count) {
  Bencher::Stats stats;
  if (count == 0)
    return stats;
  // Sorts the caller's array in place; min, max and median are then read by position. With four
  // samples, mid is 2 and the median averages samples[1] and samples[2].
  std::sort(samples, samples + count);
  stats.measured = true;
  stats.min = samples[0];
  stats.max = samples[count - 1];
  const std::size_t mid = count / 2;
  stats.median = count % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
  for (std::size_t i = 0; i < count; ++i)
    stats.sum += samples[i];
  return stats;
}

void Bencher::measure(RunIterations run, void* context) {
  const Clock::time_point begin = Clock::now();
  const auto target = static_cast<double>(kSampleTarget.count());

  // Warm-up and calibration: grow the batch until one takes about a
  // millisecond (a slow closure settles at one iteration per sample).
  std::uint64_t iterations = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    run(context, iterations);
    const double took = elapsed_ns(start, Clock::now());
    if (took >= target || iterations >= kMaxIterations)
      break;
    if (Clock::now() - begin >= kTotalBudget)
      break;
    // Aim straight for the target, but never grow more than tenfold at once
    // so a noisy first reading cannot overshoot badly.
    const double factor = took <= 0 ? 10.0 : std::min(10.0, target / took * 1.1);
    const auto next = static_cast<std::uint64_t>(static_cast<double>(iterations) * factor);
    // The floor of iterations + 1 guarantees progress: one iteration taking 0.9 ms gives a factor
    // of about 1.22, which truncates back to 1.
    iterations = std::min(kMaxIterations, std::max(iterations + 1, next));
  }

  std::vector<double> samples;
  samples.reserve(kMaxSamples);
  while (samples.size() < kMaxSamples) {
    const Clock::time_point start = Clock::now();
    run(context, iterations);
    const Clock::time_point end = Clock::now();
    samples.push_back(elapsed_ns(start, end) / static_cast<double>(iterations));
    // Tested after the push, so there is one sample even when calibration used up the budget.
    if (end - begin >= kTotalBudget)
      break;
  }
  stats_ = summarize_samples(samples.data(), samples.size());
}

}  // namespace runner
