#include "vesk/store.hpp"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/path_text.hpp"
#include "vesk/files.hpp"

namespace vesk {
namespace {

// Long enough to ride out a crowd of senders and listeners on a busy
// machine; short enough that a stuck lock still ends in an error.
constexpr int kBusyTimeoutMs = 15000;

// SQLite's own busy handler backs off to 100 ms sleeps; with many short
// writers that leaves the lock idle most of the time. This one keeps
// retrying every millisecond or two until the patience runs out.
int retry_while_busy(void* started_at, int attempts) {
  auto* start = static_cast<std::chrono::steady_clock::time_point*>(started_at);
  auto now = std::chrono::steady_clock::now();
  if (attempts == 0)
    *start = now;
  if (now - *start > std::chrono::milliseconds(kBusyTimeoutMs))
    return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(attempts < 10 ? 500 : 2000));
  return 1;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One prepared statement; parameters are always bound, never pasted into SQL.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    status_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  Statement& bind(int index, std::string_view text) {
    if (status_ == SQLITE_OK) {
      status_ = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
    }
    return *this;
  }
  Statement& bind_blob(int index, std::string_view bytes) {
    if (status_ == SQLITE_OK) {
      // A zero-length blob must still be a blob, not NULL.
      status_ = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                              : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(),
                                                    SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    if (status_ == SQLITE_OK)
      status_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // Start times are unsigned system values; SQLite keeps them bit for bit.
  Statement& bind(int index, const platform::ProcessIdentity& process) {
    bind(index, static_cast<std::int64_t>(process.pid));
    return bind(index + 1, static_cast<std::int64_t>(process.start_time));
  }

  // True while there is a row; false at the end. A failure leaves ok() false.
  bool step() {
    if (status_ != SQLITE_OK)
      return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    if (rc != SQLITE_DONE)
      status_ = rc;
    return false;
  }
  bool ok() const { return status_ == SQLITE_OK; }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string bytes(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
  }
  platform::ProcessIdentity process(int column) const {
    return platform::ProcessIdentity{static_cast<std::uint32_t>(integer(column)),
                                     static_cast<std::uint64_t>(integer(column + 1))};
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int status_ = SQLITE_OK;
};

// Rolls back a write transaction unless it was committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (open_)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool begin() {
    open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    return open_;
  }
  bool commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

// For the commits made while it lives: nothing synced, not even the log's
// header or a checkpoint. Used only for commits whose loss in a crash of the
// system loses nothing; a later synced commit (a sent message) syncs them
// with it. Checkpoints wait meanwhile, since one that does not sync can
// damage the database when the system crashes.
class Unsynced {
 public:
  explicit Unsynced(sqlite3* db) : db_(db) {
    sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db_, 0);
  }
  Unsynced(const Unsynced&) = delete;
  Unsynced& operator=(const Unsynced&) = delete;
  ~Unsynced() {
    sqlite3_wal_autocheckpoint(db_, kAutoCheckpointPages);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }

 private:
  // SQLite's default.
  static constexpr int kAutoCheckpointPages = 1000;
  sqlite3* db_;
};

// The first schema, as stores made before claims were tracked per process
// have it; a new store is made with it and brought up to date like an old
// one, so there is one way to the current schema.
const char* const kSchemaVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel TEXT NOT NULL,
  sender TEXT NOT NULL,
  body BLOB NOT NULL,
  sent_at INTEGER NOT NULL,
  claimed_by TEXT,
  claimed_at INTEGER
);
CREATE INDEX IF NOT EXISTS messages_pending ON messages (channel, id) WHERE claimed_by IS NULL;
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  channel TEXT NOT NULL,
  pid INTEGER NOT NULL,
  started_at INTEGER NOT NULL,
  stop_requested INTEGER NOT NULL DEFAULT 0,
  ended_at INTEGER
);
CREATE INDEX IF NOT EXISTS sessions_running ON sessions (channel) WHERE ended_at IS NULL;
PRAGMA user_version=1;
)sql";

// Version 2: a claim names its process (id and start time) and is marked
// when its line has been printed, so the claims of a process that died
// before printing can be given back; and channel names that differ only in
// ASCII case are one channel, kept under the spelling first used.
const char* const kSchemaVersion2 = R"sql(
ALTER TABLE messages ADD COLUMN claimer_pid INTEGER;
ALTER TABLE messages ADD COLUMN claimer_started INTEGER;
ALTER TABLE messages ADD COLUMN delivered_at INTEGER;
-- Before, a claim was the delivery: it stands as one.
UPDATE messages SET delivered_at = COALESCE(claimed_at, sent_at) WHERE claimed_by IS NOT NULL;
CREATE INDEX messages_undelivered ON messages (channel, claimer_pid, claimer_started)
  WHERE claimed_by IS NOT NULL AND delivered_at IS NULL;
ALTER TABLE sessions ADD COLUMN pid_started INTEGER NOT NULL DEFAULT 0;
CREATE TABLE channels (name TEXT PRIMARY KEY COLLATE NOCASE);
-- Each channel under its earliest spelling, by first message or session.
INSERT OR IGNORE INTO channels (name)
  SELECT channel FROM (
    SELECT channel, MIN(sent_at) AS first_used FROM messages GROUP BY channel
    UNION ALL
    SELECT channel, MIN(started_at) FROM sessions GROUP BY channel)
  ORDER BY first_used;
UPDATE messages SET channel = (SELECT name FROM channels WHERE name = messages.channel)
  WHERE channel <> (SELECT name FROM channels WHERE name = messages.channel);
UPDATE sessions SET channel = (SELECT name FROM channels WHERE name = sessions.channel)
  WHERE channel <> (SELECT name FROM channels WHERE name = sessions.channel);
PRAGMA user_version=2;
)sql";

const char* const kMigrations[] = {kSchemaVersion1, kSchemaVersion2};
static_assert(std::size(kMigrations) == kSchemaVersion);

}  // namespace

// SQLite's default Windows file layer refuses paths longer than MAX_PATH;
// its long-path layer takes the "\\?\" form at any length.
#if defined(_WIN32)
constexpr const char* kSqliteVfs = "win32-longpath";
#else
constexpr const char* kSqliteVfs = nullptr;
#endif

Result<Store> Store::open(const std::filesystem::path& path, OpenMode mode) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (mode == OpenMode::CreateIfMissing)
    flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(platform::long_path_utf8(path).c_str(), &db, flags, kSqliteVfs);
  Store store(db, path);
  if (rc != SQLITE_OK)
    return store.error("cannot open database");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_handler(db, retry_while_busy, store.busy_since_.get());
  // Every vesk process is short-lived; a checkpoint on each close would cost
  // two more syncs per send. Checkpoints still run as the log grows.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (Status configured = store.configure(); !configured)
    return configured.error();
  if (Status migrated = store.migrate(); !migrated)
    return migrated.error();
  return store;
}

Store::Store(Store&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      path_(std::move(other.path_)),
      busy_since_(std::move(other.busy_since_)) {}

Store::~Store() {
  if (db_ != nullptr)
    sqlite3_close_v2(db_);
}

Error Store::error(std::string_view doing) const {
  std::string message(doing);
  message += " ";
  message += shown(path_);
  message += ": ";
  message += db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  return Error{message};
}

Status Store::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return error("database error in");
  }
  return {};
}

Status Store::configure() {
  // In WAL mode a commit is in the log file before it counts, and a killed
  // process cannot take it back, synced or not: only a crash of the whole
  // system loses commits that were not synced. So commits are not synced
  // one by one (a sync per printed line would make delivery crawl on a slow
  // disk), except the one that stores a sent message, which must survive
  // anything once `send` has said so (add_message). A claim or mark lost
  // with the system can only make a message come out again, never be lost:
  // the message itself was synced.
  if (Status quick = exec("PRAGMA synchronous=NORMAL"); !quick)
    return quick;
  // A new database is switched to WAL with its rollback journal in memory:
  // the switch writes one page to an empty file, and a journal file would
  // cost two more syncs (the journal and its directory) to protect nothing.
  // The page itself is synced: a sent message's commit syncs only the log,
  // which is worthless without the header that says there is one.
  bool empty = false;
  {
    Statement pages(db_, "PRAGMA page_count");
    empty = pages.step() && pages.integer(0) == 0;
    if (!pages.ok())
      return error("cannot open database");
  }
  if (empty) {
    if (Status memory = exec("PRAGMA journal_mode=MEMORY"); !memory)
      return memory;
  }
  // Switching a new database to WAL needs a moment alone with the file; when
  // several processes create it at once, some are told to wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    bool row = wal.step();
    if (wal.ok() && row)
      break;
    int code = sqlite3_errcode(db_) & 0xff;
    bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    if (!busy || std::chrono::steady_clock::now() > deadline) {
      return error("cannot open database");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

Status Store::migrate() {
  auto read_version = [this]() -> Result<int> {
    Statement version(db_, "PRAGMA user_version");
    bool row = version.step();
    if (!version.ok() || !row)
      return error("cannot read the schema version of");
    return static_cast<int>(version.integer(0));
  };
  auto version = read_version();
  if (!version)
    return version.error();
  if (version.value() == kSchemaVersion)
    return {};
  if (version.value() > kSchemaVersion) {
    return Error{"database " + shown(path_) + " has schema version " +
                 std::to_string(version.value()) + ", newer than this vesk knows (" +
                 std::to_string(kSchemaVersion) + ")"};
  }
  // All steps in one transaction: a store is either as it was or up to
  // date, and a new one is made with one commit, left unsynced (see
  // Unsynced): lost with the system, it is made again by the next vesk.
  Unsynced unsynced(db_);
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  // Another process may have brought the schema up to date while this one
  // waited.
  version = read_version();
  if (!version)
    return version.error();
  for (int step = version.value(); step < kSchemaVersion; ++step) {
    if (Status done = exec(kMigrations[step]); !done)
      return done;
  }
  if (!transaction.commit())
    return error("cannot update the schema of");
  return {};
}

Result<std::string> Store::channel_spelling(std::string_view channel) {
  Statement select(db_, "SELECT name FROM channels WHERE name = ?1");
  select.bind(1, channel);
  bool row = select.step();
  if (!select.ok())
    return error("cannot read the channels of");
  return row ? select.bytes(0) : std::string(channel);
}

// Inside a write transaction: the channel recorded under this spelling
// unless it has one already; returns the spelling it has.
Result<std::string> Store::register_channel(std::string_view channel) {
  Statement insert(db_, "INSERT OR IGNORE INTO channels (name) VALUES (?1)");
  insert.bind(1, channel);
  insert.step();
  if (!insert.ok())
    return error("cannot record the channel in");
  return channel_spelling(channel);
}

Status Store::add_message(std::string_view channel, std::string_view sender,
                          std::string_view body) {
  // The one commit that is synced before it counts (see configure()).
  if (Status durable = exec("PRAGMA synchronous=FULL"); !durable)
    return durable;
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  auto spelling = register_channel(channel);
  if (!spelling)
    return spelling.error();
  Statement insert(db_,
                   "INSERT INTO messages (channel, sender, body, sent_at) VALUES (?1, ?2, ?3, ?4)");
  insert.bind(1, spelling.value()).bind(2, sender).bind_blob(3, body).bind(4, now_ms());
  insert.step();
  if (!insert.ok())
    return error("cannot store the message in");
  if (!transaction.commit())
    return error("cannot commit the message to");
  return exec("PRAGMA synchronous=NORMAL");
}

Result<std::vector<Message>> Store::claim_pending(std::string_view channel, const Claimer& claimer,
                                                  int limit) {
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  {
    // Claims nobody will mark any more: their process has ended.
    std::vector<platform::ProcessIdentity> ended;
    Statement holders(db_,
                      "SELECT DISTINCT claimer_pid, claimer_started FROM messages"
                      " WHERE channel = ?1 AND claimed_by IS NOT NULL AND delivered_at IS NULL");
    holders.bind(1, channel);
    while (holders.step()) {
      platform::ProcessIdentity holder = holders.process(0);
      if (holder != claimer.process && platform::process_has_ended(holder))
        ended.push_back(holder);
    }
    if (!holders.ok())
      return error("cannot read the claims in");
    Statement release(db_,
                      "UPDATE messages SET claimed_by = NULL, claimed_at = NULL,"
                      " claimer_pid = NULL, claimer_started = NULL"
                      " WHERE channel = ?1 AND claimer_pid = ?2 AND claimer_started = ?3"
                      " AND claimed_by IS NOT NULL AND delivered_at IS NULL");
    for (const platform::ProcessIdentity& holder : ended) {
      release.bind(1, channel).bind(2, holder);
      release.step();
      if (!release.ok())
        return error("cannot give back the claims of an ended process in");
      release.reset();
    }
  }
  std::vector<Message> pending;
  {
    Statement select(db_,
                     "SELECT id, sender, body FROM messages"
                     " WHERE channel = ?1 AND claimed_by IS NULL ORDER BY id LIMIT ?2");
    select.bind(1, channel).bind(2, static_cast<std::int64_t>(limit));
    while (select.step()) {
      pending.push_back(
          Message{select.integer(0), std::string(channel), select.bytes(1), select.bytes(2)});
    }
    if (!select.ok())
      return error("cannot read pending messages from");
  }
  std::vector<Message> claimed;
  Statement update(db_,
                   "UPDATE messages SET claimed_by = ?1, claimed_at = ?2,"
                   " claimer_pid = ?3, claimer_started = ?4"
                   " WHERE id = ?5 AND claimed_by IS NULL");
  std::int64_t now = now_ms();
  for (Message& message : pending) {
    update.bind(1, claimer.name).bind(2, now).bind(3, claimer.process).bind(5, message.id);
    update.step();
    if (!update.ok())
      return error("cannot claim a message in");
    if (sqlite3_changes(db_) == 1)
      claimed.push_back(std::move(message));
    update.reset();
  }
  if (!transaction.commit())
    return error("cannot commit claims to");
  return claimed;
}

Status Store::mark_delivered(const std::vector<std::int64_t>& ids, const Claimer& claimer) {
  return update_own_claims("UPDATE messages SET delivered_at = ?4"
                           " WHERE id = ?1 AND claimer_pid = ?2 AND claimer_started = ?3",
                           ids, claimer, now_ms(), "cannot mark a message delivered in",
                           "cannot commit delivered marks to");
}

Status Store::release_claims(const std::vector<std::int64_t>& ids, const Claimer& claimer) {
  return update_own_claims("UPDATE messages SET claimed_by = NULL, claimed_at = NULL,"
                           " claimer_pid = NULL, claimer_started = NULL"
                           " WHERE id = ?1 AND claimer_pid = ?2 AND claimer_started = ?3"
                           " AND delivered_at IS NULL",
                           ids, claimer, std::nullopt, "cannot release a claim in",
                           "cannot commit released claims to");
}

Status Store::update_own_claims(const char* sql, const std::vector<std::int64_t>& ids,
                                const Claimer& claimer, std::optional<std::int64_t> time,
                                std::string_view step_failure, std::string_view commit_failure) {
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  Statement update(db_, sql);
  for (std::int64_t id : ids) {
    update.bind(1, id).bind(2, claimer.process);
    if (time)
      update.bind(4, *time);
    update.step();
    if (!update.ok())
      return error(step_failure);
    update.reset();
  }
  if (!transaction.commit())
    return error(commit_failure);
  return {};
}

Result<std::string> Store::create_session(std::string_view id, std::string_view channel,
                                          const platform::ProcessIdentity& process) {
  // A session lost in a crash of the system died with its listener; the
  // listener announces itself without waiting for a disk.
  Unsynced unsynced(db_);
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  auto spelling = register_channel(channel);
  if (!spelling)
    return spelling.error();
  Statement insert(db_,
                   "INSERT INTO sessions (id, channel, pid, pid_started, started_at)"
                   " VALUES (?1, ?2, ?3, ?4, ?5)");
  insert.bind(1, id).bind(2, spelling.value()).bind(3, process).bind(5, now_ms());
  insert.step();
  if (!insert.ok())
    return error("cannot record the session in");
  if (!transaction.commit())
    return error("cannot commit the session to");
  return spelling;
}

Result<std::optional<SessionState>> Store::session_state(std::string_view id) {
  Statement select(db_,
                   "SELECT channel, pid, pid_started, stop_requested, ended_at"
                   " FROM sessions WHERE id = ?1");
  select.bind(1, id);
  bool row = select.step();
  if (!select.ok())
    return error("cannot read the session from");
  if (!row)
    return std::optional<SessionState>();
  return std::optional<SessionState>(
      SessionState{select.bytes(0), select.process(1), select.integer(3) != 0, !select.is_null(4)});
}

Status Store::end_session(std::string_view id) {
  Statement update(db_, "UPDATE sessions SET ended_at = ?1 WHERE id = ?2 AND ended_at IS NULL");
  update.bind(1, now_ms()).bind(2, id);
  update.step();
  if (!update.ok())
    return error("cannot end the session in");
  return {};
}

Result<std::vector<LiveSession>> Store::request_stop(std::string_view channel) {
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  auto spelling = channel_spelling(channel);
  if (!spelling)
    return spelling.error();
  {
    Statement update(db_,
                     "UPDATE sessions SET stop_requested = 1"
                     " WHERE channel = ?1 AND ended_at IS NULL");
    update.bind(1, spelling.value());
    update.step();
    if (!update.ok())
      return error("cannot request a stop in");
  }
  std::vector<LiveSession> running;
  {
    Statement select(db_,
                     "SELECT id, pid, pid_started FROM sessions"
                     " WHERE channel = ?1 AND ended_at IS NULL");
    select.bind(1, spelling.value());
    while (select.step())
      running.push_back(LiveSession{select.bytes(0), select.process(1)});
    if (!select.ok())
      return error("cannot list the sessions in");
  }
  if (!transaction.commit())
    return error("cannot commit the stop request to");
  return running;
}

}  // namespace vesk
