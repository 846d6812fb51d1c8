/*
 * Installs one shared allocation as the calling thread's capture and check targets, and turns the
 * first failed check into the test's failure once `done` has cleared them.
 */
#include "runner/test_scope.hpp"

#include "runner/capture.hpp"
#include "runner/checks.hpp"

namespace runner {

struct SharedTestState {
  CaptureBuffer output;
  CheckRecord checks;
};

TestScope::TestScope(bool nocapture) : state_(std::make_shared<SharedTestState>()) {
  // Aliasing pointers: both targets keep the one allocation alive.
  if (!nocapture)
    set_capture_target(CaptureTarget(state_, &state_->output));
  set_check_target(CheckTarget(state_, &state_->checks));
}

TestScope::~TestScope() = default;

void TestScope::done(std::optional<RaisedFailure>& failure) {
  set_capture_target(nullptr);
  set_check_target(nullptr);
  if (failure)
    return;
  if (std::optional<std::string> text = state_->checks.first_failure())
    failure = RaisedFailure{true, std::move(*text), {}};
}

// Still works after `done`, because state_ keeps the buffer alive when the thread's target is
// gone.
std::string TestScope::output() {
  return state_->output.contents();
}

}  // namespace runner
