// Expansion of terminal capability strings without a capability library:
// the parameter language in the small form that color capabilities use.
#pragma once

#include <optional>
#include <string>

namespace runner::terminfo {

// Expands `capability` with `parameter` as its first parameter (0 for the
// others). Understood: "%%", "%p1" to "%p9", "%{N}", "%'c'", "%+", "%-",
// "%*", "%/", "%m", "%i", "%d" and "%c". None for anything else (such as
// conditionals), and for a stack that runs dry.
std::optional<std::string> expand_simple_capability(const std::string& capability, int parameter);

}  // namespace runner::terminfo
