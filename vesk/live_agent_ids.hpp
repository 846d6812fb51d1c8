// The agent host keeps the ids of live agent sessions in
// $HOME/.claude/LIVE_AGENT_IDS.json: {"ids": [...], "last_used": "..."}.
#pragma once

#include <filesystem>
#include <string_view>

#include "vesk/error.hpp"

namespace vesk {

// Adds `session_id` to "ids" (once) and makes it "last_used", keeping every
// other member. Other processes may do the same at the same moment: the
// update runs under a file lock and replaces the file in one rename, so the
// file is never half-written. A file that is not such a JSON object is left
// untouched and reported.
Status register_live_agent_id(const std::filesystem::path& home, std::string_view session_id);

}  // namespace vesk
