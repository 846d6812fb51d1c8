// UTF-8 decoding shared by the race test and the reports.
#pragma once

#include <string>
#include <string_view>

namespace platform {

bool is_valid_utf8(std::string_view bytes);
// Every invalid sequence becomes U+FFFD (maximal subparts, as the Unicode
// standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace platform
