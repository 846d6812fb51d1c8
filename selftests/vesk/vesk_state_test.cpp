// The files vesk writes and reads: the listener's info.json, the agent
// host's LIVE_AGENT_IDS.json, and the database when it is damaged or newer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/directories.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "selftests/vesk/vesk_driver.hpp"

namespace vesk_test {
namespace {

const std::string kIdlePulse = "600000";

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VeskState, InfoJsonNamesTheListenersSession) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  std::string session = home.session_of("ch");
  auto info = nlohmann::json::parse(read_file(home.info_file("ch")));
  ASSERT_TRUE(info.is_object());
  ASSERT_TRUE(info.at("session_id").is_string());
  EXPECT_EQ(session.size(), 36u) << session;
  EXPECT_EQ(info.at("channel"), "ch");
  EXPECT_EQ(info.at("pid").get<std::int64_t>(), listener->pid());
  // Written by rename: no temporary file is left beside it.
  EXPECT_EQ(directory_entries(home.info_file("ch").parent_path()),
            std::vector<std::string>{"info.json"});
  // The id is the live session's: a hook check with it delivers.
  ASSERT_EQ(home.send("ch", "s", "hello").exit_code, 0);
  EXPECT_EQ(home.hook_check(session).out, "[ch] s: hello\n");

  // A second listener of the same channel is a session of its own.
  auto second = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  ASSERT_TRUE(wait_until([&] { return home.session_of("ch") != session; }));
  EXPECT_EQ(home.run({"stop", "ch"}).exit_code, 0);
  EXPECT_EQ(listener->wait_exit(), 0);
  EXPECT_EQ(second->wait_exit(), 0);
}

// The longest channel name vesk takes, in a home so deep that every path
// vesk makes runs past Windows' MAX_PATH (260): each command works. On
// Windows the home goes past the 1,040 bytes of SQLite's default Windows
// file layer too; elsewhere it stays short of the 512 bytes that SQLite's
// POSIX layer takes for a database's path.
TEST(VeskState, TheLongestChannelNameWorksInADeepHome) {
#if defined(_WIN32)
  constexpr std::size_t kHomeBytes = 1100;
#else
  constexpr std::size_t kHomeBytes = 300;
#endif
  Home home;
  std::filesystem::path deep = home.path();
  while (platform::path_to_utf8(deep).size() < kHomeBytes)
    deep /= std::string(60, 'd');
  ASSERT_TRUE(platform::create_directories(deep).ok());
  const Env env = {{"ZAF_HOME", platform::path_to_utf8(deep / ".zaf")}};
  const std::string channel(200, 'c');

  auto listener = home.listen({"poll", channel, "listen", "--pulse-interval", kIdlePulse}, env);
  const std::filesystem::path info = deep / ".zaf" / "veskery" / channel / "info.json";
  std::string session;
  ASSERT_TRUE(wait_until([&] {
    auto text = platform::read_file(info);
    if (!text)
      return false;
    auto doc = nlohmann::json::parse(text.value(), nullptr, false);
    if (!doc.is_object() || !doc.contains("session_id") || !doc["session_id"].is_string())
      return false;
    session = doc["session_id"].get<std::string>();
    return true;
  })) << listener->err();

  const RunResult sent = home.run({"send", channel, "alice"}, "the long way", env);
  ASSERT_EQ(sent.exit_code, 0) << sent.err;
  const RunResult checked = home.run({"hook-check"}, R"({"session_id":")" + session + R"("})", env);
  EXPECT_EQ(checked.out, "[" + channel + "] alice: the long way\n") << checked.err;
  const RunResult stopped = home.run({"stop", channel}, std::nullopt, env);
  EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
  EXPECT_EQ(listener->wait_exit(), 0) << listener->err();
}

// The document as it reads now; discarded when it cannot be read. On
// Windows an open of a file that a writer is replacing that moment is
// refused (access denied), which the readers here must wait out.
nlohmann::json live_ids(const Home& home) {
  return nlohmann::json::parse(read_file(home.path() / ".claude" / "LIVE_AGENT_IDS.json"), nullptr,
                               /*allow_exceptions=*/false);
}

TEST(VeskState, SetupRegistersEachSessionInLiveAgentIds) {
  Home home;
  std::filesystem::create_directories(home.path() / ".claude");
  write_file(home.path() / ".claude" / "LIVE_AGENT_IDS.json",
             R"({"ids":["older"],"last_used":"older","keep":{"a":1}})");
  // Several listeners register at the same moment: none may lose another's id.
  constexpr int kListeners = 6;
  std::vector<std::unique_ptr<Listener>> listeners;
  for (int i = 0; i < kListeners; ++i) {
    listeners.push_back(home.listen(
        {"poll", "ch" + std::to_string(i), "listen", "--setup", "--pulse-interval", kIdlePulse}));
  }
  std::set<std::string> sessions;
  for (int i = 0; i < kListeners; ++i)
    sessions.insert(home.session_of("ch" + std::to_string(i)));
  nlohmann::json doc;
  ASSERT_TRUE(wait_until([&] {
    doc = live_ids(home);
    return doc.is_object() && doc["ids"].size() == kListeners + 1;
  })) << read_file(home.path() / ".claude" / "LIVE_AGENT_IDS.json");
  EXPECT_EQ(doc["ids"][0], "older");
  std::set<std::string> registered;
  for (std::size_t i = 1; i < doc["ids"].size(); ++i)
    registered.insert(doc["ids"][i]);
  EXPECT_EQ(registered, sessions);
  EXPECT_EQ(sessions.count(doc["last_used"].get<std::string>()), 1u) << doc.dump();
  EXPECT_EQ(doc["keep"], nlohmann::json({{"a", 1}}));
  for (auto& listener : listeners)
    EXPECT_EQ(listener->err(), "");
}

// --setup finds the agent host's files in the home directory: HOME, and on
// Windows USERPROFILE when HOME is unset or empty.
TEST(VeskState, SetupFindsTheHomeDirectory) {
#ifdef _WIN32
  const bool falls_back_to_userprofile = true;
#else
  const bool falls_back_to_userprofile = false;
#endif
  Home home;
  Home elsewhere;
  struct Case {
    std::string name;
    Env env;
    const Home* registered_in;  // none: refused with a complaint
  };
  const std::vector<Case> cases = {
      {"HOME", {{"USERPROFILE", platform::path_to_utf8(elsewhere.path())}}, &home},
      {"USERPROFILE when HOME is empty",
       {{"HOME", ""}, {"USERPROFILE", platform::path_to_utf8(home.path())}},
       falls_back_to_userprofile ? &home : nullptr},
      {"neither", {{"HOME", ""}, {"USERPROFILE", ""}}, nullptr},
  };
  const auto ids_file = [](const Home& where) {
    return where.path() / ".claude" / "LIVE_AGENT_IDS.json";
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string channel = "ch" + std::to_string(++n);
    auto listener =
        home.listen({"poll", channel, "listen", "--setup", "--pulse-interval", "10"}, c.env);
    const std::string session = home.session_of(channel);
    if (c.registered_in != nullptr) {
      ASSERT_TRUE(wait_until([&] {
        return read_file(ids_file(*c.registered_in)).find(session) != std::string::npos;
      })) << listener->err();
    } else {
      ASSERT_TRUE(wait_until([&] { return listener->err().find("--setup") != std::string::npos; }));
      EXPECT_NE(listener->err().find("no home directory"), std::string::npos) << listener->err();
    }
    ASSERT_EQ(home.run({"stop", channel}).exit_code, 0);
    ASSERT_EQ(listener->wait_exit(), 0) << listener->err();
    EXPECT_FALSE(std::filesystem::exists(ids_file(elsewhere)));
  }
}

TEST(VeskState, SetupLeavesABrokenLiveAgentIdsFileAlone) {
  const std::vector<std::string> broken = {"{not json", R"(["a list"])", R"({"ids":"one"})"};
  for (const std::string& content : broken) {
    SCOPED_TRACE(content);
    Home home;
    std::filesystem::create_directories(home.path() / ".claude");
    auto file = home.path() / ".claude" / "LIVE_AGENT_IDS.json";
    write_file(file, content);
    auto listener =
        home.listen({"poll", "ch", "listen", "--setup", "--pulse-interval", kIdlePulse});
    std::string session = home.session_of("ch");
    ASSERT_TRUE(wait_until([&] { return listener->err().find("--setup") != std::string::npos; }));
    EXPECT_NE(listener->err().find("left it unchanged"), std::string::npos) << listener->err();
    EXPECT_EQ(read_file(file), content);
    // The listener goes on working.
    ASSERT_EQ(home.send("ch", "s", "still here").exit_code, 0);
    EXPECT_EQ(home.hook_check(session).out, "[ch] s: still here\n");
  }
}

TEST(VeskState, WithoutSetupLiveAgentIdsIsUntouched) {
  Home home;
  std::filesystem::create_directories(home.path() / ".claude");
  const std::string seeded = R"({"ids":[],"last_used":""})";
  write_file(home.path() / ".claude" / "LIVE_AGENT_IDS.json", seeded);
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", "10"});
  home.session_of("ch");
  ASSERT_EQ(home.run({"stop", "ch"}).exit_code, 0);
  ASSERT_EQ(listener->wait_exit(), 0);
  EXPECT_EQ(read_file(home.path() / ".claude" / "LIVE_AGENT_IDS.json"), seeded);
}

struct DamageCase {
  std::vector<std::string> args;
  std::string input;
  int exit_code;
};

// Every command that needs the database, against a file that is not one.
TEST(VeskState, ADamagedDatabaseIsReportedAndLeftAsItWas) {
  Home home;
  std::filesystem::create_directories(home.zaf_home());
  std::mt19937 random(12345);
  std::string garbage(8192, '\0');
  for (char& byte : garbage)
    byte = static_cast<char>(random());
  garbage.replace(0, 8, "NOTSQLIT");
  write_file(home.database(), garbage);

  const std::vector<DamageCase> cases = {
      {{"send", "ch", "s"}, "body\n", 1},
      {{"poll", "ch"}, "", 1},
      {{"poll", "ch", "listen", "--pulse-interval", "10"}, "", 1},
      {{"stop", "ch"}, "", 1},
      {{"hook-check"}, R"({"session_id":"x"})", 0},  // a hook never fails its host
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    RunResult result = home.run(c.args, c.input);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(platform::path_to_utf8(home.database()) + ": file is not a database"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read_file(home.database()), garbage);
  }
  EXPECT_FALSE(std::filesystem::exists(home.info_file("ch")));
}

void set_user_version(const std::filesystem::path& database, int version) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(platform::path_to_utf8(database).c_str(), &db), SQLITE_OK);
  std::string sql = "PRAGMA user_version=" + std::to_string(version);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(VeskState, ANewerDatabaseIsRefusedAndKeepsItsMessages) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
  std::string session = home.session_of("ch");
  ASSERT_EQ(home.send("ch", "s", "stored before").exit_code, 0);
  set_user_version(home.database(), 7);

  RunResult send = home.send("ch", "s", "refused");
  EXPECT_EQ(send.exit_code, 1);
  EXPECT_NE(send.err.find("schema version 7, newer than this vesk knows"), std::string::npos)
      << send.err;
  RunResult check = home.hook_check(session);
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.out, "");
  EXPECT_NE(check.err.find("schema version 7"), std::string::npos) << check.err;

  set_user_version(home.database(), 1);
  EXPECT_EQ(home.hook_check(session).out, "[ch] s: stored before\n");
}

TEST(VeskState, SendingAnEmptyMessageFails) {
  Home home;
  for (const std::string input : {"", "\n"}) {
    RunResult result = home.send("ch", "s", input);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("the message is empty"), std::string::npos) << result.err;
  }
  EXPECT_EQ(home.run({"poll", "ch"}).out, "");
}

}  // namespace
}  // namespace vesk_test
