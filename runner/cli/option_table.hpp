// The runner's options in the order the help text lists them, and the
// layout of one help entry.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

enum class OptionId : std::size_t {
  IncludeIgnored,
  Ignored,
  // Accepted (behind -Z) and changes nothing: a failing test raises an
  // exception that its worker catches, so tests always run inside this
  // process and there is no other way to force.
  ForceRunInProcess,
  ExcludeShouldPanic,
  Test,
  Bench,
  List,
  FailFast,
  Help,
  Logfile,
  NoCapture,
  TestThreads,
  Skip,
  Quiet,
  Exact,
  Color,
  Format,
  ShowOutput,
  Unstable,  // -Z
  ReportTime,
  EnsureTime,
  Shuffle,
  ShuffleSeed,
  NoCaptureAlias,  // --nocapture, accepted but never listed
  Count,
};

inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::Count);

struct OptionSpec {
  OptionId id;
  char letter;                   // '\0' when the option has no letter
  std::string_view long_name;    // empty when the option has no long name
  std::string_view value_name;   // empty for flags
  std::string_view description;  // lines separated by '\n'
  bool repeatable;
  bool hidden;

  bool takes_value() const { return !value_name.empty(); }
  // How messages name the option: its long name, else its letter.
  std::string display_name() const {
    return long_name.empty() ? std::string(1, letter) : std::string(long_name);
  }
};

// Indexed by OptionId.
const std::array<OptionSpec, kOptionCount>& option_table();

inline const OptionSpec& option_spec(OptionId id) {
  return option_table()[static_cast<std::size_t>(id)];
}

// The description packed into rows of at most `width` bytes: each line of
// the description is split into words and packed greedily; a word longer
// than `width` stays whole on a row of its own; lines without words give
// no row.
std::vector<std::string> wrap_description(std::string_view description, std::size_t width);

// One entry of the option list, without its final line break.
std::string help_entry(const OptionSpec& spec);

}  // namespace runner
