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

#include "platform/process_identity.hpp"
#include "vesk/error.hpp"

struct sqlite3;

namespace vesk {

inline constexpr int kSchemaVersion = 2;

struct Message {
  std::int64_t id = 0;
  std::string channel;
  std::string sender;
  std::string body;
};

// Who holds a claim: a name for people (which delivery path) and the
// process, so that the claims of a process that has ended can be told apart
// from those of one that is still printing.
struct Claimer {
  std::string name;
  platform::ProcessIdentity process;
};

struct SessionState {
  std::string channel;
  platform::ProcessIdentity process;
  bool stop_requested = false;
  bool ended = false;
};

struct LiveSession {
  std::string id;
  platform::ProcessIdentity process;
};

class Store {
 public:
  enum class OpenMode { CreateIfMissing, ExistingOnly };

  // Opens (and, the first time, creates) the database. A file that is not a
  // database, or one of a newer schema, is an error; the file is left as it
  // is, never replaced. An older schema is brought up to date in place.
  static Result<Store> open(const std::filesystem::path& path, OpenMode mode);

  Store(Store&& other) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  // A channel's name as it was first used: names that differ only in ASCII
  // case name one channel. A name never used comes back as it is.
  Result<std::string> channel_spelling(std::string_view channel);

  // Stores one message; when this returns, the message is on disk.
  Status add_message(std::string_view channel, std::string_view sender, std::string_view body);

  // Claims up to `limit` pending messages of the channel (given in its first
  // spelling) for `claimer`, in the order they were sent, in one write
  // transaction. The claim succeeds only while nobody holds the message, so
  // two delivery paths never both get it. Before claiming, the claims of
  // processes that have ended without marking them delivered go back to
  // pending: they died before (or while) printing.
  Result<std::vector<Message>> claim_pending(std::string_view channel, const Claimer& claimer,
                                             int limit);
  // Records that claimed messages were printed: from then on no one gets
  // them again.
  Status mark_delivered(const std::vector<std::int64_t>& ids, const Claimer& claimer);
  // Gives claimed messages back (when they could not be printed after all).
  Status release_claims(const std::vector<std::int64_t>& ids, const Claimer& claimer);

  // Records a running session; returns the channel's first spelling, under
  // which the session is kept.
  Result<std::string> create_session(std::string_view id, std::string_view channel,
                                     const platform::ProcessIdentity& process);
  // Nothing when there is no session of that id.
  Result<std::optional<SessionState>> session_state(std::string_view id);
  Status end_session(std::string_view id);
  // Asks every running session of the channel to end and lists them.
  Result<std::vector<LiveSession>> request_stop(std::string_view channel);

 private:
  Store(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
  Error error(std::string_view doing) const;
  Status exec(const char* sql);
  // One update for each of the claimer's own messages, in one transaction:
  // ?1 is the message's id, ?2 and ?3 the claimer's process, ?4 the time.
  Status update_own_claims(const char* sql, const std::vector<std::int64_t>& ids,
                           const Claimer& claimer, std::optional<std::int64_t> time,
                           std::string_view step_failure, std::string_view commit_failure);
  Status configure();
  Status migrate();
  Result<std::string> register_channel(std::string_view channel);

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  // Where the busy handler keeps the start of a wait; on the heap so that it
  // stays put when the Store moves.
  std::unique_ptr<std::chrono::steady_clock::time_point> busy_since_ =
      std::make_unique<std::chrono::steady_clock::time_point>();
};

}  // namespace vesk
