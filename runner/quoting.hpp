// Texts between quotes, as the runner's messages and failure texts show
// them: "\\", the quote mark, "\0", "\t", "\r", "\n" escaped, other
// invisible characters as "\u{hex}", and bytes that are not UTF-8 as
// "\x{hex}".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

// UTF-8 text between double quotes (a single quote is written as it is).
std::string quote_text(std::string_view text);

// The same between `mark` (a double or a single quote), which is the one
// quote that gets a backslash.
std::string quote_brace_escaped(std::string_view text, char mark);

// Code points (UTF-32 values) between `mark`; values that are not Unicode
// scalar values (surrogates, beyond U+10FFFF) are written as "\u{hex}".
std::string quote_code_points(const char32_t* code_points, std::size_t count, char mark);

}  // namespace runner
