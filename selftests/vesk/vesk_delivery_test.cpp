// Delivery: every stored message reaches exactly one of the delivery paths
// (the stream listener, a hook check, a one-shot poll), none is lost, and
// listeners end when asked.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "selftests/vesk/vesk_driver.hpp"

namespace vesk_test {
namespace {

// A pulse so long that, after its first (empty) pulse, a listener delivers
// nothing by itself during a test: what it is sent waits for a hook check.
const std::string kIdlePulse = "600000";

TEST(VeskDelivery, HookCheckPrintsEachMessageOnceAsOneEscapedLine) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  std::string session = home.session_of("ch");

  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"plain words", "[ch] alice: plain words"},
      {"two\nlines\n", "[ch] alice: two\\nlines"},  // one trailing newline goes
      {"kept\n\n", "[ch] alice: kept\\n"},          // only one
      {"windows\r\n", "[ch] alice: windows"},       // a CRLF line end goes too
      {"kept\r\n\r\n", "[ch] alice: kept\\r\\n"},   // but only one
      {"lone\r", "[ch] alice: lone\\r"},            // a bare CR is no line end
      {"mixed\n\r\n", "[ch] alice: mixed\\n"},
      {"back\\slash", "[ch] alice: back\\\\slash"},       // escapes stay unambiguous
      {"tab\tcr\r\x01", "[ch] alice: tab\\tcr\\r\\x01"},  // control characters
      {"h\xc3\xa9llo", "[ch] alice: h\xc3\xa9llo"},       // other text unchanged
      // Bytes both ways: no line-end translation, and Ctrl+Z is no end of input.
      {"crlf\r\nctrl-z\x1a after", "[ch] alice: crlf\\r\\nctrl-z\\x1a after"},
  };
  std::string expected;
  for (const auto& [body, line] : bodies) {
    RunResult sent = home.send("ch", "alice", body);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    expected += line + "\n";
  }
  RunResult first = home.hook_check(session);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, expected);
  EXPECT_EQ(first.err, "");

  // Claimed messages are gone for every path: a second hook check, a
  // one-shot poll and the listener itself get nothing.
  RunResult second = home.hook_check(session);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(home.run({"poll", "ch"}).out, "");

  RunResult stopped = home.run({"stop", "ch"});
  EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
  EXPECT_EQ(listener->wait_exit(), 0);
  EXPECT_EQ(listener->out(), "");
}

TEST(VeskDelivery, HookCheckFindsTheSessionByInputThenEnvironment) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  std::string session = home.session_of("ch");
  struct Case {
    std::string name;
    std::string input;
    std::string env_id;
    bool delivers;
    std::string complaint;
  };
  const std::vector<Case> cases = {
      {"id in the input", R"({"session_id":")" + session + R"("})", "", true, ""},
      {"empty input, id in the environment", "", session, true, ""},
      {"input without the member", R"({"other":1})", session, true, ""},
      {"input that is not JSON", "not json", session, true, "not JSON"},
      {"foreign id in the input, ours in the environment", R"({"session_id":"agent-7"})", session,
       true, ""},
      {"unknown id", R"({"session_id":"nobody"})", "", false, "unknown session 'nobody'"},
      {"no id at all", "{}", "", false, "no session id"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = "message " + std::to_string(++n);
    ASSERT_EQ(home.send("ch", "bob", body).exit_code, 0);
    RunResult result = home.run({"hook-check"}, c.input, {{"VESK_SESSION_ID", c.env_id}});
    EXPECT_EQ(result.exit_code, 0);
    if (c.delivers) {
      EXPECT_EQ(result.out, "[ch] bob: " + body + "\n");
    } else {
      EXPECT_EQ(result.out, "");
      // What was not delivered is still there for the next path.
      EXPECT_EQ(home.hook_check(session).out, "[ch] bob: " + body + "\n");
    }
    if (!c.complaint.empty()) {
      EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    }
  }
}

// One channel whatever the ASCII case of its name, in every command; kept,
// directory and info file too, under the spelling it was first used with.
TEST(VeskDelivery, ChannelNamesIgnoreAsciiCase) {
  Home home;
  auto listener = home.listen({"poll", "fOO", "listen", "--pulse-interval", kIdlePulse});
  const std::string session = home.session_of("fOO");
  for (const char* spelling : {"Foo", "foo", "FOO"})
    ASSERT_EQ(home.send(spelling, "s", std::string("to ") + spelling).exit_code, 0);
  EXPECT_EQ(home.hook_check(session).out, "[fOO] s: to Foo\n[fOO] s: to foo\n[fOO] s: to FOO\n");
  ASSERT_EQ(home.send("FoO", "s", "polled").exit_code, 0);
  EXPECT_EQ(home.run({"poll", "foo"}).out, "[fOO] s: polled\n");
  // A second listener under another spelling announces itself in the same
  // directory, whatever the file system makes of case.
  auto second = home.listen({"poll", "FOO", "listen", "--pulse-interval", kIdlePulse});
  ASSERT_TRUE(wait_until([&] { return home.session_of("fOO") != session; }));
  std::vector<std::string> dirs;
  for (const auto& entry : std::filesystem::directory_iterator(home.zaf_home() / "veskery"))
    dirs.push_back(entry.path().filename().string());
  EXPECT_EQ(dirs, std::vector<std::string>{"fOO"});
  RunResult stopped = home.run({"stop", "Foo"});
  EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
  EXPECT_EQ(listener->wait_exit(), 0);
  EXPECT_EQ(second->wait_exit(), 0);
  // Only ASCII letters: other letters with case are names of their own.
  ASSERT_EQ(home.send("\u00e9t\u00e9", "s", "summer").exit_code, 0);
  EXPECT_EQ(home.run({"poll", "\u00c9T\u00c9"}).out, "");
  EXPECT_EQ(home.run({"poll", "\u00e9T\u00e9"}).out, "[\u00e9t\u00e9] s: summer\n");
}

TEST(VeskDelivery, MessagesSentWithNoListenerWaitForTheNextOne) {
  Home home;
  for (const char* body : {"one", "two", "three"})
    ASSERT_EQ(home.send("ch", "s", body).exit_code, 0);
  ASSERT_EQ(home.send("other", "s", "elsewhere").exit_code, 0);
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", "10"});
  ASSERT_TRUE(wait_until([&] { return split_lines(listener->out()).size() >= 3; }))
      << listener->out();
  ASSERT_EQ(home.run({"stop", "ch"}).exit_code, 0);
  ASSERT_EQ(listener->wait_exit(), 0) << listener->err();
  EXPECT_EQ(listener->out(), "[ch] s: one\n[ch] s: two\n[ch] s: three\n");
  // Another channel's message stays for that channel.
  EXPECT_EQ(home.run({"poll", "other"}).out, "[other] s: elsewhere\n");
}

TEST(VeskDelivery, AListenerWhoseReaderIsGoneGivesTheMessageBack) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", "10"}, {},
                              /*keep_stdout=*/false);
  home.session_of("ch");
  ASSERT_EQ(home.send("ch", "s", "not lost").exit_code, 0);
  // The listener claims the message, cannot print it, gives it back and ends.
  EXPECT_EQ(listener->wait_exit(), 1);
  EXPECT_NE(listener->err().find("standard output closed"), std::string::npos) << listener->err();
  EXPECT_EQ(home.run({"poll", "ch"}).out, "[ch] s: not lost\n");
}

TEST(VeskDelivery, StopEndsTheListenerWhateverItsPulse) {
  for (const std::string& pulse : std::vector<std::string>{"10", "1000", kIdlePulse}) {
    SCOPED_TRACE("pulse " + pulse);
    Home home;
    auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", pulse});
    // A quick pulse on the other channel, so that it shows it is alive.
    auto other = home.listen({"poll", "other", "listen", "--pulse-interval", "10"});
    home.session_of("ch");
    home.session_of("other");
    RunResult stopped = home.run({"stop", "ch"});
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
    // stop returns once the listener has ended, so it has exited or is about to.
    EXPECT_EQ(listener->wait_exit(), 0) << listener->err();
    // The listener of another channel is not touched: it still delivers.
    ASSERT_EQ(home.send("other", "s", "still here").exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return other->out() == "[other] s: still here\n"; }))
        << other->out() << other->err();
    EXPECT_EQ(home.run({"stop", "other"}).exit_code, 0);
    EXPECT_EQ(other->wait_exit(), 0);
  }
}

TEST(VeskDelivery, StopWithNothingToStopSucceeds) {
  Home home;
  EXPECT_EQ(home.run({"stop", "ch"}).exit_code, 0);  // no state at all
  ASSERT_EQ(home.send("ch", "s", "x").exit_code, 0);
  EXPECT_EQ(home.run({"stop", "ch"}).exit_code, 0);  // state, but no listener
  // A listener that was killed cannot record its end; stop sees it is gone.
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", "10"});
  home.session_of("ch");
  listener.reset();  // kills and reaps it
  RunResult stopped = home.run({"stop", "ch"});
  EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
}

TEST(VeskDelivery, AListenerEndsWhenItsStateDirectoryDisappears) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps a directory whose files a running process holds open: "
                  "the state directory cannot disappear under a listener there";
#endif
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  home.session_of("ch");
  std::filesystem::remove_all(home.zaf_home());
  EXPECT_EQ(listener->wait_exit(), 1);
  EXPECT_NE(listener->err().find("is gone"), std::string::npos) << listener->err();
}

// A place the listener lives in that is removed, or replaced by another of
// the same name, ends it, and the listener does not make it again.
TEST(VeskDelivery, AListenerEndsWhenAPlaceItLivesInIsGone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps a directory whose files a running process holds open: "
                  "the state cannot disappear under a listener there";
#endif
  namespace fs = std::filesystem;
  struct Case {
    std::string name;
    // Removes a place, given the state and the user's home; returns the
    // path that must still be missing once the listener has ended.
    std::function<std::optional<fs::path>(const Home&, const fs::path& home)> remove;
  };
  const std::vector<Case> cases = {
      {"its home",
       [](const Home&, const fs::path& home) -> std::optional<fs::path> {
         fs::remove_all(home);
         return home;
       }},
      {"the state directory",
       [](const Home& h, const fs::path&) -> std::optional<fs::path> {
         fs::remove_all(h.zaf_home());
         return h.zaf_home();
       }},
      {"the channel's directory",
       [](const Home& h, const fs::path&) -> std::optional<fs::path> {
         fs::remove_all(h.info_file("ch").parent_path());
         return h.info_file("ch").parent_path();
       }},
      // A new store in the old one's place: the listener would deliver
      // from a database nobody sends to any more.
      {"the database, made again by a send",
       [](const Home& h, const fs::path&) -> std::optional<fs::path> {
         for (const char* name : {"vesk.db", "vesk.db-wal", "vesk.db-shm"})
           fs::remove(h.zaf_home() / name);
         if (h.send("ch", "s", "to the new store").exit_code != 0)
           throw std::runtime_error("send to a new store failed");
         return std::nullopt;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    // The home apart from the state, so that each can go on its own.
    const fs::path user_home = home.path() / "user";
    fs::create_directories(user_home);
    auto listener = home.listen({"poll", "ch", "listen", "--setup", "--pulse-interval", kIdlePulse},
                                {{"HOME", platform::path_to_utf8(user_home)}});
    home.session_of("ch");
    ASSERT_TRUE(
        wait_until([&] { return fs::exists(user_home / ".claude" / "LIVE_AGENT_IDS.json"); }));
    const std::optional<fs::path> removed = c.remove(home, user_home);
    EXPECT_EQ(listener->wait_exit(), 1);
    EXPECT_NE(listener->err().find("is gone; ending"), std::string::npos) << listener->err();
    if (removed) {
      EXPECT_FALSE(fs::exists(*removed));
    }
  }
}

// Nothing is made in a home that is not there (a sandbox removed while vesk
// starts): the state directory is made, but never its parent.
TEST(VeskDelivery, NothingIsMadeUnderAMissingHome) {
  Home home;
  const std::filesystem::path missing = home.path() / "removed";
  const Env env = {{"HOME", platform::path_to_utf8(missing)},
                   {"ZAF_HOME", platform::path_to_utf8(missing / ".zaf")}};
  auto listener = home.listen({"poll", "ch", "listen", "--setup"}, env);
  EXPECT_EQ(listener->wait_exit(), 1);
  EXPECT_NE(listener->err().find("cannot create"), std::string::npos) << listener->err();
  RunResult sent = home.run({"send", "ch", "s"}, std::string("body"), env);
  EXPECT_EQ(sent.exit_code, 1);
  EXPECT_NE(sent.err.find("cannot create"), std::string::npos) << sent.err;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Nobody reads the listener's lines any more, and nothing is sent: it ends
// all the same, without a message to fail on.
TEST(VeskDelivery, AListenerWhoseReaderIsGoneEndsWhileIdle) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse}, {},
                              /*keep_stdout=*/false);
  EXPECT_EQ(listener->wait_exit(), 1);
  EXPECT_NE(listener->err().find("standard output closed"), std::string::npos) << listener->err();
}

// A backlog that several claimers go for at the same moment: hook checks of
// one session and one-shot polls. The backlog is split between them; no
// message is printed twice or dropped.
TEST(VeskDelivery, ConcurrentClaimersSplitABacklogExactlyOnce) {
  constexpr int kBacklog = kSanitized ? 80 : 200;
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  std::string session = home.session_of("ch");
  std::atomic<int> send_failures{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s) {
    senders.emplace_back([&, s] {
      for (int m = s; m < kBacklog; m += 4) {
        RunResult sent = caught([&] { return home.send("ch", "s", "b" + std::to_string(m)); });
        if (sent.exit_code != 0 && send_failures++ == 0)
          ADD_FAILURE() << "first failed send: exit " << sent.exit_code << ": " << sent.err;
      }
    });
  }
  for (auto& sender : senders)
    sender.join();
  ASSERT_EQ(send_failures.load(), 0);

  std::mutex mutex;
  std::string delivered;
  int failures = 0;
  std::vector<std::thread> claimers;
  for (int c = 0; c < 6; ++c) {
    claimers.emplace_back([&, c] {
      RunResult result = caught([&] {
        return c % 3 == 2 ? home.run({"poll", "ch"}) : home.hook_check(session);
      });
      std::lock_guard<std::mutex> hold(mutex);
      delivered += result.out;
      if (result.exit_code != 0 || !result.err.empty()) {
        ++failures;
        ADD_FAILURE() << "claimer " << c << ": exit " << result.exit_code << ": " << result.err;
      }
    });
  }
  for (auto& claimer : claimers)
    claimer.join();
  delivered += home.hook_check(session).out;  // anything a claimer left

  EXPECT_EQ(failures, 0);
  std::map<std::string, int> seen;
  for (const std::string& line : split_lines(delivered))
    ++seen[line];
  std::vector<std::string> wrong;
  for (int m = 0; m < kBacklog; ++m) {
    std::string line = "[ch] s: b" + std::to_string(m);
    if (seen[line] != 1)
      wrong.push_back(line + " x" + std::to_string(seen[line]));
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
}

// Many senders, a stream listener and a stream of hook checks compete for
// one channel; every message must come out exactly once, none lost.
TEST(VeskDelivery, StressEveryMessageExactlyOnce) {
  constexpr int kSenders = 4;
#if defined(_WIN32)
  // Starting a process costs several times as much on Windows (and more
  // under Wine); the same crowd with a quarter of the sends takes about as
  // long there as the full run does on Linux.
  constexpr int kPerSender = 125;
#else
  constexpr int kPerSender = kSanitized ? 50 : 500;
#endif
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", "10"});
  std::string session = home.session_of("ch");

  std::atomic<int> send_failures{0};
  std::atomic<int> senders_left{kSenders};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int m = 0; m < kPerSender; ++m) {
        std::string body = "s" + std::to_string(s) + "-m" + std::to_string(m) + "\n";
        RunResult sent =
            caught([&] { return home.send("ch", "sender" + std::to_string(s), body); });
        if (sent.exit_code != 0 && send_failures++ == 0)
          ADD_FAILURE() << "first failed send: exit " << sent.exit_code << ": " << sent.err;
      }
      --senders_left;
    });
  }
  std::string hook_output;
  int hook_failures = 0;
  int hook_runs = 0;
  auto check = [&] {
    // Also while the senders run: nothing may throw past their threads.
    RunResult result = caught([&] { return home.hook_check(session); });
    ++hook_runs;
    if (result.exit_code != 0 || !result.err.empty())
      ++hook_failures;
    hook_output += result.out;
  };
  while (senders_left.load() > 0)
    check();
  for (auto& sender : senders)
    sender.join();
  check();  // after the last send: whatever the listener has not taken
  RunResult stopped = home.run({"stop", "ch"});
  ASSERT_EQ(listener->wait_exit(), 0) << listener->err();
  EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
  EXPECT_EQ(send_failures.load(), 0);
  EXPECT_EQ(hook_failures, 0);

  std::map<std::string, int> seen;
  std::vector<std::string> strange;
  std::size_t by_stream = 0;
  std::size_t by_hook = 0;
  auto count = [&](const std::string& output, std::size_t& lines) {
    for (const std::string& line : split_lines(output)) {
      ++lines;
      // "[ch] senderS: sS-mM": the sender must match the body's.
      std::size_t colon = line.find(": ");
      if (line.rfind("[ch] sender", 0) != 0 || colon == std::string::npos ||
          line.substr(11, colon - 11) != line.substr(colon + 3, line.find('-') - colon - 3)) {
        strange.push_back(line);
        continue;
      }
      ++seen[line.substr(colon + 2)];
    }
  };
  count(listener->out(), by_stream);
  count(hook_output, by_hook);
  EXPECT_TRUE(strange.empty()) << "first unexpected line: " << strange.front();
  std::vector<std::string> missing;
  std::vector<std::string> repeated;
  for (int s = 0; s < kSenders; ++s) {
    for (int m = 0; m < kPerSender; ++m) {
      std::string body = "s" + std::to_string(s) + "-m" + std::to_string(m);
      auto it = seen.find(body);
      if (it == seen.end()) {
        missing.push_back(body);
      } else if (it->second != 1) {
        repeated.push_back(body + " x" + std::to_string(it->second));
      }
    }
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " lost, first " << missing.front();
  EXPECT_TRUE(repeated.empty()) << repeated.size() << " repeated, first " << repeated.front();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSenders * kPerSender));
  // Information only: how the two paths shared the work.
  std::printf("stream delivered %zu, %d hook checks delivered %zu\n", by_stream, hook_runs,
              by_hook);
}

}  // namespace
}  // namespace vesk_test
