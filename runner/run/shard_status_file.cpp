// Telling the caller that a run takes only its share of the tests.
#include "runner/run/shard_status_file.hpp"

#include <string>

#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace runner {

platform::Result<void, InternalError> touch_shard_status_file(const Settings& settings) {
  const std::optional<std::string> path = text_setting(settings, kShardStatusFileSetting);
  // No setting counts as success, so sharding works without a status file.
  if (!path)
    return {};
  if (auto touched = platform::touch_file(platform::path_from_utf8(*path)); !touched) {
    return InternalError(std::string(kShardStatusFileSetting) + " is `" + *path +
                         "`, which cannot be created: " + touched.error().description);
  }
  return {};
}

platform::Result<std::optional<Shard>, InternalError> shard_of_run(const Settings& settings) {
  auto shard = shard_in_force(settings);
  // The result must hold a value, and that value a shard: a settings error or an unsharded run
  // skips the touch and is returned unchanged.
  if (shard && shard.value()) {
    // A failed touch replaces the shard already found, so the caller gets the error instead.
    if (auto touched = touch_shard_status_file(settings); !touched)
      return touched.error();
  }
  return shard;
}

}  // namespace runner
