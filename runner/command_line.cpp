// Turning the argument list into RunnerOptions, a help request or an error.
#include "runner/command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/utf8.hpp"
#include "runner/decimal.hpp"
#include "runner/failure.hpp"
#include "runner/option_table.hpp"
#include "runner/timing.hpp"

namespace runner {
namespace {

constexpr std::string_view kUnstableValue = "unstable-options";

// What the arguments said, before any value is examined.
struct ReadArguments {
  // Per option (indexed by OptionId): one entry per occurrence, the value
  // for options that take one and an empty text for flags.
  std::array<std::vector<std::string>, kOptionCount> given;
  std::vector<std::string> filters;

  bool has(OptionId id) const { return !given[static_cast<std::size_t>(id)].empty(); }
  const std::string* value(OptionId id) const {
    const auto& values = given[static_cast<std::size_t>(id)];
    return values.empty() ? nullptr : &values.front();
  }
  const std::vector<std::string>& values(OptionId id) const {
    return given[static_cast<std::size_t>(id)];
  }
};

const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& spec : option_table()) {
    if (!spec.long_name.empty() && spec.long_name == name)
      return &spec;
  }
  return nullptr;
}

const OptionSpec* find_letter(std::string_view character) {
  if (character.size() != 1)
    return nullptr;
  for (const OptionSpec& spec : option_table()) {
    if (spec.letter != '\0' && spec.letter == character.front())
      return &spec;
  }
  return nullptr;
}

CommandLineError unrecognized(std::string_view name) {
  return {"Unrecognized option: '" + std::string(name) + "'"};
}
CommandLineError missing_argument(std::string_view name) {
  return {"Argument to option '" + std::string(name) + "' missing"};
}

// Step one: options, their values and the filters, in argument order. The
// first reading error met is the result.
std::variant<ReadArguments, CommandLineError> read_arguments(
    const std::vector<std::string>& arguments) {
  ReadArguments read;
  std::size_t index = 1;  // the program name is not read
  // Takes the value of `spec`: the attached one, else the next argument
  // (whatever it looks like).
  auto take_value = [&](const OptionSpec& spec, std::optional<std::string_view> attached,
                        std::string_view written_name) -> std::optional<CommandLineError> {
    auto& slot = read.given[static_cast<std::size_t>(spec.id)];
    if (attached) {
      slot.emplace_back(*attached);
    } else if (index + 1 < arguments.size()) {
      ++index;
      slot.push_back(arguments[index]);
    } else {
      return missing_argument(written_name);
    }
    return std::nullopt;
  };

  for (; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--") {
      read.filters.insert(read.filters.end(),
                          arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                          arguments.end());
      break;
    }
    if (argument.size() <= 1 || argument.front() != '-') {
      read.filters.push_back(argument);
      continue;
    }
    if (argument.compare(0, 2, "--") == 0) {
      const std::string_view body = std::string_view(argument).substr(2);
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      std::optional<std::string_view> attached;
      if (equals != std::string_view::npos)
        attached = body.substr(equals + 1);
      const OptionSpec* spec = find_long(name);
      if (spec == nullptr)
        return unrecognized(name);
      if (spec->takes_value()) {
        if (auto error = take_value(*spec, attached, name))
          return *error;
      } else if (attached) {
        return CommandLineError{"Option '" + std::string(name) + "' does not take an argument"};
      } else {
        read.given[static_cast<std::size_t>(spec->id)].emplace_back();
      }
      continue;
    }
    // A cluster of one-letter options (arguments are valid UTF-8 by now).
    const std::string_view cluster = std::string_view(argument).substr(1);
    std::size_t at = 0;
    while (at < cluster.size()) {
      const std::size_t length = platform::read_utf8_char(cluster, at).length;
      const std::string_view character = cluster.substr(at, length);
      at += length;
      const OptionSpec* spec = find_letter(character);
      if (spec == nullptr)
        return unrecognized(character);
      if (!spec->takes_value()) {
        read.given[static_cast<std::size_t>(spec->id)].emplace_back();
        continue;
      }
      std::optional<std::string_view> attached;
      if (at < cluster.size())
        attached = cluster.substr(at);
      if (auto error = take_value(*spec, attached, character))
        return *error;
      break;
    }
  }

  for (const OptionSpec& spec : option_table()) {
    if (!spec.repeatable && read.values(spec.id).size() > 1) {
      return CommandLineError{"Option '" + spec.display_name() + "' given more than once"};
    }
  }
  return read;
}

CommandLineError unstable_gate(std::string_view name, std::string_view what) {
  return {"the \"" + std::string(name) + "\" " + std::string(what) +
          " is only accepted on the unstable channel of the toolchain with -Z unstable-options"};
}

// A setting that turns something on: present with valid text other than "0".
bool setting_switched_on(const SettingLookup& lookup, const char* name) {
  const std::optional<std::string> value = text_setting(lookup, name);
  return value && *value != "0";
}

// Steps after reading: every value examined in a fixed order, the first
// problem being the result.
ParseOutcome build_options(const ReadArguments& read, const ParseContext& context) {
  RunnerOptions options;

  bool allow_unstable = false;
  if (const std::string* z = read.value(OptionId::Unstable)) {
    if (!text_setting(context.lookup, kAllowUnstableSetting)) {
      return CommandLineError{
          "the option `Z` is only accepted on the unstable channel of the toolchain (set " +
          std::string(kAllowUnstableSetting) + " to unlock it)"};
    }
    if (*z != kUnstableValue)
      return CommandLineError{"Unrecognized option to `Z`"};
    allow_unstable = true;
  }

  for (const OptionId id : {OptionId::ForceRunInProcess, OptionId::ExcludeShouldPanic,
                            OptionId::FailFast, OptionId::ReportTime, OptionId::EnsureTime}) {
    if (read.has(id) && !allow_unstable) {
      return unstable_gate(option_spec(id).long_name, "flag");
    }
  }

  if (read.has(OptionId::ReportTime) || read.has(OptionId::EnsureTime)) {
    auto time = read_time_options_from(read.has(OptionId::EnsureTime), context.lookup);
    if (auto* error = std::get_if<TimeSettingError>(&time)) {
      return RunnerInternalFailure{std::move(error->message)};
    }
    options.time_options = std::get<TimeOptions>(time);
  }

  if (read.has(OptionId::Shuffle)) {
    if (!allow_unstable)
      return unstable_gate("shuffle", "flag");
    options.shuffle = true;
  } else if (allow_unstable) {
    options.shuffle = setting_switched_on(context.lookup, kShuffleSetting);
  }

  constexpr std::uint64_t kMaxSeed = std::numeric_limits<std::uint64_t>::max();
  if (const std::string* seed = read.value(OptionId::ShuffleSeed)) {
    if (!allow_unstable)
      return unstable_gate("shuffle-seed", "option");
    const auto parsed = parse_decimal(*seed, kMaxSeed);
    if (const auto* error = std::get_if<NumberError>(&parsed)) {
      return CommandLineError{"argument for --shuffle-seed must be a number (error: " +
                              std::string(number_error_reason(*error)) + ")"};
    }
    options.shuffle_seed = std::get<std::uint64_t>(parsed);
  } else if (allow_unstable) {
    if (const auto value = text_setting(context.lookup, kShuffleSeedSetting)) {
      const auto parsed = parse_decimal(*value, kMaxSeed);
      if (std::holds_alternative<NumberError>(parsed)) {
        return RunnerInternalFailure{std::string(kShuffleSeedSetting) + " is `" + *value +
                                     "`, should be a number."};
      }
      options.shuffle_seed = std::get<std::uint64_t>(parsed);
    }
  }

  const bool include_ignored = read.has(OptionId::IncludeIgnored);
  const bool quiet = read.has(OptionId::Quiet);
  options.filter_exact = read.has(OptionId::Exact);
  options.list = read.has(OptionId::List);
  options.skip = read.values(OptionId::Skip);
  options.bench_benchmarks = read.has(OptionId::Bench);
  options.run_tests = !read.has(OptionId::Bench) || read.has(OptionId::Test);

  if (const std::string* path = read.value(OptionId::Logfile))
    options.logfile = *path;

  const bool only_ignored = read.has(OptionId::Ignored);
  if (include_ignored && only_ignored) {
    return CommandLineError{"the options --include-ignored and --ignored are mutually exclusive"};
  }
  options.run_ignored = include_ignored ? IgnoredMode::Include
                        : only_ignored  ? IgnoredMode::Only
                                        : IgnoredMode::Respect;

  options.filters = read.filters;

  options.nocapture = read.has(OptionId::NoCapture) || read.has(OptionId::NoCaptureAlias) ||
                      setting_switched_on(context.lookup, kNoCaptureSetting);

  if (const std::string* threads = read.value(OptionId::TestThreads)) {
    const auto parsed = parse_decimal(*threads, std::numeric_limits<std::size_t>::max());
    if (const auto* error = std::get_if<NumberError>(&parsed)) {
      return CommandLineError{"argument for --test-threads must be a number > 0 (error: " +
                              std::string(number_error_reason(*error)) + ")"};
    }
    const std::uint64_t count = std::get<std::uint64_t>(parsed);
    if (count == 0)
      return CommandLineError{"argument for --test-threads must not be 0"};
    options.test_threads = static_cast<std::size_t>(count);
  }

  if (const std::string* color = read.value(OptionId::Color)) {
    if (*color == "auto") {
      options.color = ColorChoice::Auto;
    } else if (*color == "always") {
      options.color = ColorChoice::Always;
    } else if (*color == "never") {
      options.color = ColorChoice::Never;
    } else {
      return CommandLineError{"argument for --color must be auto, always, or never (was " + *color +
                              ")"};
    }
  }

  if (const std::string* format = read.value(OptionId::Format)) {
    if (*format == "pretty") {
      options.format = OutputFormat::Pretty;
    } else if (*format == "terse") {
      options.format = OutputFormat::Terse;
    } else if (*format == "json" || *format == "junit") {
      if (!allow_unstable)
        return unstable_gate(*format, "format");
      options.format = *format == "json" ? OutputFormat::Json : OutputFormat::Junit;
    } else {
      return CommandLineError{"argument for --format must be pretty, terse, json or junit (was " +
                              *format + ")"};
    }
  } else {
    options.format = quiet ? OutputFormat::Terse : OutputFormat::Pretty;
  }

  options.show_output = read.has(OptionId::ShowOutput);
  options.fail_fast = read.has(OptionId::FailFast);
  options.exclude_expected_failures = read.has(OptionId::ExcludeShouldPanic);

  if (options.logfile)
    context.warn("warning: `--logfile` is deprecated");
  return options;
}

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string quote_bytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) {
      const platform::Utf8Char character = platform::read_utf8_char(bytes, i);
      if (character.valid) {
        quoted += bytes.substr(i, character.length);
        i += character.length;
        continue;
      }
    }
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte < 0x20 || byte >= 0x7F) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    } else {
      quoted += static_cast<char>(byte);
    }
    ++i;
  }
  quoted += '"';
  return quoted;
}

ParseOutcome parse_arguments(const std::vector<std::string>& arguments,
                             const ParseContext& context) {
  for (const std::string& argument : arguments) {
    if (!platform::is_valid_utf8(argument)) {
      return RunnerInternalFailure{"argument is not valid Unicode: " + quote_bytes(argument)};
    }
  }

  auto read = read_arguments(arguments);
  if (auto* error = std::get_if<CommandLineError>(&read))
    return std::move(*error);
  const ReadArguments& arguments_read = std::get<ReadArguments>(read);

  if (arguments_read.has(OptionId::Help)) {
    context.show_help(help_text(arguments.empty() ? std::string("...") : arguments.front()));
    return HelpShown{};
  }
  return build_options(arguments_read, context);
}

ParseResult parse_command_line(const std::vector<std::string>& arguments) {
  const ParseContext context{
      process_setting,
      [](std::string_view help) { write_to(stdout, help); },
      [](std::string_view warning) { write_to(stderr, warning); },
  };
  ParseOutcome outcome = parse_arguments(arguments, context);
  if (auto* failure = std::get_if<RunnerInternalFailure>(&outcome)) {
    internal_failure(failure->message);
  }
  if (auto* options = std::get_if<RunnerOptions>(&outcome))
    return std::move(*options);
  if (auto* error = std::get_if<CommandLineError>(&outcome))
    return std::move(*error);
  return HelpShown{};
}

}  // namespace runner
