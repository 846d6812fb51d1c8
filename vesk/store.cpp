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

const char* const kSchema = R"sql(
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
)sql";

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
  // From here on every commit is synced: a message must survive a crash the
  // moment `send` reports success, and a claim before its message is printed.
  if (Status durable = store.exec("PRAGMA synchronous=FULL"); !durable)
    return durable.error();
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
  // Setting up (switching a new file to WAL, a new schema) needs no sync of
  // its own: until a message is stored, a crash has nothing to lose. open()
  // asks for full syncs once the setup is done.
  if (Status quick = exec("PRAGMA synchronous=NORMAL"); !quick)
    return quick;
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
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  // Another process may have created the schema while this one waited.
  version = read_version();
  if (!version)
    return version.error();
  if (version.value() == 0) {
    if (Status created = exec(kSchema); !created)
      return created;
    if (Status set = exec("PRAGMA user_version=1"); !set)
      return set;
  }
  if (!transaction.commit())
    return error("cannot create the schema of");
  return {};
}

Status Store::add_message(std::string_view channel, std::string_view sender,
                          std::string_view body) {
  Statement insert(db_,
                   "INSERT INTO messages (channel, sender, body, sent_at) VALUES (?1, ?2, ?3, ?4)");
  insert.bind(1, channel).bind(2, sender).bind_blob(3, body).bind(4, now_ms());
  insert.step();
  if (!insert.ok())
    return error("cannot store the message in");
  return {};
}

Result<std::vector<Message>> Store::claim_pending(std::string_view channel,
                                                  std::string_view claimer, int limit) {
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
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
                   "UPDATE messages SET claimed_by = ?1, claimed_at = ?2"
                   " WHERE id = ?3 AND claimed_by IS NULL");
  std::int64_t now = now_ms();
  for (Message& message : pending) {
    update.bind(1, claimer).bind(2, now).bind(3, message.id);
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

Status Store::release_claims(const std::vector<std::int64_t>& ids, std::string_view claimer) {
  Transaction transaction(db_);
  if (!transaction.begin())
    return error("cannot lock database");
  Statement update(db_,
                   "UPDATE messages SET claimed_by = NULL, claimed_at = NULL"
                   " WHERE id = ?1 AND claimed_by = ?2");
  for (std::int64_t id : ids) {
    update.bind(1, id).bind(2, claimer);
    update.step();
    if (!update.ok())
      return error("cannot release a claim in");
    update.reset();
  }
  if (!transaction.commit())
    return error("cannot commit released claims to");
  return {};
}

Status Store::create_session(std::string_view id, std::string_view channel, std::int64_t pid) {
  // A session record lost in a crash is harmless (its listener died with
  // it), and a listener should announce itself quickly: no sync for it.
  if (Status quick = exec("PRAGMA synchronous=NORMAL"); !quick)
    return quick;
  Statement insert(db_,
                   "INSERT INTO sessions (id, channel, pid, started_at) VALUES (?1, ?2, ?3, ?4)");
  insert.bind(1, id).bind(2, channel).bind(3, pid).bind(4, now_ms());
  insert.step();
  if (!insert.ok())
    return error("cannot record the session in");
  return exec("PRAGMA synchronous=FULL");
}

Result<std::optional<SessionState>> Store::session_state(std::string_view id) {
  Statement select(db_,
                   "SELECT channel, pid, stop_requested, ended_at FROM sessions WHERE id = ?1");
  select.bind(1, id);
  bool row = select.step();
  if (!select.ok())
    return error("cannot read the session from");
  if (!row)
    return std::optional<SessionState>();
  return std::optional<SessionState>(
      SessionState{select.bytes(0), select.integer(1), select.integer(2) != 0, !select.is_null(3)});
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
  {
    Statement update(db_,
                     "UPDATE sessions SET stop_requested = 1"
                     " WHERE channel = ?1 AND ended_at IS NULL");
    update.bind(1, channel);
    update.step();
    if (!update.ok())
      return error("cannot request a stop in");
  }
  std::vector<LiveSession> running;
  {
    Statement select(db_, "SELECT id, pid FROM sessions WHERE channel = ?1 AND ended_at IS NULL");
    select.bind(1, channel);
    while (select.step())
      running.push_back(LiveSession{select.bytes(0), select.integer(1)});
    if (!select.ok())
      return error("cannot list the sessions in");
  }
  if (!transaction.commit())
    return error("cannot commit the stop request to");
  return running;
}

}  // namespace vesk
