// The state the threads of one running test share, set up on the thread
// that runs its body.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runner/run/execution.hpp"

namespace runner {

struct SharedTestState;

// While it lives, the calling thread runs for one test: its failed checks
// are noted in the test's record, and its output is captured into the
// test's buffer unless `nocapture`. Threads it starts through the runner
// share both. One allocation per test holds the two.
class TestScope {
 public:
  explicit TestScope(bool nocapture);
  ~TestScope();
  TestScope(const TestScope&) = delete;
  TestScope& operator=(const TestScope&) = delete;

  // Ends capture and check recording on this thread. A failed check counts
  // as the test's failure when its body raised none (`failure` is empty).
  void done(std::optional<RaisedFailure>& failure);
  // The bytes captured so far.
  std::string output();

 private:
  std::shared_ptr<SharedTestState> state_;
};

}  // namespace runner
