// The files vesk writes and reads: the listener's info.json, the agent
// host's LIVE_AGENT_IDS.json, and the database when it is damaged or newer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/directories.hpp"
#include "platform/environment.hpp"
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

// The agent host's file as JSON; not an object (a discarded document) when
// it cannot be read as one. On Windows an open of a file that a writer is
// replacing that moment is refused (access denied), so a read while
// listeners register may come back empty: a caller that waits tries again.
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

int user_version(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open(platform::path_to_utf8(database).c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return version;
}

// Only a store that is not there is an empty one. A state directory that
// cannot be searched, or a file where it should be, is an error: the
// messages waiting there must not look delivered.
TEST(VeskState, AStoreThatCannotBeReachedIsAnErrorNotAnEmptyOne) {
  namespace fs = std::filesystem;
  struct Case {
    std::string name;
    std::function<void(const Home&)> spoil;
    std::function<void(const Home&)> mend;
  };
  const std::vector<Case> cases = {
      {"the state directory is a file",
       [](const Home& h) {
         fs::rename(h.zaf_home(), h.path() / "moved");
         write_file(h.zaf_home(), "not a directory");
       },
       [](const Home& h) {
         fs::remove(h.zaf_home());
         fs::rename(h.path() / "moved", h.zaf_home());
       }},
#ifndef _WIN32
      {"the state directory cannot be searched",
       [](const Home& h) { fs::permissions(h.zaf_home(), fs::perms::none); },
       [](const Home& h) { fs::permissions(h.zaf_home(), fs::perms::owner_all); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    ASSERT_EQ(home.send("ch", "s", "one").exit_code, 0);
    ASSERT_EQ(home.send("ch", "s", "two").exit_code, 0);
    c.spoil(home);
    std::error_code denied;
    fs::directory_iterator probe(home.zaf_home(), denied);
    if (!denied && fs::is_directory(home.zaf_home())) {
      c.mend(home);  // an administrator may search any directory: nothing to see
      continue;
    }
    const std::string shown_path = platform::path_to_utf8(home.database());
    for (const auto& [args, exit_code] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"poll", "ch"}, 1}, {{"stop", "ch"}, 1}, {{"hook-check"}, 0}}) {
      SCOPED_TRACE(args[0]);
      RunResult result = home.run(args, std::string(R"({"session_id":"x"})"));
      EXPECT_EQ(result.exit_code, exit_code);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(shown_path), std::string::npos) << result.err;
    }
    c.mend(home);
    EXPECT_EQ(home.run({"poll", "ch"}).out, "[ch] s: one\n[ch] s: two\n");
  }
}

#ifndef _WIN32
// The creation mask of the test process, and so of the vesk it starts, for
// as long as it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// Every directory under `root` (and `root`) and every file in them whose
// access rights are not exactly `dirs` and `files`.
std::vector<std::string> not_private(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> wrong;
  auto check = [&](const fs::path& path) {
    const fs::file_status status = fs::status(path);
    const fs::perms expected = fs::is_directory(status)
                                   ? fs::perms::owner_all
                                   : fs::perms::owner_read | fs::perms::owner_write;
    if (status.permissions() != expected) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(status.permissions()));
      wrong.push_back(path.string() + " " + octal);
    }
  };
  check(root);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    check(entry.path());
  return wrong;
}
#endif

// Message bodies are the user's alone: the state directory and everything
// vesk makes in it, and what it makes in the agent host's directory, are
// private whatever creation mask vesk was started with. A store from
// before is made private when it is next used.
TEST(VeskState, StateIsPrivateWhateverTheCreationMask) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps access rights in access lists, private in a user's profile";
#else
  namespace fs = std::filesystem;
  ScopedUmask open_mask(022);
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--setup", "--pulse-interval", kIdlePulse});
  const std::string session = home.session_of("ch");
  ASSERT_TRUE(
      wait_until([&] { return fs::exists(home.path() / ".claude" / "LIVE_AGENT_IDS.json"); }));
  ASSERT_EQ(home.send("ch", "s", "secret").exit_code, 0);
  EXPECT_EQ(home.hook_check(session).out, "[ch] s: secret\n");
  // The log and its index exist while a vesk holds the store open.
  ASSERT_TRUE(fs::exists(home.zaf_home() / "vesk.db-wal"));
  ASSERT_TRUE(fs::exists(home.zaf_home() / "vesk.db-shm"));
  EXPECT_EQ(not_private(home.zaf_home()), std::vector<std::string>{});
  EXPECT_EQ(not_private(home.path() / ".claude"), std::vector<std::string>{});
  ASSERT_EQ(home.run({"stop", "ch"}).exit_code, 0);
  ASSERT_EQ(listener->wait_exit(), 0);

  // A store as an older vesk left it, open to everyone.
  for (const auto& entry : fs::recursive_directory_iterator(home.zaf_home())) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  }
  fs::permissions(home.zaf_home(), fs::perms(0755));
  ASSERT_EQ(home.send("ch", "s", "again").exit_code, 0);
  auto again = home.listen({"poll", "ch", "listen", "--pulse-interval", "10"});
  ASSERT_TRUE(wait_until([&] { return again->out() == "[ch] s: again\n"; })) << again->err();
  EXPECT_EQ(not_private(home.zaf_home()), std::vector<std::string>{});
#endif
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
  const int current = user_version(home.database());
  ASSERT_GT(current, 0);
  set_user_version(home.database(), 7);

  RunResult send = home.send("ch", "s", "refused");
  EXPECT_EQ(send.exit_code, 1);
  EXPECT_NE(send.err.find("schema version 7, newer than this vesk knows"), std::string::npos)
      << send.err;
  RunResult check = home.hook_check(session);
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.out, "");
  EXPECT_NE(check.err.find("schema version 7"), std::string::npos) << check.err;

  set_user_version(home.database(), current);
  EXPECT_EQ(home.hook_check(session).out, "[ch] s: stored before\n");
}

// On a slow disk every sync takes long; the listener announces its session
// before any sync it can put off. A new store costs one (its first page: a
// sent message's commit syncs only the log, which needs that page); an
// existing store none. The hook check still finds the announced session.
TEST(VeskState, TheSessionFileComesBeforeTheSyncsThatCanWait) {
#ifndef VESK_SYNC_SHIM
  GTEST_SKIP() << "counting syncs needs a library loaded with LD_PRELOAD";
#else
  Home home;
  const std::filesystem::path report = home.path() / "syncs";
  std::string asan = platform::environment_variable("ASAN_OPTIONS").value_or("");
  // The counting library is loaded first, where a sanitizer wants its own.
  const Env shim = {
      {"LD_PRELOAD", VESK_SYNC_SHIM},
      {"SYNC_SHIM_REPORT", platform::path_to_utf8(report)},
      {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"}};
  struct Case {
    std::string store;
    long most_syncs;
  };
  const std::vector<Case> cases = {{"new", 1}, {"existing", 0}};
  std::size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store + " store");
    const std::string channel = "ch_" + c.store;
    auto listener = home.listen({"poll", channel, "listen", "--pulse-interval", kIdlePulse}, shim);
    const std::string session = home.session_of(channel);
    const std::vector<std::string> counts = split_lines(read_file(report));
    ASSERT_EQ(counts.size(), ++runs) << read_file(report);
    EXPECT_LE(std::stol(counts.back()), c.most_syncs);
    ASSERT_EQ(home.send(channel, "s", "found").exit_code, 0);
    EXPECT_EQ(home.hook_check(session).out, "[" + channel + "] s: found\n");
    ASSERT_EQ(home.run({"stop", channel}).exit_code, 0);
    EXPECT_EQ(listener->wait_exit(), 0) << listener->err();
  }
#endif
}

TEST(VeskState, SendingAnEmptyMessageFails) {
  Home home;
  for (const std::string input : {"", "\n", "\r\n"}) {
    RunResult result = home.send("ch", "s", input);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("the message is empty"), std::string::npos) << result.err;
  }
  EXPECT_EQ(home.run({"poll", "ch"}).out, "");
}

}  // namespace
}  // namespace vesk_test
