// The benchmark driver that a RUNNER_BENCH function receives as `bencher`.
//
//   RUNNER_BENCH(parse_small_message) {
//     bencher.bytes = message.size();  // optional: gives a throughput figure
//     bencher.iter([&] { return parse(message); });
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace runner {

class Bencher {
 public:
  // How iter() treats the closure: timed over many iterations, or run
  // exactly once like a test (no statistics).
  enum class Mode { Measure, Once };

  // Per-iteration figures in nanoseconds; all zero until iter() has timed.
  struct Stats {
    bool measured = false;
    double median = 0;
    double min = 0;
    double max = 0;
    double sum = 0;  // of the samples
  };

  explicit Bencher(Mode mode = Mode::Measure) : mode_(mode) {}

  // Bytes the closure processes per iteration (0: no throughput figure).
  std::uint64_t bytes = 0;

  // Times `f`: a warm-up that also picks how many iterations make a sample
  // of about a millisecond, then up to 50 samples within about 3 seconds.
  // Whatever `f` returns is kept alive so the work cannot be optimised away.
  template <class F>
  void iter(F&& f) {
    using Fn = std::remove_reference_t<F>;
    if (mode_ == Mode::Once) {
      call_once_kept(f);
      return;
    }
    measure(
        [](void* context, std::uint64_t iterations) {
          Fn& fn = *static_cast<Fn*>(context);
          for (std::uint64_t i = 0; i < iterations; ++i)
            call_once_kept(fn);
        },
        const_cast<void*>(static_cast<const void*>(&f)));
  }

  const Stats& stats() const { return stats_; }

 private:
  using RunIterations = void (*)(void* context, std::uint64_t iterations);

  template <class Fn>
  static void call_once_kept(Fn& fn) {
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
    } else {
      auto&& result = fn();
      keep(&result);
    }
  }

  static void keep(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : : "r"(p) : "memory");
#else
    keep_out_of_line(p);
#endif
  }
  static void keep_out_of_line(const void* p);

  void measure(RunIterations run, void* context);

  Mode mode_;
  Stats stats_;
};

// Median, minimum, maximum and sum of `count` samples (reordered in place).
Bencher::Stats summarize_samples(double* samples, std::size_t count);

}  // namespace runner
