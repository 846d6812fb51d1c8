/*
 * Builds the timeout error, choosing seconds when the milliseconds divide evenly: 2000 gives "2
 * s", 1500 gives "1500 ms".
 */
#include "platform/timeout_error.hpp"

namespace platform {

OsError timed_out_error(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  std::string text = "timed out after ";
  if (ms % 1000 == 0) {
    text += std::to_string(ms / 1000) + " s";
  } else {
    text += std::to_string(ms) + " ms";
  }
  return OsError{std::make_error_code(std::errc::timed_out), std::move(text)};
}

}  // namespace platform
