// vesk under the limits a shell can set on it: a send that cannot write its
// state within the file-size limit (`ulimit -f`) must say so and fail, not
// die silently of SIGXFSZ. POSIX only: Windows has no such limit.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_posix.hpp"
#include "platform/temp_dir.hpp"

namespace {

struct Ran {
  int exit_code = -1;
  int signal = 0;
  std::string err;
};

// `vesk send CH racesender` with `body` on its input, in `home`, under a
// file-size limit of `blocks` (the shell's 512-byte blocks).
Ran send_limited(const platform::TempDir& home, int blocks, const std::string& body) {
  const std::string home_text = platform::path_to_utf8(home.path());
  platform::Command command;
  command.program = "/bin/sh";
  command.args = {"-c",         "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
                  VESK_PROGRAM, "send",
                  "limits",     "racesender"};
  command.env = {{"HOME", home_text},
                 {"USERPROFILE", home_text},
                 {"ZAF_HOME", platform::path_to_utf8(home.path() / ".zaf")}};
  command.stdin_mode = platform::Stdio::Pipe;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  auto spawned = platform::spawn(command);
  if (!spawned) {
    ADD_FAILURE() << spawned.error().description;
    return {};
  }
  platform::Child child = std::move(spawned).value();
  // A child that died before reading its input makes this write fail;
  // the exit status below tells why.
  (void)child.stdin_pipe->write_all(body);
  child.stdin_pipe.reset();
  // A hang guard only.
  auto outputs = platform::read_both_to_end(&*child.stdout_pipe, &*child.stderr_pipe,
                                            std::chrono::seconds(60));
  Ran ran;
  if (outputs)
    ran.err = outputs.value().err;
  else
    (void)child.kill();
  auto status = child.wait();
  if (status) {
    ran.exit_code = status.value().code;
    ran.signal = platform::ending_signal(status.value());
  }
  return ran;
}

TEST(VeskLimits, ASendOverTheFileSizeLimitFailsWithAMessage) {
  struct Case {
    const char* label;
    bool state_exists;  // a send without the limit ran first
    int blocks;
    std::size_t body_bytes;
  };
  const Case cases[] = {
      {"no state can be created", false, 0, 10},
      {"the state cannot grow", true, 1, 256 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto home = platform::TempDir::create("vesk_limits_");
    ASSERT_TRUE(home.ok()) << home.error().description;
    if (c.state_exists) {
      const Ran first = send_limited(home.value(), 1 << 20, "first");
      ASSERT_EQ(first.exit_code, 0) << first.err;
    }
    const Ran ran = send_limited(home.value(), c.blocks, std::string(c.body_bytes, 'x'));
    EXPECT_EQ(ran.signal, 0);
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_NE(ran.err.find("vesk"), std::string::npos) << ran.err;
  }
}

}  // namespace

#endif
