// Random numbers from the system's generator, for names nobody may guess
// (temporary directories, pipe names). Included by Windows files only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os_error.hpp"

namespace platform {

// `count` random characters of [a-z0-9].
OsResult<std::string> random_name_characters(std::size_t count);

}  // namespace platform
