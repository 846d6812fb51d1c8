// Consumers that die: a message claimed by a listener, hook check or poll
// that is killed before printing it goes to the next consumer; claims of
// live consumers are never taken; and stores of the older schema are
// brought up to date without delivering anything again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/process_identity.hpp"
#include "selftests/vesk/vesk_driver.hpp"

namespace vesk_test {
namespace {

const std::string kIdlePulse = "600000";

// The test's own view of the database, beside vesk's.
class Database {
 public:
  explicit Database(const std::filesystem::path& path) {
    if (sqlite3_open(platform::path_to_utf8(path).c_str(), &db_) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path.string());
    sqlite3_busy_timeout(db_, 10000);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(sql + ": " + text);
    }
  }
  // The first column of the first row, as text ("" when there is none).
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
  }
  std::int64_t number(const std::string& sql) { return std::stoll("0" + text(sql)); }

 private:
  sqlite3* db_ = nullptr;
};

// Message bodies of 2000 bytes: a pipe holds a few dozen lines of them, so
// a consumer whose output nobody reads stops in the middle of its batch.
std::string body_of(int index) {
  std::string body = "m" + std::to_string(index) + "-";
  body.resize(2000, 'x');
  return body;
}

// The message indexes of the lines in `output`, in order.
std::vector<int> message_indexes(const std::string& output) {
  std::vector<int> indexes;
  for (const std::string& line : split_lines(output)) {
    const std::size_t at = line.find(": m");
    if (at != std::string::npos)
      indexes.push_back(std::stoi(line.substr(at + 3)));
  }
  return indexes;
}

// A consumer is killed once it has claimed a backlog: it dies while
// printing it, or blocked on an output pipe that nobody reads, somewhere
// between the first line and the thirtieth. Everything it did not print
// must come out of the next consumer. Nothing may come out twice but the
// one line the consumer may have printed without living to mark it.
TEST(VeskCrash, AConsumerKilledInTheMiddleOfABatchLosesNothing) {
  // More lines than an unread pipe holds (about 32), with room to spare.
  constexpr int kMessages = kSanitized ? 60 : 100;
  for (const std::string consumer : {"listener", "poll", "hook-check"}) {
    SCOPED_TRACE(consumer);
    Home home;
    // Owns the session that the hook check delivers for; its pulse never
    // comes round again during the test.
    auto idle = home.listen({"poll", "ch", "listen", "--pulse-interval", kIdlePulse});
    const std::string session = home.session_of("ch");
    for (int m = 0; m < kMessages; ++m)
      ASSERT_EQ(home.send("ch", "s", body_of(m)).exit_code, 0);

    platform::Child child =
        consumer == "listener" ? home.start({"poll", "ch", "listen", "--pulse-interval", "10"})
        : consumer == "poll"   ? home.start({"poll", "ch"})
                             : home.start({"hook-check"}, R"({"session_id":")" + session + R"("})");
    Database db(home.database());
    ASSERT_TRUE(wait_until([&] {
      return db.number("SELECT count(*) FROM messages WHERE claimed_by IS NOT NULL") == kMessages;
    })) << "the consumer never claimed the backlog";
    ASSERT_TRUE(child.kill().ok());
    ASSERT_TRUE(child.wait().ok());
    auto printed = child.stdout_pipe->read_to_end(kHangGuard);
    ASSERT_TRUE(printed.ok()) << printed.error().description;
    const std::vector<int> first = message_indexes(printed.value());
    ASSERT_LT(first.size(), static_cast<std::size_t>(kMessages))
        << "the pipe took every line: the consumer was not stopped mid-batch";

    // The documented moment: a line written but not yet marked delivered.
    // Only the last line written can be in it.
    std::vector<int> unmarked;
    for (int m : first) {
      if (db.number("SELECT count(*) FROM messages WHERE delivered_at IS NULL AND body = "
                    "CAST('" +
                    body_of(m) + "' AS BLOB)") != 0)
        unmarked.push_back(m);
    }
    ASSERT_LE(unmarked.size(), 1u);
    if (!unmarked.empty()) {
      EXPECT_EQ(unmarked.front(), first.back());
    }

    RunResult next = home.run({"poll", "ch"});
    EXPECT_EQ(next.exit_code, 0) << next.err;
    // The idle listener's one pulse may have come after the first sends.
    ASSERT_EQ(home.run({"stop", "ch"}).exit_code, 0);
    ASSERT_EQ(idle->wait_exit(), 0) << idle->err();
    std::map<int, int> seen;
    for (const std::string& output : {printed.value(), next.out, idle->out()}) {
      for (int m : message_indexes(output))
        ++seen[m];
    }
    std::vector<std::string> wrong;
    for (int m = 0; m < kMessages; ++m) {
      const int expected = !unmarked.empty() && unmarked.front() == m ? 2 : 1;
      if (seen[m] != expected)
        wrong.push_back("m" + std::to_string(m) + " x" + std::to_string(seen[m]));
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
  }
}

// Claims made by hand, each by another claimer: only those whose process
// has ended (or whose id now belongs to a process that started at another
// moment) and that were never marked delivered go back.
TEST(VeskCrash, OnlyUnmarkedClaimsOfEndedProcessesGoBack) {
  Home home;
  for (const char* body : {"ended", "live", "reused", "printed", "free"})
    ASSERT_EQ(home.send("ch", "s", body).exit_code, 0);
  // A process that has ended: a vesk that ran and was waited for.
  platform::Child gone = home.start({"--version"});
  const auto gone_pid = static_cast<std::uint32_t>(gone.id());
  ASSERT_TRUE(gone.wait().ok());
  const platform::ProcessIdentity self = platform::current_process_identity();
  auto claim = [](const std::string& body, std::uint64_t pid, std::uint64_t started,
                  bool delivered) {
    return "UPDATE messages SET claimed_by = 'test', claimed_at = 1, claimer_pid = " +
           std::to_string(pid) + ", claimer_started = " + std::to_string(started) +
           ", delivered_at = " + (delivered ? "1" : "NULL") + " WHERE body = CAST('" + body +
           "' AS BLOB)";
  };
  {
    Database db(home.database());
    db.exec(claim("ended", gone_pid, 1, false));
    db.exec(claim("live", self.pid, self.start_time, false));
    db.exec(claim("reused", self.pid, self.start_time + 1, false));
    db.exec(claim("printed", gone_pid, 1, true));
  }
  RunResult polled = home.run({"poll", "ch"});
  EXPECT_EQ(polled.exit_code, 0) << polled.err;
  EXPECT_EQ(polled.out, "[ch] s: ended\n[ch] s: reused\n[ch] s: free\n");
  // The live claim is still this process's, and still waits for its mark.
  Database db(home.database());
  EXPECT_EQ(db.number("SELECT claimer_pid FROM messages WHERE body = CAST('live' AS BLOB)"),
            self.pid);
  EXPECT_EQ(home.run({"poll", "ch"}).out, "");
}

TEST(VeskCrash, APrintedLineIsMarkedDelivered) {
  Home home;
  ASSERT_EQ(home.send("ch", "s", "one").exit_code, 0);
  EXPECT_EQ(home.run({"poll", "ch"}).out, "[ch] s: one\n");
  Database db(home.database());
  EXPECT_EQ(db.number("SELECT count(*) FROM messages WHERE delivered_at IS NOT NULL"), 1);
}

// A store as vesk made it before claims named their process: what was
// claimed then was printed then, and stays delivered; what was pending is
// delivered; channels spelt in several cases become one, under the
// spelling used first.
TEST(VeskCrash, AnOlderStoreIsBroughtUpToDate) {
  Home home;
  std::filesystem::create_directories(home.zaf_home());
  {
    Database db(home.database());
    db.exec(R"sql(
      PRAGMA journal_mode=WAL;
      CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, channel TEXT NOT NULL,
        sender TEXT NOT NULL, body BLOB NOT NULL, sent_at INTEGER NOT NULL,
        claimed_by TEXT, claimed_at INTEGER);
      CREATE INDEX messages_pending ON messages (channel, id) WHERE claimed_by IS NULL;
      CREATE TABLE sessions (id TEXT PRIMARY KEY, channel TEXT NOT NULL, pid INTEGER NOT NULL,
        started_at INTEGER NOT NULL, stop_requested INTEGER NOT NULL DEFAULT 0,
        ended_at INTEGER);
      CREATE INDEX sessions_running ON sessions (channel) WHERE ended_at IS NULL;
      INSERT INTO sessions VALUES ('old', 'fOO', 1, 50, 0, 60);
      INSERT INTO messages VALUES (1, 'Foo', 's', CAST('printed long ago' AS BLOB), 10,
        'listener:old', 20);
      INSERT INTO messages VALUES (2, 'foo', 's', CAST('waiting' AS BLOB), 100, NULL, NULL);
      INSERT INTO messages VALUES (3, 'FOO', 's', CAST('waiting too' AS BLOB), 200, NULL, NULL);
      INSERT INTO messages VALUES (4, 'other', 's', CAST('elsewhere' AS BLOB), 300, NULL, NULL);
      PRAGMA user_version=1;
    )sql");
  }
  RunResult polled = home.run({"poll", "FOO"});
  EXPECT_EQ(polled.exit_code, 0) << polled.err;
  EXPECT_EQ(polled.out, "[Foo] s: waiting\n[Foo] s: waiting too\n");
  EXPECT_EQ(home.run({"poll", "other"}).out, "[other] s: elsewhere\n");
  Database db(home.database());
  EXPECT_EQ(db.number("PRAGMA user_version"), 2);
  EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(db.text("SELECT channel FROM sessions WHERE id = 'old'"), "Foo");
}

}  // namespace
}  // namespace vesk_test
