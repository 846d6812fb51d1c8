// UTF-8 and the UTF-16 of the Windows API. Included by Windows
// implementation files only: everything outside the platform layer speaks
// UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 of UTF-8 text. Each invalid sequence becomes U+FFFD (maximal
// subparts, as in decode_utf8_lossy), except
// that the three-byte forms of lone surrogates (as from_wide writes them)
// come back as those surrogates, so that any name the system gave us
// reaches the system again unchanged.
std::wstring to_wide(std::string_view utf8);

// UTF-8 of UTF-16 text. A lone surrogate, which no UTF-8 text can hold, is
// written in the three-byte form of its number: the result is then not
// valid UTF-8, so callers that need text can tell it from text.
std::string from_wide(std::wstring_view utf16);

}  // namespace platform
