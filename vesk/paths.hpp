// Where vesk keeps its state and where it finds the agent host's files.
#pragma once

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "vesk/error.hpp"

namespace vesk {

struct StatePaths {
  // $ZAF_HOME, or .zaf in the home directory when that is unset or empty.
  std::filesystem::path root;

  std::filesystem::path database() const { return root / "vesk.db"; }
  // SQLite's write-ahead log and its index, beside the database.
  std::filesystem::path database_log() const { return root / "vesk.db-wal"; }
  std::filesystem::path database_index() const { return root / "vesk.db-shm"; }
  std::filesystem::path channels_dir() const { return root / "veskery"; }
  std::filesystem::path channel_dir(const std::string& channel) const {
    return channels_dir() / platform::path_from_utf8(channel);
  }
  std::filesystem::path info_file(const std::string& channel) const {
    return channel_dir(channel) / "info.json";
  }
};

Result<StatePaths> state_paths();

// The home directory ($HOME; on Windows %USERPROFILE% when HOME is unset):
// the directory that holds the agent host's `.claude`.
Result<std::filesystem::path> user_home();

}  // namespace vesk
