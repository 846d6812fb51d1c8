// The ideal for tests that do real work: K long-lived threads share N units
// of about a millisecond of CPU each, taking the next unit as soon as they
// finish one. No thread is started per unit, so nothing is lost between
// units; a runner that starts one thread per test can only come close.
//   bench_long_lived_threads [N [K]]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/cpu_work.hpp"
#include "platform/thread.hpp"

namespace {

struct Units {
  std::size_t count;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
};

void burn_units(void* context) {
  Units* units = static_cast<Units*>(context);
  while (units->next.fetch_add(1, std::memory_order_relaxed) < units->count) {
    bench::burn_about_1ms();
    units->done.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Units units;
  units.count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
  const std::size_t threads = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2;
  std::vector<platform::NativeThread> started;
  for (std::size_t i = 0; i < threads; ++i) {
    const platform::ThreadStart s =
        platform::start_thread("burner", 2 * 1024 * 1024, burn_units, &units);
    if (!s.started) {
      std::fprintf(stderr, "cannot start thread: %s\n", s.error.description.c_str());
      return 1;
    }
    started.push_back(s.thread);
  }
  for (const platform::NativeThread& thread : started)
    platform::join_thread(thread);
  std::printf("%zu passed\n", units.done.load());
  return 0;
}
