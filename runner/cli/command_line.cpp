// Turning the argument list into RunnerOptions, a help request or an error.
#include "runner/cli/command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/console_text.hpp"
#include "platform/result.hpp"
#include "platform/utf8.hpp"
#include "runner/cli/help.hpp"
#include "runner/cli/option_table.hpp"
#include "runner/decimal.hpp"
#include "runner/internal_error.hpp"
#include "runner/report/formats.hpp"
#include "runner/timing.hpp"

namespace runner {
namespace {

// The one value that -Z accepts, compared whole in unstable_unlocked.
constexpr std::string_view kUnstableValue = "unstable-options";

// What the arguments said, before any value is examined.
struct ReadArguments {
  // Per option (indexed by OptionId): one entry per occurrence, the value
  // for options that take one and an empty text for flags.
  std::array<std::vector<std::string>, kOptionCount> given;
  // Arguments that are not options, plus everything after a "--".
  std::vector<std::string> filters;

  bool has(OptionId id) const { return !given[static_cast<std::size_t>(id)].empty(); }
  // Gives the first occurrence, which for an option that is not repeatable is the only one, since
  // read_arguments rejects repeats. The pointer leads into this object and must not outlive it.
  const std::string* value(OptionId id) const {
    const auto& values = given[static_cast<std::size_t>(id)];
    return values.empty() ? nullptr : &values.front();
  }
  const std::vector<std::string>& values(OptionId id) const {
    return given[static_cast<std::size_t>(id)];
  }
};

// Matches the whole name, so abbreviations are not accepted. Options without a long name are
// skipped; otherwise the empty name in "--=x" would match one of them.
const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& spec : option_table()) {
    if (!spec.long_name.empty() && spec.long_name == name)
      return &spec;
  }
  return nullptr;
}

// Takes a whole UTF-8 character, which may be several bytes long; such a character matches no
// option, as letters are single bytes. A '\0' letter marks an option that has none.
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
      // Moving the shared index consumes the next argument, so the main loop does not read it
      // again. In "--color never" the loop goes on after "never"; in "--color --" the value is
      // "--" and the filters are not opened.
      ++index;
      slot.push_back(arguments[index]);
    } else {
      return missing_argument(written_name);
    }
    return std::nullopt;
  };

  for (; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Has to come before the long-option branch, which would look up an empty name and report it
    // as unrecognized.
    if (argument == "--") {
      read.filters.insert(read.filters.end(),
                          arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                          arguments.end());
      break;
    }
    // An empty argument and a lone "-" count as filters, not as options.
    if (argument.size() <= 1 || argument.front() != '-') {
      read.filters.push_back(argument);
      continue;
    }
    if (argument.compare(0, 2, "--") == 0) {
      const std::string_view body = std::string_view(argument).substr(2);
      const std::size_t equals = body.find('=');
      // Without an equals sign the position is npos and substr takes the whole body. "--color="
      // still has an attached value, an empty one, so the next argument is not consumed.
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
        // The empty entry is what has() and the check for repeats count.
        read.given[static_cast<std::size_t>(spec->id)].emplace_back();
      }
      continue;
    }
    // A cluster of one-letter options (arguments are valid UTF-8 by now).
    const std::string_view cluster = std::string_view(argument).substr(1);
    std::size_t at = 0;
    while (at < cluster.size()) {
      // Steps by whole characters, so that an unrecognized one is quoted complete in the message
      // and not as a stray byte.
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
      // Whatever follows the letter is its value, with no equals sign removed:
      // "-Zunstable-options" attaches "unstable-options", while "-Z=unstable-options" keeps the
      // "=" and does not match.
      if (at < cluster.size())
        attached = cluster.substr(at);
      if (auto error = take_value(*spec, attached, character))
        return *error;
      // A value uses up the rest of the cluster, so no more letters are looked for in it.
      break;
    }
  }

  // Runs once all arguments are read, so an unrecognized option or a missing value anywhere is
  // reported ahead of a repeat. Repeated flags are refused too, not only options with values. With
  // several repeated options, the first in table order is named.
  for (const OptionSpec& spec : option_table()) {
    if (!spec.repeatable && read.values(spec.id).size() > 1) {
      return CommandLineError{"Option '" + spec.display_name() + "' given more than once"};
    }
  }
  return read;
}

// The name is put in quotes and followed by its kind: "shuffle" and "flag" start the message with:
// the "shuffle" flag is only accepted.
CommandLineError unstable_gate(std::string_view name, std::string_view what) {
  return {"the \"" + std::string(name) + "\" " + std::string(what) +
          " is only accepted on the unstable channel of the toolchain with -Z unstable-options"};
}

// A setting that turns something on: present with valid text other than "0".
bool setting_switched_on(const SettingLookup& lookup, const char* name) {
  // Only the exact text "0" means off, so a value such as "false" switches the setting on.
  const std::optional<std::string> value = text_setting(lookup, name);
  return value && *value != "0";
}

// What one step of building the options reads.
struct StepInput {
  // References to what build_options was given, so a StepInput is only good for the duration of
  // that call.
  const ReadArguments& read;
  const SettingLookup& lookup;
  bool allow_unstable;
};

// A problem a step finds: the user's mistake, or the runner's own.
using StepError = std::variant<CommandLineError, InternalError>;
using Step = platform::Result<void, StepError>;

// For mistakes on the command line; internal() below is for bad settings. The two kinds stay apart
// up to the ParseOutcome.
Step refused(std::string message) {
  return StepError(CommandLineError{std::move(message)});
}
Step refused(CommandLineError error) {
  return StepError(std::move(error));
}
Step internal(std::string message, SourceLocation where = SourceLocation::current()) {
  return StepError(InternalError(std::move(message), where));
}

// -Z unstable-options, allowed only with the unlock setting.
platform::Result<bool, CommandLineError> unstable_unlocked(const ReadArguments& read,
                                                           const SettingLookup& lookup) {
  // Without -Z the answer is false, whatever the unlock setting says. With it, the setting is
  // tested before the value, so a wrong value on a locked runner gets the message about the
  // channel.
  const std::string* z = read.value(OptionId::Unstable);
  if (z == nullptr)
    return false;
  if (!text_setting(lookup, kAllowUnstableSetting)) {
    return CommandLineError{
        "the option `Z` is only accepted on the unstable channel of the toolchain (set " +
        std::string(kAllowUnstableSetting) + " to unlock it)"};
  }
  if (*z != kUnstableValue)
    return CommandLineError{"Unrecognized option to `Z`"};
  return true;
}

// Only refuses and sets no option; later steps read these flags without checking the unlock again.
// When several are given, the order of this list decides which one the message names.
Step gate_unstable_flags(const StepInput& in, RunnerOptions&) {
  for (const OptionId id : {OptionId::ForceRunInProcess, OptionId::ExcludeShouldPanic,
                            OptionId::FailFast, OptionId::ReportTime, OptionId::EnsureTime}) {
    if (in.read.has(id) && !in.allow_unstable)
      return refused(unstable_gate(option_spec(id).long_name, "flag"));
  }
  return {};
}

Step read_time_limits(const StepInput& in, RunnerOptions& options) {
  // With neither flag the time settings are not read at all, so a malformed one cannot stop an
  // ordinary run.
  if (!in.read.has(OptionId::ReportTime) && !in.read.has(OptionId::EnsureTime))
    return {};
  auto time = read_time_options_from(in.read.has(OptionId::EnsureTime), in.lookup);
  if (!time)
    return internal(std::move(time).error().message);
  options.time_options = std::move(time).value();
  return {};
}

// The flag is refused while locked, but the setting is then silently ignored. When unlocked, the
// flag wins and the setting is not consulted, so a "0" there cannot undo it.
Step read_shuffle(const StepInput& in, RunnerOptions& options) {
  if (in.read.has(OptionId::Shuffle)) {
    if (!in.allow_unstable)
      return refused(unstable_gate("shuffle", "flag"));
    options.shuffle = true;
  } else if (in.allow_unstable) {
    options.shuffle = setting_switched_on(in.lookup, kShuffleSetting);
  }
  return {};
}

Step read_shuffle_seed(const StepInput& in, RunnerOptions& options) {
  constexpr std::uint64_t kMaxSeed = std::numeric_limits<std::uint64_t>::max();
  // A seed on the command line takes precedence, and the setting is then not read, even if it is
  // malformed.
  if (const std::string* seed = in.read.value(OptionId::ShuffleSeed)) {
    if (!in.allow_unstable)
      return refused(unstable_gate("shuffle-seed", "option"));
    const auto parsed = parse_decimal(*seed, kMaxSeed);
    if (!parsed) {
      return refused("argument for --shuffle-seed must be a number (error: " +
                     std::string(number_error_reason(parsed.error())) + ")");
    }
    options.shuffle_seed = parsed.value();
  } else if (in.allow_unstable) {
    if (const auto value = text_setting(in.lookup, kShuffleSeedSetting)) {
      const auto parsed = parse_decimal(*value, kMaxSeed);
      if (!parsed) {
        // The same parse failure is an InternalError here, because the text came from the
        // environment and not from the command line.
        return internal(std::string(kShuffleSeedSetting) + " is `" + *value +
                        "`, should be a number.");
      }
      options.shuffle_seed = parsed.value();
    }
  }
  return {};
}

// Which tests take part, and the log file.
Step read_selection(const StepInput& in, RunnerOptions& options) {
  const ReadArguments& read = in.read;
  const bool include_ignored = read.has(OptionId::IncludeIgnored);
  options.filter_exact = read.has(OptionId::Exact);
  options.list = read.has(OptionId::List);
  options.skip = read.values(OptionId::Skip);
  options.bench_benchmarks = read.has(OptionId::Bench);
  // Tests are dropped only when Bench is given without Test; giving both runs both.
  options.run_tests = !read.has(OptionId::Bench) || read.has(OptionId::Test);

  if (const std::string* path = read.value(OptionId::Logfile))
    options.logfile = *path;

  const bool only_ignored = read.has(OptionId::Ignored);
  // Checked before the mode is chosen, as the conditional below would otherwise let Include win
  // without a word.
  if (include_ignored && only_ignored)
    return refused("the options --include-ignored and --ignored are mutually exclusive");
  options.run_ignored = include_ignored ? IgnoredMode::Include
                        : only_ignored  ? IgnoredMode::Only
                                        : IgnoredMode::Respect;
  options.filters = read.filters;
  return {};
}

Step read_capture(const StepInput& in, RunnerOptions& options) {
  // Any one of the three sources turns capture off. A setting of "0" only fails to add to them; it
  // does not cancel a flag.
  options.nocapture = in.read.has(OptionId::NoCapture) || in.read.has(OptionId::NoCaptureAlias) ||
                      setting_switched_on(in.lookup, kNoCaptureSetting);
  return {};
}

Step read_test_threads(const StepInput& in, RunnerOptions& options) {
  const std::string* threads = in.read.value(OptionId::TestThreads);
  // Leaves test_threads at its default when the option is absent.
  if (threads == nullptr)
    return {};
  // The limit is the largest size_t, so the cast below cannot lose digits where size_t is narrower
  // than the parsed type.
  const auto parsed = parse_decimal(*threads, std::numeric_limits<std::size_t>::max());
  if (!parsed) {
    return refused("argument for --test-threads must be a number > 0 (error: " +
                   std::string(number_error_reason(parsed.error())) + ")");
  }
  // Zero is a valid decimal and passes the parser, so it needs its own refusal.
  if (parsed.value() == 0)
    return refused("argument for --test-threads must not be 0");
  options.test_threads = static_cast<std::size_t>(parsed.value());
  return {};
}

Step read_color(const StepInput& in, RunnerOptions& options) {
  const std::string* color = in.read.value(OptionId::Color);
  if (color == nullptr)
    return {};
  if (*color == "auto") {
    options.color = ColorChoice::Auto;
  } else if (*color == "always") {
    options.color = ColorChoice::Always;
  } else if (*color == "never") {
    options.color = ColorChoice::Never;
  } else {
    return refused("argument for --color must be auto, always, or never (was " + *color + ")");
  }
  return {};
}

Step read_format(const StepInput& in, RunnerOptions& options) {
  const std::string* name = in.read.value(OptionId::Format);
  if (name == nullptr) {
    // Quiet only picks the default format; an explicit format overrides it without an error.
    options.format = in.read.has(OptionId::Quiet) ? "terse" : "pretty";
    return {};
  }
  const ReportFormat* format = find_report_format(*name);
  if (format == nullptr) {
    return refused("argument for --format must be " + report_format_names() + " (was " + *name +
                   ")");
  }
  // Comes after the lookup, so an unknown name is reported as unknown even while unstable options
  // are locked.
  if (format->unstable && !in.allow_unstable)
    return refused(unstable_gate(*name, "format"));
  options.format = *name;
  return {};
}

// "FORMAT:PATH" of the report file setting; the whole value when it is not.
std::optional<ReportFile> report_file_from(const std::string& value) {
  // Splits at the first colon, so the path may contain more of them: "junit:C:/out.xml" gives the
  // format "junit" and the path "C:/out.xml". "junit:" is rejected for its empty path.
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos || colon + 1 == value.size())
    return std::nullopt;
  ReportFile file{value.substr(0, colon), value.substr(colon + 1)};
  if (find_report_format(file.format) == nullptr)
    return std::nullopt;
  return file;
}

// Reports to files besides the console's. XML_OUTPUT_FILE, which Bazel
// sets for every test, needs no unlock; RUNNER_REPORT_FILE is honoured only
// with unstable options, like the formats it can write.
Step read_report_files(const StepInput& in, RunnerOptions& options) {
  // Added ahead of the unlock test, which returns early. If both settings are present, both files
  // are listed, this one first.
  if (std::optional<std::string> path = text_setting(in.lookup, kXmlOutputFileSetting))
    options.report_files.push_back(ReportFile{"junit", std::move(*path)});
  if (!in.allow_unstable)
    return {};
  if (const std::optional<std::string> value = text_setting(in.lookup, kReportFileSetting)) {
    std::optional<ReportFile> file = report_file_from(*value);
    if (!file) {
      return internal(std::string(kReportFileSetting) + " is `" + *value +
                      "`, should be FORMAT:PATH with FORMAT one of " + report_format_names() + ".");
    }
    options.report_files.push_back(std::move(*file));
  }
  return {};
}

// "COUNT" or "until-fail:COUNT"; COUNT from 1 up to a bound that keeps the
// run's counts far from overflowing.
std::optional<Repeat> repeat_from(std::string_view value) {
  constexpr std::uint64_t kMaxRepeat = 1'000'000'000;
  constexpr std::string_view kUntilFail = "until-fail:";
  Repeat repeat;
  // substr stops at the end of a shorter value, so the comparison is fine for any length.
  // "until-fail:20" sets until_fail and leaves "20" to parse; a plain "20" is parsed as it stands.
  if (value.substr(0, kUntilFail.size()) == kUntilFail) {
    repeat.until_fail = true;
    value.remove_prefix(kUntilFail.size());
  }
  const auto count = parse_decimal(value, kMaxRepeat);
  if (!count || count.value() == 0)
    return std::nullopt;
  repeat.count = static_cast<std::size_t>(count.value());
  return repeat;
}

// Repeating changes what a run reports (instances named NAME#K), so the
// setting is refused, rather than ignored, without unstable options: a hunt
// that silently ran each test once would prove nothing.
Step read_repeat(const StepInput& in, RunnerOptions& options) {
  const std::optional<std::string> value = text_setting(in.lookup, kRepeatSetting);
  if (!value)
    return {};
  // The lock is tested before the value, so a malformed count on a locked runner is reported as
  // locked.
  if (!in.allow_unstable)
    return refused(unstable_gate(kRepeatSetting, "setting"));
  options.repeat = repeat_from(*value);
  if (!options.repeat) {
    return internal(std::string(kRepeatSetting) + " is `" + *value +
                    "`, should be COUNT or until-fail:COUNT with COUNT a number from 1 to "
                    "1000000000.");
  }
  return {};
}

Step read_flags(const StepInput& in, RunnerOptions& options) {
  options.show_output = in.read.has(OptionId::ShowOutput);
  options.fail_fast = in.read.has(OptionId::FailFast);
  options.exclude_expected_failures = in.read.has(OptionId::ExcludeShouldPanic);
  return {};
}

// Turns the two-way step error into the wider outcome. A StepError that is not a CommandLineError
// must hold an InternalError, so the std::get below finds its type.
ParseOutcome outcome_of(StepError error) {
  if (auto* refusal = std::get_if<CommandLineError>(&error))
    return std::move(*refusal);
  return std::get<InternalError>(std::move(error));
}

// Steps after reading: every value examined in a fixed order, the first
// problem being the result.
ParseOutcome build_options(const ReadArguments& read, const ParseContext& context) {
  // Settled before the steps, since many of them read allow_unstable.
  auto unlocked = unstable_unlocked(read, context.lookup);
  if (!unlocked)
    return std::move(unlocked).error();
  const StepInput in{read, context.lookup, unlocked.value()};

  RunnerOptions options;
  using StepFunction = Step (*)(const StepInput&, RunnerOptions&);
  // The order decides which of several problems is reported: with "--color x --test-threads 0" the
  // thread count is refused first, although the colour was written first. The steps fill in the
  // same options object, which is dropped on the first failure.
  for (const StepFunction step :
       {gate_unstable_flags, read_time_limits, read_shuffle, read_shuffle_seed, read_selection,
        read_capture, read_test_threads, read_color, read_format, read_report_files, read_repeat,
        read_flags}) {
    Step done = step(in, options);
    if (!done)
      return outcome_of(std::move(done).error());
  }
  // Warns only after every step has succeeded, so a refused command line produces its error
  // without this warning.
  if (options.logfile)
    context.warn("warning: `--logfile` is deprecated");
  return options;
}

void write_to(std::FILE* stream, std::string_view text) {
  (void)platform::write_text(stream, text);
  // Flushed at once so the text does not wait in the C stream's buffer.
  std::fflush(stream);
}

}  // namespace

std::string quote_hex_escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) {
      // A valid character is copied whole and skipped in one go. On an invalid one, only the
      // current byte is escaped and reading resumes at the next, so the bytes 61 FF 62 come out as
      // a, \xFF, b between the quotes.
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
      // High half first, always two digits: byte 0x1B gives "1" and "B", and 0x07 gives "0" and
      // "7".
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
  // Covers every argument, including the program name and those after "--", before any is
  // interpreted. read_arguments relies on this when it splits clusters into characters.
  for (const std::string& argument : arguments) {
    if (!platform::is_valid_utf8(argument)) {
      return InternalError{"argument is not valid Unicode: " + quote_hex_escaped(argument)};
    }
  }

  auto read = read_arguments(arguments);
  if (auto* error = std::get_if<CommandLineError>(&read))
    return std::move(*error);
  const ReadArguments& arguments_read = std::get<ReadArguments>(read);

  // Help is answered before any value or setting is examined, so it works beside a bad "--color"
  // value. Errors from reading, such as an unrecognized option, still come first.
  if (arguments_read.has(OptionId::Help)) {
    context.show_help(help_text(arguments.empty() ? std::string("...") : arguments.front()));
    return HelpShown{};
  }
  return build_options(arguments_read, context);
}

ParseOutcome parse_command_line(const std::vector<std::string>& arguments,
                                const Settings& settings) {
  // Help goes to stdout, where it can be piped, and warnings to stderr, apart from it.
  const ParseContext context{
      settings.lookup(),
      [](std::string_view help) { write_to(stdout, help); },
      [](std::string_view warning) { write_to(stderr, warning); },
  };
  return parse_arguments(arguments, context);
}

}  // namespace runner
