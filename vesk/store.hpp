// The one database that holds vesk's state: messages with their claims, and
// listener sessions. Every process opens it on its own; SQLite's locking
// (WAL mode, a busy timeout, write transactions begun IMMEDIATE) keeps the
// processes from stepping on each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/error.hpp"

struct sqlite3;

namespace vesk {

inline constexpr int kSchemaVersion = 1;

struct Message {
  std::int64_t id = 0;
  std::string channel;
  std::string sender;
  std::string body;
};

struct SessionState {
  std::string channel;
  std::int64_t pid = 0;
  bool stop_requested = false;
  bool ended = false;
};

struct LiveSession {
  std::string id;
  std::int64_t pid = 0;
};

class Store {
 public:
  enum class OpenMode { CreateIfMissing, ExistingOnly };

  // Opens (and, the first time, creates) the database. A file that is not a
  // database, or one of a newer schema, is an error; the file is left as it
  // is, never replaced.
  static Result<Store> open(const std::filesystem::path& path, OpenMode mode);

  Store(Store&& other) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  // Stores one message; when this returns, the message is on disk.
  Status add_message(std::string_view channel, std::string_view sender, std::string_view body);

  // Claims up to `limit` unclaimed messages of the channel for `claimer`, in
  // the order they were sent, in one write transaction. A message is claimed
  // once only: the claim succeeds only while nobody holds it, so two delivery
  // paths never both get the same message.
  Result<std::vector<Message>> claim_pending(std::string_view channel, std::string_view claimer,
                                             int limit);
  // Gives claimed messages back (when they could not be printed after all).
  Status release_claims(const std::vector<std::int64_t>& ids, std::string_view claimer);

  Status create_session(std::string_view id, std::string_view channel, std::int64_t pid);
  // Nothing when there is no session of that id.
  Result<std::optional<SessionState>> session_state(std::string_view id);
  Status end_session(std::string_view id);
  // Asks every running session of the channel to end and lists them.
  Result<std::vector<LiveSession>> request_stop(std::string_view channel);

 private:
  Store(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
  Error error(std::string_view doing) const;
  Status exec(const char* sql);
  Status configure();
  Status migrate();

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  // Where the busy handler keeps the start of a wait; on the heap so that it
  // stays put when the Store moves.
  std::unique_ptr<std::chrono::steady_clock::time_point> busy_since_ =
      std::make_unique<std::chrono::steady_clock::time_point>();
};

}  // namespace vesk
