// The floor the runner is measured against: a bare loop that runs N
// "tests", each on a new named thread with a 2 MiB stack, at most K in
// flight (K = 0: no threads at all, every test called inline). A test is
// trivial, or with "cpu" about a millisecond of CPU work.
//   bench_bare_threads [N [K [cpu]]]
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "bench/cpu_work.hpp"
#include "platform/thread.hpp"

namespace {

struct Finished {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::size_t> done;
};

using TestBody = void (*)();

struct Job {
  std::size_t index;
  TestBody body;
  Finished* finished;
};

void trivial_test() {}

void run_job(void* context) {
  Job* job = static_cast<Job*>(context);
  job->body();
  {
    std::lock_guard lock(job->finished->mutex);
    job->finished->done.push_back(job->index);
  }
  job->finished->ready.notify_one();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const std::size_t in_flight = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2;
  const TestBody body =
      argc > 3 && std::strcmp(argv[3], "cpu") == 0 ? bench::burn_about_1ms : trivial_test;
  if (in_flight == 0) {
    for (std::size_t i = 0; i < count; ++i)
      body();
    std::printf("%zu passed\n", count);
    return 0;
  }
  Finished finished;
  std::vector<Job> jobs(count);
  std::vector<platform::NativeThread> threads(count);
  std::size_t started = 0, running = 0, passed = 0;
  while (passed < count) {
    while (running < in_flight && started < count) {
      jobs[started] = Job{started, body, &finished};
      const std::string name = "t_" + std::to_string(started);
      const platform::ThreadStart s =
          platform::start_thread(name, 2 * 1024 * 1024, run_job, &jobs[started]);
      if (!s.started) {
        std::fprintf(stderr, "cannot start thread: %s\n", s.error.description.c_str());
        return 1;
      }
      threads[started] = s.thread;
      ++started;
      ++running;
    }
    std::size_t index;
    {
      std::unique_lock lock(finished.mutex);
      finished.ready.wait(lock, [&] { return !finished.done.empty(); });
      index = finished.done.front();
      finished.done.pop_front();
    }
    platform::join_thread(threads[index]);
    --running;
    ++passed;
  }
  std::printf("%zu passed\n", passed);
  return 0;
}
