// Fuzzes the command-line parser with arbitrary arguments and environment
// settings. Every input must end in options, help or an error value; the
// parser must neither crash, nor trip a sanitizer, nor end the process.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/utf8.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/cli/help.hpp"
#include "runner/run_options.hpp"
#include "runner/timing.hpp"

namespace {

// Unlock first, so that a seed can switch unstable options on with its
// first value.
const char* const kSettings[] = {
    runner::kAllowUnstableSetting, runner::kNoCaptureSetting, runner::kShuffleSetting,
    runner::kShuffleSeedSetting,   runner::kUnitTimeSetting,  runner::kIntegrationTimeSetting,
    runner::kDocTestTimeSetting,
};

// Traps rather than using `assert`, so a broken rule still stops the fuzzer in builds that define
// NDEBUG.
void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // One bit per entry of kSettings, lowest first: 0x05 sets entries 0 and 2. A byte has room for
  // eight settings, so a ninth would never be set.
  const auto present = input.ConsumeIntegral<std::uint8_t>();
  std::map<std::string, std::string> settings;
  for (std::size_t i = 0; i < std::size(kSettings); ++i) {
    if ((present >> i) & 1u)
      settings[kSettings[i]] = input.ConsumeRandomLengthString(64);
  }
  std::vector<std::string> arguments;
  // Each pass consumes input while some remains, so the loop ends even without the cap of 64.
  while (input.remaining_bytes() > 0 && arguments.size() < 64) {
    arguments.push_back(input.ConsumeRandomLengthString(128));
  }

  std::string help;
  std::string warnings;
  const runner::ParseContext context{
      [&settings](const char* name) -> std::optional<std::string> {
        // An absent setting gives nullopt, while one present with no text gives an empty string,
        // so the parser meets both cases.
        const auto found = settings.find(name);
        if (found == settings.end())
          return std::nullopt;
        return found->second;
      },
      [&help](std::string_view text) { help += text; },
      [&warnings](std::string_view text) { warnings += text; },
  };
  const runner::ParseOutcome outcome = runner::parse_arguments(arguments, context);

  bool all_text = true;
  // Covers the arguments only, not the settings. The first three outcomes below require it, so an
  // argument that is not UTF-8 may end only in InternalError.
  for (const auto& argument : arguments)
    all_text = all_text && platform::is_valid_utf8(argument);
  check(!outcome.valueless_by_exception());

  if (const auto* options = std::get_if<runner::RunnerOptions>(&outcome)) {
    check(all_text);
    check(!options->test_threads || *options->test_threads != 0);
    check(help.empty());
    // The whole text is compared, so a second or differently worded warning also traps.
    check(warnings == (options->logfile ? "warning: `--logfile` is deprecated" : ""));
    if (options->time_options) {
      for (const auto* limits : {&options->time_options->unit, &options->time_options->integration,
                                 &options->time_options->doc_test}) {
        // Equal limits are accepted; only a warn limit above the critical one traps.
        check(limits->warn <= limits->critical);
      }
    }
  } else if (std::holds_alternative<runner::HelpShown>(outcome)) {
    check(all_text);
    // With no arguments there is no program name, and `front()` on an empty vector is undefined,
    // so "..." is expected instead.
    check(help == runner::help_text(arguments.empty() ? "..." : arguments.front()));
    check(warnings.empty());
  } else if (const auto* error = std::get_if<runner::CommandLineError>(&outcome)) {
    check(all_text);
    check(!error->message.empty());
    check(platform::is_valid_utf8(error->message));
    check(help.empty() && warnings.empty());
  } else {
    // `std::get` throws if the outcome holds another type, so an alternative added to ParseOutcome
    // without a branch here ends the run instead of passing unnoticed.
    const auto& failure = std::get<runner::InternalError>(outcome);
    check(!failure.message.empty());
    check(platform::is_valid_utf8(failure.message));
    check(help.empty() && warnings.empty());
  }
  return 0;
}
