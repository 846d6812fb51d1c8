#include "platform/stop_request.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

#ifndef _WIN32
// Each signal in a child process of its own, as the flag stays set.
TEST(StopRequestDeathTest, EachTerminationSignalSetsTheFlagInsteadOfEnding) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(
        {
          platform::catch_stop_requests();
          const bool before = platform::stop_requested();
          std::raise(signal_number);
          std::_Exit(!before && platform::stop_requested() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
  }
}
#endif

}  // namespace
