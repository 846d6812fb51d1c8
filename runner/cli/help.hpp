// The help text of --help.
#pragma once

#include <string>

namespace runner {

// The help text for a program name.
std::string help_text(const std::string& program_name);

}  // namespace runner
