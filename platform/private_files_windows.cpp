/*
 * Does nothing and reports success, without looking at the path.
 */
#include "platform/private_files.hpp"

namespace platform {

void create_files_privately() {}

OsResult<void> make_private(const std::filesystem::path&) {
  return {};
}

}  // namespace platform
