// Where vesk keeps its state and where it finds the agent host's files.
#pragma once

#include <filesystem>
#include <string>

#include "vesk/result.hpp"

namespace vesk {

struct StatePaths {
  // $ZAF_HOME, or ~/.zaf when that is unset or empty.
  std::filesystem::path root;

  std::filesystem::path database() const { return root / "vesk.db"; }
  std::filesystem::path channel_dir(const std::string& channel) const {
    return root / "veskery" / channel;
  }
  std::filesystem::path info_file(const std::string& channel) const {
    return channel_dir(channel) / "info.json";
  }
};

Result<StatePaths> state_paths();

// $HOME: the directory that holds the agent host's `.claude`.
Result<std::filesystem::path> user_home();

}  // namespace vesk
