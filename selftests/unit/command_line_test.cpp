// The runner's command line: reading the arguments, the unstable gate, the
// order in which problems are reported, and the environment settings that
// feed options.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/cli/command_line.hpp"
#include "runner/cli/help.hpp"
#include "runner/run_options.hpp"

namespace runner {
namespace {

using SettingMap = std::map<std::string, std::string>;
using Arguments = std::vector<std::string>;

// The permission to use unstable options. It does not switch them on: the command line must still
// carry -Z unstable-options. The error table shows that an empty value permits it too, while a
// value that is not valid text counts as absent.
const SettingMap kUnlocked = {{kAllowUnstableSetting, "1"}};

// A parse with its own environment; help and warnings are collected, and
// every setting looked up is recorded.
struct Parse {
  // Collects what the help callback receives; it stays empty when no help was shown.
  std::string help;
  std::string warnings;
  // Names in the order they were asked for, with repeats kept so that lookups can be counted.
  std::vector<std::string> looked_up;
  ParseOutcome outcome;

  // Runs the whole parse during construction. The callbacks capture this object and the settings
  // by reference, which holds because the context is local and gone before the constructor
  // returns. The default settings stand for an empty environment.
  Parse(Arguments tail, const SettingMap& settings = {}) {
    // The program name comes first, as in a real argument list, so a case lists just what follows
    // it. The help test expects the same name in the help text.
    Arguments arguments = {"prog"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const ParseContext context{
        [this, &settings](const char* name) -> std::optional<std::string> {
          // Recorded before the search, so a lookup of an absent setting counts as well.
          looked_up.emplace_back(name);
          const auto found = settings.find(name);
          if (found == settings.end())
            return std::nullopt;
          return found->second;
        },
        [this](std::string_view text) { help += text; },
        [this](std::string_view text) { warnings += text; },
    };
    outcome = parse_arguments(arguments, context);
  }

  // Gives the parsed options, or records a test failure and gives default options when the parse
  // ended otherwise. The caller then carries on with its remaining expectations instead of
  // stopping the process.
  const RunnerOptions& options() const {
    const auto* options = std::get_if<RunnerOptions>(&outcome);
    if (options == nullptr) {
      ADD_FAILURE() << "expected options, got " << describe();
      // Static, because a reference to it is returned.
      static const RunnerOptions none;
      return none;
    }
    return *options;
  }

  // Names the kind of outcome for failure messages, with the error text where there is one.
  std::string describe() const {
    if (const auto* e = std::get_if<CommandLineError>(&outcome))
      return "error: " + e->message;
    if (const auto* f = std::get_if<InternalError>(&outcome)) {
      return "internal failure: " + f->message;
    }
    if (std::holds_alternative<HelpShown>(outcome))
      return "help";
    return "options";
  }

  // Counts the times one setting was asked for, whether or not it was present.
  int lookups_of(const std::string& name) const {
    int count = 0;
    for (const auto& n : looked_up)
      count += n == name ? 1 : 0;
    return count;
  }
};

// Puts brackets around the arguments so that empty ones and spaces show: {"--test-threads", ""}
// becomes "[--test-threads] [] ".
std::string joined(const Arguments& arguments) {
  std::string text;
  for (const auto& a : arguments)
    text += "[" + a + "] ";
  return text;
}

// Pins the default of the options one by one, since a changed default would alter runs that pass
// no arguments. Having neither help nor a warning is part of it.
TEST(CommandLine, NoArgumentsGiveTheDefaults) {
  const Parse parse({});
  const RunnerOptions& o = parse.options();
  EXPECT_FALSE(o.list);
  EXPECT_TRUE(o.filters.empty());
  EXPECT_FALSE(o.filter_exact);
  EXPECT_TRUE(o.skip.empty());
  EXPECT_EQ(o.run_ignored, IgnoredMode::Respect);
  EXPECT_FALSE(o.exclude_expected_failures);
  EXPECT_TRUE(o.run_tests);
  EXPECT_FALSE(o.bench_benchmarks);
  EXPECT_FALSE(o.nocapture);
  EXPECT_FALSE(o.show_output);
  EXPECT_EQ(o.color, ColorChoice::Auto);
  EXPECT_EQ(o.format, "pretty");
  EXPECT_FALSE(o.test_threads.has_value());
  EXPECT_FALSE(o.shuffle);
  EXPECT_FALSE(o.shuffle_seed.has_value());
  EXPECT_FALSE(o.logfile.has_value());
  EXPECT_FALSE(o.time_options.has_value());
  EXPECT_FALSE(o.fail_fast);
  EXPECT_FALSE(o.repeat.has_value());
  EXPECT_TRUE(parse.help.empty());
  EXPECT_TRUE(parse.warnings.empty());
}

// Here even the program name is missing, which Parse cannot express because it puts one in. The
// parser has to cope with a list of length 0, and both output callbacks fail the test if they are
// called.
TEST(CommandLine, AnEmptyArgumentListGivesTheDefaults) {
  const ParseContext context{[](const char*) { return std::optional<std::string>(); },
                             [](std::string_view) { ADD_FAILURE() << "help shown"; },
                             [](std::string_view) { ADD_FAILURE() << "warning written"; }};
  const ParseOutcome outcome = parse_arguments({}, context);
  ASSERT_TRUE(std::holds_alternative<RunnerOptions>(outcome));
  EXPECT_EQ(std::get<RunnerOptions>(outcome).format, "pretty");
}

// A command line with its environment and the exact message it must end in. It serves both for
// command line errors and for internal failures; the test that loops over the cases decides which
// kind it demands.
struct ErrorCase {
  Arguments arguments;
  SettingMap settings;
  std::string message;
};

// Follows the name of an option that was used without -Z unstable-options, as in: the "shuffle"
// flag, then this text. It appears even where the environment grants permission, as the
// --force-run-in-process case shows.
const std::string kGateTail =
    " is only accepted on the unstable channel of the toolchain with -Z unstable-options";
// The other refusal: -Z itself was given, but the environment does not permit it. It is reported
// ahead of problems with other options, so "-Zunstable-options --format json" ends here.
const std::string kZGate =
    "the option `Z` is only accepted on the unstable channel of the toolchain (set "
    "RUNNER_ALLOW_UNSTABLE to unlock it)";

// The cases follow the parser's stages. Reading errors come first, in argument order; then
// repeated options, in table order; then help, then -Z, and last the building of the options. That
// last stage has a fixed order of its own: "--format=json --color=x" reports the colour, because
// the format and its gate are looked at later.
TEST(CommandLine, ErrorsAreReportedWithTheirMessages) {
  // Number errors are put together from a prefix naming the option and one of three reasons, so
  // threads and seed share the same reasons.
  const std::string threads_nan = "argument for --test-threads must be a number > 0 (error: ";
  const std::string seed_nan = "argument for --shuffle-seed must be a number (error: ";
  const std::string invalid = "invalid digit found in string)";
  const std::string empty = "cannot parse integer from empty string)";
  // Digits are read from the left and the first problem wins. 18446744073709551616 is 2^64, one
  // more than fits. 99999999999999999999x overflows before the x is reached, so it is reported as
  // too large and not as an invalid digit.
  const std::string too_large = "number too large to fit in target type)";
  // Present but empty, which still permits unstable options: the case using it gets past the
  // permission and fails on the value of -Z.
  const SettingMap unlocked_empty = {{kAllowUnstableSetting, ""}};
  const std::vector<ErrorCase> cases = {
      // Reading the arguments.
      {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
      {{"--bogus=1"}, {}, "Unrecognized option: 'bogus'"},
      {{"-x"}, {}, "Unrecognized option: 'x'"},
      {{"-qx"}, {}, "Unrecognized option: 'x'"},
      {{"-h=1"}, {}, "Unrecognized option: '='"},
      {{"-\xC3\xA9"}, {}, "Unrecognized option: '\xC3\xA9'"},
      {{"--List"}, {}, "Unrecognized option: 'List'"},
      {{"--tes"}, {}, "Unrecognized option: 'tes'"},
      {{"--=x"}, {}, "Unrecognized option: ''"},
      {{"--Z", "unstable-options"}, kUnlocked, "Unrecognized option: 'Z'"},
      {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
      {{"--list", "--skip"}, {}, "Argument to option 'skip' missing"},
      {{"-Z"}, kUnlocked, "Argument to option 'Z' missing"},
      {{"-qZ"}, kUnlocked, "Argument to option 'Z' missing"},
      {{"--list=1"}, {}, "Option 'list' does not take an argument"},
      {{"--list="}, {}, "Option 'list' does not take an argument"},
      {{"--help=yes"}, {}, "Option 'help' does not take an argument"},
      {{"--nocapture=1"}, {}, "Option 'nocapture' does not take an argument"},
      // The first reading error in argument order wins.
      {{"--list=1", "--bogus"}, {}, "Option 'list' does not take an argument"},
      {{"--bogus", "--list=1"}, {}, "Unrecognized option: 'bogus'"},
      {{"--list", "--list", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      // Repeated options, reported in table order by their long name.
      {{"--list", "--list"}, {}, "Option 'list' given more than once"},
      {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
      {{"-qq"}, {}, "Option 'quiet' given more than once"},
      {{"-h", "--help"}, {}, "Option 'help' given more than once"},
      {{"--quiet", "--quiet", "--list", "--list"}, {}, "Option 'list' given more than once"},
      {{"--color=x", "--color=y", "--test-threads=1", "--test-threads=2"},
       {},
       "Option 'test-threads' given more than once"},
      {{"-Zunstable-options", "-Z", "unstable-options"},
       kUnlocked,
       "Option 'Z' given more than once"},
      {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
      {{"--logfile", "a", "--logfile=b"}, {}, "Option 'logfile' given more than once"},
      // Help comes after reading: a reading error beats it.
      {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      // -Z and the unstable gate.
      {{"-Z", "unstable-options"}, {}, kZGate},
      {{"-Zunstable-options", "--format", "json"}, {}, kZGate},
      {{"-Zunstable-options"}, {{kAllowUnstableSetting, "\xFF"}}, kZGate},
      {{"-Z", "unstable"}, kUnlocked, "Unrecognized option to `Z`"},
      {{"-Zfoo", "--fail-fast"}, unlocked_empty, "Unrecognized option to `Z`"},
      {{"--force-run-in-process"}, kUnlocked, "the \"force-run-in-process\" flag" + kGateTail},
      {{"--exclude-should-panic"}, {}, "the \"exclude-should-panic\" flag" + kGateTail},
      {{"--fail-fast"}, {}, "the \"fail-fast\" flag" + kGateTail},
      {{"--report-time"}, {}, "the \"report-time\" flag" + kGateTail},
      {{"--ensure-time"}, {}, "the \"ensure-time\" flag" + kGateTail},
      {{"--shuffle"}, {}, "the \"shuffle\" flag" + kGateTail},
      {{"--shuffle-seed", "7"}, {}, "the \"shuffle-seed\" option" + kGateTail},
      {{"--shuffle-seed=nonsense"}, {}, "the \"shuffle-seed\" option" + kGateTail},
      {{"--format", "json"}, {}, "the \"json\" format" + kGateTail},
      {{"--format=junit"}, kUnlocked, "the \"junit\" format" + kGateTail},
      // Building the options: the first problem in the fixed order wins.
      {{"--ensure-time", "--report-time", "--fail-fast", "--exclude-should-panic",
        "--force-run-in-process"},
       {},
       "the \"force-run-in-process\" flag" + kGateTail},
      {{"--ensure-time", "--report-time"}, {}, "the \"report-time\" flag" + kGateTail},
      {{"--shuffle", "--fail-fast"}, {}, "the \"fail-fast\" flag" + kGateTail},
      {{"--shuffle-seed", "x", "--shuffle"}, {}, "the \"shuffle\" flag" + kGateTail},
      {{"--format=json", "--shuffle-seed=1"}, {}, "the \"shuffle-seed\" option" + kGateTail},
      {{"--test-threads=0", "--ignored", "--include-ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--color=x", "--test-threads=0"}, {}, "argument for --test-threads must not be 0"},
      {{"--format=x", "--color=x"},
       {},
       "argument for --color must be auto, always, or never (was x)"},
      {{"--format=json", "--color=x"},
       {},
       "argument for --color must be auto, always, or never (was x)"},
      {{"--shuffle-seed=x", "--test-threads=0"}, {}, "the \"shuffle-seed\" option" + kGateTail},
      // Values.
      {{"--ignored", "--include-ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--test-threads", "--list"}, {}, threads_nan + invalid},
      {{"--test-threads=0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=00"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=+0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=-3"}, {}, threads_nan + invalid},
      {{"--test-threads=-"}, {}, threads_nan + invalid},
      {{"--test-threads=+"}, {}, threads_nan + invalid},
      {{"--test-threads=++3"}, {}, threads_nan + invalid},
      {{"--test-threads= 3"}, {}, threads_nan + invalid},
      {{"--test-threads=3 "}, {}, threads_nan + invalid},
      {{"--test-threads=0x10"}, {}, threads_nan + invalid},
      {{"--test-threads="}, {}, threads_nan + empty},
      {{"--test-threads", ""}, {}, threads_nan + empty},
      {{"--test-threads=18446744073709551616"}, {}, threads_nan + too_large},
      {{"--test-threads=99999999999999999999x"}, {}, threads_nan + too_large},
      {{"--color=Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
      {{"--color", ""}, {}, "argument for --color must be auto, always, or never (was )"},
      {{"--format=xml"},
       {},
       "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--format=JSON"},
       {},
       "argument for --format must be pretty, terse, json or junit (was JSON)"},
      {{"-Zunstable-options", "--shuffle-seed=abc"}, kUnlocked, seed_nan + invalid},
      {{"-Zunstable-options", "--shuffle-seed="}, kUnlocked, seed_nan + empty},
      {{"-Zunstable-options", "--shuffle-seed=-1"}, kUnlocked, seed_nan + invalid},
      {{"-Zunstable-options", "--shuffle-seed", " 1"}, kUnlocked, seed_nan + invalid},
      {{"-Zunstable-options", "--shuffle-seed=18446744073709551616"},
       kUnlocked,
       seed_nan + too_large},
  };
  for (const ErrorCase& c : cases) {
    const Parse parse(c.arguments, c.settings);
    const auto* error = std::get_if<CommandLineError>(&parse.outcome);
    // Another kind of outcome is recorded and skipped, so one wrong case does not hide those after
    // it.
    if (error == nullptr) {
      ADD_FAILURE() << joined(c.arguments) << "gave " << parse.describe();
      continue;
    }
    EXPECT_EQ(error->message, c.message) << joined(c.arguments);
    // A failed parse leaves no output behind, even when the arguments include --help or --logfile,
    // as some of these cases do.
    EXPECT_TRUE(parse.help.empty()) << joined(c.arguments);
    EXPECT_TRUE(parse.warnings.empty()) << joined(c.arguments);
  }
}

// A command line that must succeed, with its environment and a function that examines the
// resulting options.
struct OptionsCase {
  Arguments arguments;
  SettingMap settings;
  std::function<void(const RunnerOptions&)> check;
};

// The accepted counterpart of the error table. Several cases sit right at the edge of a refused
// one, such as the largest 64-bit number, or a single leading plus sign where two are refused.
TEST(CommandLine, ValidCommandLinesBuildTheirOptions) {
  const std::vector<OptionsCase> cases = {
      {{"--skip", "a", "--skip=b", "--exact"},
       {},
       [](const RunnerOptions& o) {
         EXPECT_EQ(o.skip, (Arguments{"a", "b"}));
         EXPECT_TRUE(o.filter_exact);
       }},
      {{"--", "--list", "-q"},
       {},
       [](const RunnerOptions& o) {
         // After "--" the remaining arguments are filters even if they look like options, so
         // neither the listing nor the terse format is switched on.
         EXPECT_EQ(o.filters, (Arguments{"--list", "-q"}));
         EXPECT_FALSE(o.list);
         EXPECT_EQ(o.format, "pretty");
       }},
      {{"b", "--list", "a", "-", "", "--", "--"},
       {},
       [](const RunnerOptions& o) {
         // Filters and options may be mixed, and the filters keep their order. A lone "-" and an
         // empty argument are filters. The first "--" ends the options and disappears; the second
         // one is then an ordinary filter.
         EXPECT_EQ(o.filters, (Arguments{"b", "a", "-", "", "--"}));
         EXPECT_TRUE(o.list);
       }},
      {{"--skip", "--list", "--logfile", "-q"},
       {},
       [](const RunnerOptions& o) {
         // An option that needs a value takes the next argument whatever it looks like. So
         // "--list" becomes the skip pattern and "-q" the log path, and neither acts as an option.
         EXPECT_EQ(o.skip, Arguments{"--list"});
         EXPECT_FALSE(o.list);
         EXPECT_EQ(o.logfile, "-q");
         EXPECT_EQ(o.format, "pretty");
       }},
      {{"--skip="}, {}, [](const RunnerOptions& o) { EXPECT_EQ(o.skip, Arguments{""}); }},
      {{"--test-threads=+3"}, {}, [](const RunnerOptions& o) { EXPECT_EQ(o.test_threads, 3u); }},
      {{"--test-threads", "007"},
       {},
       [](const RunnerOptions& o) { EXPECT_EQ(o.test_threads, 7u); }},
      {{"--test-threads=18446744073709551615"},
       {},
       [](const RunnerOptions& o) {
         // 18446744073709551615 is 2^64 - 1, the largest value accepted; the next number up is in
         // the error table as too large.
         EXPECT_EQ(o.test_threads, std::numeric_limits<std::size_t>::max());
       }},
      {{"--quiet"}, {}, [](const RunnerOptions& o) { EXPECT_EQ(o.format, "terse"); }},
      {{"-q", "--format", "pretty"},
       {},
       [](const RunnerOptions& o) { EXPECT_EQ(o.format, "pretty"); }},
      {{"--format=terse"}, {}, [](const RunnerOptions& o) { EXPECT_EQ(o.format, "terse"); }},
      {{"-Zunstable-options", "--format=json"},
       kUnlocked,
       [](const RunnerOptions& o) { EXPECT_EQ(o.format, "json"); }},
      {{"-qZunstable-options", "--format", "junit"},
       kUnlocked,
       [](const RunnerOptions& o) { EXPECT_EQ(o.format, "junit"); }},
      {{"-qZ", "unstable-options"},
       {{kAllowUnstableSetting, ""}},
       [](const RunnerOptions& o) { EXPECT_EQ(o.format, "terse"); }},
      {{"--color", "always"},
       {},
       [](const RunnerOptions& o) { EXPECT_EQ(o.color, ColorChoice::Always); }},
      {{"--color=never"},
       {},
       [](const RunnerOptions& o) { EXPECT_EQ(o.color, ColorChoice::Never); }},
      {{"--color=auto"}, {}, [](const RunnerOptions& o) { EXPECT_EQ(o.color, ColorChoice::Auto); }},
      {{"--bench"},
       {},
       [](const RunnerOptions& o) {
         // Asking for benchmarks alone turns the tests off. Adding --test brings them back, as the
         // next case shows, while --test by itself changes nothing from the default.
         EXPECT_TRUE(o.bench_benchmarks);
         EXPECT_FALSE(o.run_tests);
       }},
      {{"--test", "--bench"},
       {},
       [](const RunnerOptions& o) {
         EXPECT_TRUE(o.bench_benchmarks);
         EXPECT_TRUE(o.run_tests);
       }},
      {{"--test"},
       {},
       [](const RunnerOptions& o) {
         EXPECT_FALSE(o.bench_benchmarks);
         EXPECT_TRUE(o.run_tests);
       }},
      {{"--ignored"},
       {},
       [](const RunnerOptions& o) { EXPECT_EQ(o.run_ignored, IgnoredMode::Only); }},
      {{"--include-ignored"},
       {},
       [](const RunnerOptions& o) { EXPECT_EQ(o.run_ignored, IgnoredMode::Include); }},
      {{"--show-output", "--list"},
       {},
       [](const RunnerOptions& o) {
         EXPECT_TRUE(o.show_output);
         EXPECT_TRUE(o.list);
       }},
      {{"-Z", "unstable-options", "--fail-fast", "--force-run-in-process", "--exclude-should-panic",
        "--shuffle"},
       kUnlocked,
       [](const RunnerOptions& o) {
         // -Z is given here as two separate arguments; other cases attach the value directly. Both
         // spellings open the gate.
         EXPECT_TRUE(o.fail_fast);
         EXPECT_TRUE(o.exclude_expected_failures);
         EXPECT_TRUE(o.shuffle);
         // Shuffling without a seed leaves the seed unset, so whoever runs the tests can tell that
         // none was chosen.
         EXPECT_FALSE(o.shuffle_seed.has_value());
         EXPECT_FALSE(o.time_options.has_value());
       }},
      {{"-Z", "unstable-options", "--shuffle-seed", "7"},
       kUnlocked,
       [](const RunnerOptions& o) {
         // A seed is stored without turning shuffling on: the flag and the seed remain separate
         // fields.
         EXPECT_EQ(o.shuffle_seed, 7u);
         EXPECT_FALSE(o.shuffle);
       }},
      {{"-Zunstable-options", "--shuffle-seed=+18446744073709551615"},
       kUnlocked,
       [](const RunnerOptions& o) {
         EXPECT_EQ(o.shuffle_seed, std::numeric_limits<std::uint64_t>::max());
       }},
      // The command line's seed wins over the setting, which is then not read.
      {{"-Zunstable-options", "--shuffle-seed=5"},
       {{kAllowUnstableSetting, "1"}, {kShuffleSeedSetting, "not a number"}},
       [](const RunnerOptions& o) { EXPECT_EQ(o.shuffle_seed, 5u); }},
      {{"-Zunstable-options", "--report-time"},
       kUnlocked,
       [](const RunnerOptions& o) {
         // Checked with ASSERT because the lines after it read through the optional. With no time
         // settings in the environment, the integration limit is the built-in 500 milliseconds.
         ASSERT_TRUE(o.time_options.has_value());
         EXPECT_FALSE(o.time_options->fail_on_critical);
         EXPECT_EQ(o.time_options->integration.warn, std::chrono::milliseconds(500));
       }},
      {{"-Zunstable-options", "--ensure-time"},
       {{kAllowUnstableSetting, "1"}, {kUnitTimeSetting, "+10,+20"}},
       [](const RunnerOptions& o) {
         // The setting holds the warning limit and the critical limit in milliseconds, so
         // "+10,+20" gives 10 and 20; the plus signs are accepted.
         ASSERT_TRUE(o.time_options.has_value());
         EXPECT_TRUE(o.time_options->fail_on_critical);
         EXPECT_EQ(o.time_options->unit.warn, std::chrono::milliseconds(10));
         EXPECT_EQ(o.time_options->unit.critical, std::chrono::milliseconds(20));
       }},
      {{"-Zunstable-options", "--report-time", "--ensure-time"},
       kUnlocked,
       [](const RunnerOptions& o) {
         // With both flags given, the stricter one decides: reporting alone would leave
         // fail_on_critical false.
         ASSERT_TRUE(o.time_options.has_value());
         EXPECT_TRUE(o.time_options->fail_on_critical);
       }},
      // Without the time flags the time settings are never looked at.
      {{},
       {{kUnitTimeSetting, "garbage"}},
       [](const RunnerOptions& o) { EXPECT_FALSE(o.time_options.has_value()); }},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const Parse parse(c.arguments, c.settings);
    // Stops before the case's own checks, which would otherwise examine the default options that
    // options() falls back to.
    ASSERT_TRUE(std::holds_alternative<RunnerOptions>(parse.outcome)) << parse.describe();
    c.check(parse.options());
  }
}

// One on/off setting with the value it must produce; shared by the tests of the capture and
// shuffle settings.
struct SettingCase {
  Arguments arguments;
  std::optional<std::string> value;  // nothing: the setting is absent
  bool expected;
};

// Only the exact text "0" means no: an empty value and "00" both turn capture off. The flag wins
// over the setting, so --no-capture with "0" still does so. Both spellings of the flag may be
// given together without counting as a repeat.
TEST(CommandLine, TheNoCaptureSettingTurnsCaptureOffUnlessItIsZero) {
  const std::vector<SettingCase> cases = {
      {{}, std::nullopt, false},
      {{}, "0", false},
      {{}, "", true},
      {{}, "1", true},
      {{}, "00", true},
      {{}, "\xFF", false},  // not valid text counts as absent
      {{"--no-capture"}, std::nullopt, true},
      {{"--nocapture"}, std::nullopt, true},
      {{"--no-capture", "--nocapture"}, std::nullopt, true},
      {{"--no-capture"}, "0", true},
  };
  for (const SettingCase& c : cases) {
    SettingMap settings;
    // The key is added only if there is a value, because absent and empty mean different things
    // here.
    if (c.value)
      settings[kNoCaptureSetting] = *c.value;
    const Parse parse(c.arguments, settings);
    EXPECT_EQ(parse.options().nocapture, c.expected)
        << joined(c.arguments) << "setting " << c.value.value_or("<absent>");
  }
}

// The value is read as for the capture setting, with "0" and invalid text leaving shuffling off.
// Without -Z the setting is ignored quietly, unlike the --shuffle flag, which is refused.
TEST(CommandLine, TheShuffleSettingCountsOnlyWithUnstableOptions) {
  const Arguments unlocked = {"-Zunstable-options"};
  const std::vector<SettingCase> cases = {
      {unlocked, std::nullopt, false},
      {unlocked, "1", true},
      {unlocked, "", true},
      {unlocked, "0", false},
      {unlocked, "\xC3", false},
      {{}, "1", false},
      {{}, "", false},
  };
  for (const SettingCase& c : cases) {
    // The permission is present in the cases without arguments too. They show that it is not
    // enough on its own and that -Z must be given.
    SettingMap settings = kUnlocked;
    if (c.value)
      settings[kShuffleSetting] = *c.value;
    const Parse parse(c.arguments, settings);
    EXPECT_EQ(parse.options().shuffle, c.expected)
        << joined(c.arguments) << "setting " << c.value.value_or("<absent>");
    // The option staying false could also come from reading the value and dropping it, so the
    // lookups are counted to show that it was not read.
    if (c.arguments.empty()) {
      EXPECT_EQ(parse.lookups_of(kShuffleSetting), 0);
    }
  }
}

// Covers the values that parse and those that are ignored. Unparsable text does no harm without
// -Z, since the setting does not count then; with -Z it is an internal failure, which a later test
// covers.
TEST(CommandLine, TheShuffleSeedSettingCountsOnlyWithUnstableOptions) {
  struct Case {
    Arguments arguments;
    std::optional<std::string> value;
    // Empty where no seed must come out, whether the setting was absent, invalid text or without
    // effect.
    std::optional<std::uint64_t> expected;
  };
  const Arguments unlocked = {"-Zunstable-options"};
  const std::vector<Case> cases = {
      {unlocked, std::nullopt, std::nullopt},
      {unlocked, "7", 7},
      {unlocked, "+7", 7},
      {unlocked, "18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {unlocked, "\xFF", std::nullopt},
      {{}, "7", std::nullopt},
      {{}, "not a number", std::nullopt},
  };
  for (const Case& c : cases) {
    SettingMap settings = kUnlocked;
    if (c.value)
      settings[kShuffleSeedSetting] = *c.value;
    const Parse parse(c.arguments, settings);
    EXPECT_EQ(parse.options().shuffle_seed, c.expected)
        << joined(c.arguments) << "setting " << c.value.value_or("<absent>");
  }
}

// The value is split at its first colon, so the path may contain more of them: "pretty:a:b" is the
// format pretty with the path a:b, and a Windows drive letter survives. An unknown format, an
// empty format and an empty path are refused.
TEST(CommandLine, TheReportFileSettingCountsOnlyWithUnstableOptions) {
  struct Case {
    Arguments arguments;
    std::string value;
    std::vector<ReportFile> expected;  // none: an internal failure
    // Tells two reasons for an empty expected list apart: without -Z the setting is ignored and
    // the parse succeeds, while with it a malformed value ends in a failure.
    bool fails = false;
  };
  const Arguments unlocked = {"-Zunstable-options"};
  const std::vector<Case> cases = {
      {unlocked, "junit:out.xml", {{"junit", "out.xml"}}},
      {unlocked, "json:C:\\dir\\r.json", {{"json", "C:\\dir\\r.json"}}},
      {unlocked, "pretty:a:b", {{"pretty", "a:b"}}},
      {{}, "junit:out.xml", {}},
      {{}, "nonsense", {}},
      {unlocked, "nonsense", {}, true},
      {unlocked, "xml:out.xml", {}, true},
      {unlocked, "junit:", {}, true},
      {unlocked, ":out.xml", {}, true},
  };
  for (const Case& c : cases) {
    SettingMap settings = kUnlocked;
    settings[kReportFileSetting] = c.value;
    const Parse parse(c.arguments, settings);
    SCOPED_TRACE(joined(c.arguments) + "setting " + c.value);
    if (c.fails) {
      const auto* failure = std::get_if<InternalError>(&parse.outcome);
      ASSERT_NE(failure, nullptr) << parse.describe();
      EXPECT_EQ(failure->message, "RUNNER_REPORT_FILE is `" + c.value +
                                      "`, should be FORMAT:PATH with FORMAT one of pretty, terse, "
                                      "json or junit.");
      continue;
    }
    const RunnerOptions& options = parse.options();
    // Sizes first, and with ASSERT, because the loop below indexes both lists.
    ASSERT_EQ(options.report_files.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(options.report_files[i].format, c.expected[i].format);
      EXPECT_EQ(options.report_files[i].path, c.expected[i].path);
    }
  }
}

// Accepts a count from 1 to 1000000000, with an optional "until-fail:" in front; the cases include
// both limits and the values just outside them. This setting differs from the shuffle and report
// file settings: without -Z its presence is an error and is not passed over.
TEST(CommandLine, TheRepeatSettingNeedsUnstableOptionsAndACount) {
  struct Case {
    Arguments arguments;
    std::string value;
    // Where this is empty, the arguments decide which refusal is expected: a command line error
    // without -Z, an internal failure with it.
    std::optional<Repeat> expected;  // none: refused
  };
  const Arguments unlocked = {"-Zunstable-options"};
  const std::vector<Case> cases = {
      {unlocked, "3", Repeat{3, false}},
      {unlocked, "+12", Repeat{12, false}},
      {unlocked, "until-fail:10000", Repeat{10000, true}},
      {unlocked, "1000000000", Repeat{1000000000, false}},
      {unlocked, "0", {}},
      {unlocked, "", {}},
      {unlocked, "-2", {}},
      {unlocked, "1000000001", {}},
      {unlocked, "until-fail:", {}},
      {unlocked, "until-fail:0", {}},
      {unlocked, "until_fail:3", {}},
      {unlocked, "3 ", {}},
      {{}, "3", {}},
      {{}, "nonsense", {}},
  };
  for (const Case& c : cases) {
    SettingMap settings = kUnlocked;
    settings[kRepeatSetting] = c.value;
    const Parse parse(c.arguments, settings);
    SCOPED_TRACE(joined(c.arguments) + "setting " + c.value);
    // "until-fail:10000" must give both parts, the count 10000 and until_fail set; a plain number
    // leaves until_fail false.
    if (c.expected) {
      const RunnerOptions& options = parse.options();
      ASSERT_TRUE(options.repeat.has_value());
      EXPECT_EQ(options.repeat->count, c.expected->count);
      EXPECT_EQ(options.repeat->until_fail, c.expected->until_fail);
      continue;
    }
    if (c.arguments.empty()) {
      // Refused, whatever the value, before the value is looked at.
      const auto* error = std::get_if<CommandLineError>(&parse.outcome);
      // The nonsense value gets the same message as the valid "3", which shows that the value
      // plays no part in the refusal.
      ASSERT_NE(error, nullptr) << parse.describe();
      EXPECT_EQ(error->message, "the \"RUNNER_REPEAT\" setting" + kGateTail);
      continue;
    }
    const auto* failure = std::get_if<InternalError>(&parse.outcome);
    ASSERT_NE(failure, nullptr) << parse.describe();
    EXPECT_EQ(failure->message, "RUNNER_REPEAT is `" + c.value +
                                    "`, should be COUNT or until-fail:COUNT with COUNT a number "
                                    "from 1 to 1000000000.");
  }
}

// The lookups are counted in two runs. The first opens the gate and asks for times, so the nine
// settings are read exactly once. The second does neither, and the settings that depend on it must
// not be read.
TEST(CommandLine, EachSettingIsReadAtMostOnce) {
  const Parse parse({"-Zunstable-options", "--report-time"}, kUnlocked);
  ASSERT_TRUE(std::holds_alternative<RunnerOptions>(parse.outcome)) << parse.describe();
  for (const char* name : {kAllowUnstableSetting, kNoCaptureSetting, kShuffleSetting,
                           kShuffleSeedSetting, kUnitTimeSetting, kIntegrationTimeSetting,
                           kDocTestTimeSetting, kReportFileSetting, kRepeatSetting}) {
    EXPECT_EQ(parse.lookups_of(name), 1) << name;
  }
  const Parse plain({"--list"});
  // The capture and repeat settings are left out of this list. Capture needs no gate, and the
  // repeat setting has to be looked up even without -Z so that its presence can be refused.
  for (const char* name :
       {kAllowUnstableSetting, kShuffleSetting, kShuffleSeedSetting, kUnitTimeSetting,
        kIntegrationTimeSetting, kDocTestTimeSetting, kReportFileSetting}) {
    EXPECT_EQ(plain.lookups_of(name), 0) << name;
  }
}

// Malformed environment values and arguments that are not valid text end as InternalError, a
// different outcome from the CommandLineError of a mistyped option. The messages quote the bad
// value. An empty seed is malformed too, although an empty on/off setting means yes.
TEST(CommandLine, BadSettingsAndArgumentsAreInternalFailures) {
  const std::vector<ErrorCase> cases = {
      {{"-Zunstable-options"},
       {{kAllowUnstableSetting, "1"}, {kShuffleSeedSetting, "abc"}},
       "RUNNER_SHUFFLE_SEED is `abc`, should be a number."},
      {{"-Zunstable-options"},
       {{kAllowUnstableSetting, "1"}, {kShuffleSeedSetting, ""}},
       "RUNNER_SHUFFLE_SEED is ``, should be a number."},
      {{"-Zunstable-options"},
       {{kAllowUnstableSetting, "1"}, {kShuffleSeedSetting, "18446744073709551616"}},
       "RUNNER_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
      {{"-Zunstable-options", "--report-time"},
       {{kAllowUnstableSetting, "1"}, {kDocTestTimeSetting, "500"}},
       "Duration variable RUNNER_TIME_DOCTEST expected to have 2 numbers separated by comma, but "
       "got 500"},
      // The time settings are read before the shuffle options are looked at.
      {{"-Zunstable-options", "--ensure-time", "--shuffle-seed=x"},
       {{kAllowUnstableSetting, "1"}, {kUnitTimeSetting, "2000,500"}},
       "Test execution warn time should be less or equal to the critical time"},
      {{"--list",
        "a\xFF"
        "b"},
       {},
       "argument is not valid Unicode: \"a\\xFFb\""},
      // Checked before anything else is read.
      {{"--bogus", "\xC3"}, {}, "argument is not valid Unicode: \"\\xC3\""},
  };
  for (const ErrorCase& c : cases) {
    const Parse parse(c.arguments, c.settings);
    const auto* failure = std::get_if<InternalError>(&parse.outcome);
    // A command line error is not accepted here even if its text were right, because the two
    // outcomes are separate types.
    if (failure == nullptr) {
      ADD_FAILURE() << joined(c.arguments) << "gave " << parse.describe();
      continue;
    }
    EXPECT_EQ(failure->message, c.message);
  }
}

// Help wins over errors that come from values or combinations: "--test-threads=0", a bad -Z value
// and the two conflicting ignore flags would each fail without it. It does not win over reading
// errors, as "--help --bogus" in the error table shows. Inside a group such as -qh it works as
// well.
TEST(CommandLine, HelpIsShownBeforeAnyValueIsExamined) {
  for (const Arguments& arguments :
       {Arguments{"-h"}, Arguments{"--help"}, Arguments{"--help", "--test-threads=0"},
        Arguments{"-qh", "--format=json", "-Zbad", "--ignored", "--include-ignored"},
        Arguments{"--logfile", "x", "--help"}}) {
    const Parse parse(arguments);
    EXPECT_TRUE(std::holds_alternative<HelpShown>(parse.outcome))
        << joined(arguments) << parse.describe();
    // The help text is built from the first argument, which Parse sets to "prog".
    EXPECT_EQ(parse.help, help_text("prog")) << joined(arguments);
    EXPECT_TRUE(parse.warnings.empty()) << joined(arguments);
  }
  // After "--" it is a filter.
  const Parse filtered({"--", "--help"});
  EXPECT_EQ(filtered.options().filters, Arguments{"--help"});
  EXPECT_TRUE(filtered.help.empty());
}

// The warning is held back until the rest has been accepted, so a failed command line prints its
// error without a warning beside it.
TEST(CommandLine, TheLogfileWarningComesOnlyWhenParsingSucceeds) {
  const Parse parse({"--logfile", "run.log"});
  EXPECT_EQ(parse.options().logfile, "run.log");
  EXPECT_EQ(parse.warnings, "warning: `--logfile` is deprecated");

  // An empty path is still a given option: logfile holds an empty string, not nothing, and the
  // warning appears.
  const Parse empty_path({"--logfile="});
  EXPECT_EQ(empty_path.options().logfile, "");
  EXPECT_EQ(empty_path.warnings, "warning: `--logfile` is deprecated");

  // The log file option is valid by itself; the colour causes the failure and thereby suppresses
  // the warning.
  const Parse failing({"--logfile", "run.log", "--color=x"});
  EXPECT_TRUE(std::holds_alternative<CommandLineError>(failing.outcome));
  EXPECT_TRUE(failing.warnings.empty());
}

// Valid UTF-8 is kept, so the two bytes of the accented letter pass through. Quotes and
// backslashes get a backslash, and control characters, 0x7F included, become \x with two capital
// hex digits. Bytes that form no valid character are escaped one by one: the cut-off sequence E2
// 82 gives \xE2\x82.
TEST(CommandLine, QuotedBytesShowWhatIsNotText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\x09here\\x0A\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xFF\xFE", "\"\\xFF\\xFE\""},
      {"\xC3", "\"\\xC3\""},
      {"\xE2\x82", "\"\\xE2\\x82\""},
      {"\x80x", "\"\\x80x\""},
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // an encoded surrogate is not text
      {"\x7F", "\"\\x7F\""},
  };
  for (const auto& [bytes, quoted] : cases) {
    EXPECT_EQ(quote_hex_escaped(bytes), quoted);
  }
}

// The wrapper for the real process: help on standard output, the warning on
// standard error, settings from the record, internal failures returned.
TEST(CommandLine, TheProcessWrapperPrintsHelpOnStandardOutput) {
  // Capture starts before the call and is collected straight after it, so that later messages of
  // the test itself do not mix with the help text.
  testing::internal::CaptureStdout();
  const ParseOutcome result = parse_command_line({"prog", "--help"}, runner::Settings());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::holds_alternative<HelpShown>(result));
  EXPECT_EQ(printed, help_text("prog"));
}

TEST(CommandLine, TheProcessWrapperWarnsOnStandardError) {
  testing::internal::CaptureStderr();
  const ParseOutcome result =
      parse_command_line({"prog", "--logfile", "x.log"}, runner::Settings());
  // The comparison below is exact and the expected text has no newline at its end.
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<RunnerOptions>(result));
  EXPECT_EQ(std::get<RunnerOptions>(result).logfile, "x.log");
  EXPECT_EQ(printed, "warning: `--logfile` is deprecated");
}

TEST(CommandLine, TheProcessWrapperReadsTheSettingsRecord) {
  // The record is filled from a function that answers for a single name and reports the others as
  // absent. The option can therefore come only from the record, not from the environment of the
  // test process.
  const runner::Settings settings = runner::Settings::from_lookup([](std::string_view name) {
    return name == kNoCaptureSetting ? std::optional<std::string>("1") : std::nullopt;
  });
  const ParseOutcome result = parse_command_line({"prog"}, settings);
  ASSERT_TRUE(std::holds_alternative<RunnerOptions>(result));
  EXPECT_TRUE(std::get<RunnerOptions>(result).nocapture);
}

TEST(CommandLine, TheProcessWrapperReturnsInternalFailures) {
  const ParseOutcome result = parse_command_line({"prog", "\xFF"}, runner::Settings());
  const auto* failure = std::get_if<InternalError>(&result);
  // Stops here if the outcome is of another kind, since the next line reads through the pointer.
  // The byte 0xFF cannot occur in UTF-8, so the argument is refused before it is taken for a
  // filter.
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "argument is not valid Unicode: \"\\xFF\"");
}

}  // namespace
}  // namespace runner
