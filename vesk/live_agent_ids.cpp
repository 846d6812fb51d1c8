/*
 * Reads, changes and rewrites one JSON file while holding a lock, so that two processes adding ids
 * at once cannot lose each other's. The write is the last step and every failure before it returns
 * early, which leaves the old content in place.
 */
#include "vesk/live_agent_ids.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "vesk/files.hpp"

namespace vesk {

Status register_live_agent_id(const std::filesystem::path& home, std::string_view session_id) {
  std::filesystem::path dir = home / ".claude";
  std::filesystem::path file = dir / "LIVE_AGENT_IDS.json";
  // Made in the home if missing, but a home that is missing stays so.
  if (Status made = make_directory(dir); !made)
    return made;

  // The lock is on a file of its own: the write replaces the JSON file, and a lock on that would
  // stay with the replaced one.
  auto lock = lock_file(dir / "LIVE_AGENT_IDS.json.lock", std::chrono::seconds(10));
  if (!lock)
    return lock.error();

  bool missing = false;
  auto text = read_whole_file(file, missing);
  if (!text)
    return text.error();
  bool blank = text.value().find_first_not_of(" \t\r\n") == std::string::npos;

  // Keeps the members in the order the file has them.
  nlohmann::ordered_json doc;
  if (missing || blank) {
    doc = nlohmann::ordered_json{{"ids", nlohmann::ordered_json::array()}, {"last_used", ""}};
  } else {
    // With exceptions off, bad text gives a discarded value instead of a throw.
    doc = nlohmann::ordered_json::parse(text.value(), nullptr, false);
    if (doc.is_discarded()) {
      return Error{shown(file) + " is not valid JSON; left it unchanged"};
    }
    if (!doc.is_object())
      return Error{shown(file) + " is not a JSON object; left it unchanged"};
  }
  // A missing "ids" is created here as null, so it is handled like a null in the file.
  auto& ids = doc["ids"];
  if (ids.is_null())
    ids = nlohmann::ordered_json::array();
  if (!ids.is_array())
    return Error{shown(file) + ": \"ids\" is not an array; left it unchanged"};
  std::string id(session_id);
  if (std::find(ids.begin(), ids.end(), id) == ids.end())
    ids.push_back(id);
  doc["last_used"] = id;
  return write_file_atomically(file, doc.dump(), /*durable=*/true);
}

}  // namespace vesk
