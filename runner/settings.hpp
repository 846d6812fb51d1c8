// Environment settings as the command line and the time limits read them.
// The lookup is a parameter so that tests and the fuzzer can supply their
// own environment instead of the process's.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace runner {

// The raw bytes of a setting, or nothing when it is absent.
using SettingLookup = std::function<std::optional<std::string>(const char* name)>;

// Looks settings up in the process environment.
std::optional<std::string> process_setting(const char* name);

// The setting's value when it is present and valid UTF-8; a value that is
// not valid text counts as absent.
std::optional<std::string> text_setting(const SettingLookup& lookup, const char* name);

}  // namespace runner
