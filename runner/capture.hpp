// Output capture: the bytes a test prints go into its capture buffer
// instead of reaching the console.
//
// What is captured, while the writing thread has a capture target:
//   - writes through std::cout, std::cerr and std::clog;
//   - runner::print and runner::eprint;
//   - the failure report of a failure raised on that thread.
// What is NOT captured:
//   - C stdio (printf, puts, fwrite on stdout/stderr, ...);
//   - writes to the raw descriptors 1 and 2 (write(2) and the like);
//   - anything a child process prints, even when it shares the descriptors;
//   - threads started with plain std::thread or pthread_create: only threads
//     started through runner::spawn_thread inherit the starting thread's
//     target (there is no portable hook on every thread start).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runner {

// A growable byte buffer behind a lock. Shared by the test's worker, every
// thread that inherited it, and the failure-report wrapper; it lives as
// long as any of them holds it.
class CaptureBuffer {
 public:
  // Appends one write whole, so bytes of different writes never mix.
  void append(std::string_view bytes);
  // A copy of everything written so far.
  std::string contents();
  // Like contents(), but gives up instead of waiting when the lock is held
  // (used when the process is going down and the holder may never return).
  bool try_contents(std::string& out);

 private:
  std::mutex mutex_;
  std::string bytes_;
};

using CaptureTarget = std::shared_ptr<CaptureBuffer>;

// The calling thread's capture target (null when it has none).
CaptureTarget capture_target();
// Sets the calling thread's target; a null target turns capture off. The
// first non-null target installs the stream redirection.
void set_capture_target(CaptureTarget target);
// Clears the calling thread's target and returns what it was.
CaptureTarget take_capture_target();

// Replaces the buffers of std::cout, std::cerr and std::clog, once per
// process, with ones that follow the writing thread's capture target and
// write to stdout or stderr when it has none (as text to a Windows console,
// platform/console_text.hpp). Install it before
// other threads write through those streams.
void install_stream_redirection();

// Appends to the calling thread's capture target; false (nothing written)
// when the thread has none.
bool write_to_capture_target(std::string_view bytes);

}  // namespace runner
