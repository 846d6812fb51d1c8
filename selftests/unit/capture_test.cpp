/*
 * Routes what a thread prints into a shared buffer and checks who receives it. The capture target
 * is a shared pointer held per thread: stream output and the runner's own print functions follow
 * it, and without one they reach the console. Threads started through runner::spawn_thread take
 * over the starter's target, while a plain std::thread starts with none. A test that sets a target
 * has to clear it again, or it would leak into the next test on the same thread.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runner/capture.hpp"
#include "runner/runner.hpp"

namespace {

using runner::CaptureBuffer;
using runner::CaptureTarget;

// Sets a capture target for the scope and clears it afterwards.
class ScopedCapture {
 public:
  // The buffer is shared between this object and the thread's target, so contents() stays readable
  // whatever happens to the target.
  ScopedCapture() : buffer_(std::make_shared<CaptureBuffer>()) {
    runner::set_capture_target(buffer_);
  }
  // Runs on an early return from a failed ASSERT as well. It clears the target and does not
  // restore an earlier one, so scopes of this class must not be nested.
  ~ScopedCapture() { runner::set_capture_target(nullptr); }
  // A copy's destructor would clear the target while the original is still in use.
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;
  std::string contents() { return buffer_->contents(); }
  const CaptureTarget& buffer() const { return buffer_; }

 private:
  CaptureTarget buffer_;
};

TEST(Capture, EveryPrintPathOfTheThreadGoesIntoOneBufferInOrder) {
  ScopedCapture capture;
  std::cout << "cout " << 12345 << ' ' << 2.5 << '\n';
  std::cerr << "cerr" << std::endl;
  std::clog << "clog\n";
  runner::print("print\n");
  runner::eprint("eprint\n");
  std::cout.write("raw", 3).put('\n');
  EXPECT_EQ(capture.contents(), "cout 12345 2.5\ncerr\nclog\nprint\neprint\nraw\n");
}

TEST(Capture, WithoutATargetOutputReachesTheConsole) {
  auto buffer = std::make_shared<CaptureBuffer>();
  runner::set_capture_target(buffer);
  // Taking hands back the target and leaves the thread without one, as the next line confirms.
  EXPECT_EQ(runner::take_capture_target(), buffer);
  EXPECT_EQ(runner::capture_target(), nullptr);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::cout << "to out " << 7 << std::endl;
  runner::print("print out\n");
  std::cerr << "to err\n";
  runner::eprint("eprint err\n");
  // runner::print may leave text in the C library's buffer, so it is flushed before the captured
  // output is collected.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "to out 7\nprint out\n");
  EXPECT_EQ(err, "to err\neprint err\n");
  EXPECT_EQ(buffer->contents(), "");
}

TEST(Capture, TargetsArePerThreadAndInheritedOnlyThroughTheRunner) {
  ScopedCapture capture;
  runner::print("main\n");

  // A plain std::thread starts without a target: its output is not ours.
  auto other = std::make_shared<CaptureBuffer>();
  std::thread plain([&] {
    EXPECT_EQ(runner::capture_target(), nullptr);
    runner::set_capture_target(other);
    runner::print("other\n");
    runner::set_capture_target(nullptr);
  });
  plain.join();
  EXPECT_EQ(other->contents(), "other\n");

  // A runner thread starts with the starting thread's target, and so do the
  // threads it starts in turn.
  CaptureTarget seen;
  runner::ThreadHandle child = runner::spawn_thread([&] {
    seen = runner::capture_target();
    std::cout << "child\n";
    runner::ThreadHandle grandchild = runner::spawn_thread([] { runner::eprint("grandchild\n"); });
    // Joining here puts the grandchild's line before the child's end, which fixes the order
    // expected below.
    grandchild.join();
  });
  ASSERT_TRUE(child.join());
  EXPECT_EQ(seen, capture.buffer());
  EXPECT_EQ(capture.contents(), "main\nchild\ngrandchild\n");
}

TEST(Capture, ARunnerThreadStartedWithoutATargetHasNone) {
  bool had_target = true;
  runner::ThreadHandle child =
      runner::spawn_thread([&] { had_target = runner::capture_target() != nullptr; });
  ASSERT_TRUE(child.join());
  EXPECT_FALSE(had_target);
}

// Writes from many threads never mix: each one lands whole.
TEST(Capture, ConcurrentWritesStayWhole) {
  auto buffer = std::make_shared<CaptureBuffer>();
  constexpr int kThreads = 4;
  constexpr int kWrites = 500;
  std::vector<runner::ThreadHandle> threads;
  // Set before the threads start, because they inherit the target at their start.
  runner::set_capture_target(buffer);
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(runner::spawn_thread([t] {
      // One write each: a letter for the thread, repeated, and a newline.
      std::string line(40, static_cast<char>('a' + t));
      line += '\n';
      // Alternates between the two print paths, so they also compete with each other for the
      // buffer.
      for (int i = 0; i < kWrites; ++i) {
        if (i % 2 == 0) {
          runner::print(line);
        } else {
          std::cout << line;
        }
      }
    }));
  }
  // Clears this thread's target only; the running threads keep theirs.
  runner::set_capture_target(nullptr);
  for (auto& t : threads)
    ASSERT_TRUE(t.join());

  const std::string all = buffer->contents();
  std::map<char, int> lines;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(start, end - start);
    ASSERT_EQ(line.size(), 40u) << line;
    ASSERT_EQ(line, std::string(40, line[0])) << "mixed write: " << line;
    ++lines[line[0]];
    start = end + 1;
  }
  // Whole lines alone would not show a lost write, so the count per letter must come to 500 as
  // well.
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(lines[static_cast<char>('a' + t)], kWrites);
}

}  // namespace
