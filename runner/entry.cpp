// The process entry: the one place that reads the environment, and the one
// place that turns errors into the exit status and the texts that go with
// it.
#include "runner/entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/console_text.hpp"
#include "platform/crash_report.hpp"
#include "platform/environment.hpp"
#include "platform/stdio_setup.hpp"
#include "runner/backtrace_style.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/duplicate_names.hpp"
#include "runner/exit_status.hpp"
#include "runner/failure_report.hpp"
#include "runner/internal_error.hpp"
#include "runner/premature_exit.hpp"
#include "runner/registry.hpp"
#include "runner/run/execution.hpp"
#include "runner/run/list_mode.hpp"
#include "runner/run/run_loop.hpp"
#include "runner/run/threads.hpp"
#include "runner/run_main.hpp"
#include "runner/settings.hpp"
#include "runner/temp_dir.hpp"
#include "runner/thread_name.hpp"
#include "runner/uncatchable_failure.hpp"

namespace runner {
namespace {

Settings process_settings() {
  return Settings::from_lookup(
      [](std::string_view name) { return platform::environment_variable(name); });
}

[[noreturn]] void end_process(int status,
                              const std::optional<std::filesystem::path>& premature_exit_file) {
  // Whatever the status, the runner ended as it meant to.
  remove_premature_exit_file(premature_exit_file);
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers left running must not see the statics they use torn down.
  if (workers_abandoned())
    std::_Exit(status);
  std::exit(status);
}

int failed_with(const std::string& text) {
  (void)platform::write_text(stderr, text);
  return kExitFailure;
}

int io_error_status(const IoStatus& error) {
  return failed_with("error: io error when listing tests: " + describe_io_error(error) + "\n");
}

int internal_failure_status(const InternalError& error) {
  write_internal_failure(error);
  return kExitFailure;
}

int list_status(const RunnerOptions& options, std::vector<TestDescriptor> tests) {
  if (IoStatus error = list_tests(options, std::move(tests)))
    return io_error_status(error);
  return kExitSuccess;
}

int run_status(const RunnerOptions& options, const Settings& settings,
               std::vector<TestDescriptor> tests) {
  // A failure that cannot be caught is reported whether or not output is captured.
  install_failure_report_wrapper();
  // Without capture too: std::cout and the like then reach a Windows
  // console as text, as the runner's own writes do.
  install_capture_hooks();
  // A test that takes the process down is named on the way out.
  platform::install_crash_reporter();
  const RunOutcome outcome = run_and_report(options, settings, std::move(tests));
  remove_failure_report_wrapper();

  if (!outcome)
    return internal_failure_status(outcome.error());
  if (outcome.value().error)
    return io_error_status(outcome.value().error);
  return outcome.value().succeeded ? kExitSuccess : kExitFailure;
}

int process_status(std::vector<TestDescriptor> tests, const std::vector<std::string>& arguments,
                   const Settings& settings) {
  // Nothing runs, not even a listing or the help, while two tests share a
  // name: no filter, report or CTest entry could tell them apart.
  if (const std::optional<std::string> duplicate = duplicate_test_name(tests))
    return internal_failure_status(InternalError(*duplicate));
  ParseOutcome parsed = parse_command_line(arguments, settings);
  if (std::holds_alternative<HelpShown>(parsed))
    return kExitSuccess;
  if (const auto* error = std::get_if<CommandLineError>(&parsed))
    return failed_with("error: " + error->message + "\n");
  if (const auto* failure = std::get_if<InternalError>(&parsed))
    return internal_failure_status(*failure);
  const RunnerOptions& options = std::get<RunnerOptions>(parsed);
  if (options.list)
    return list_status(options, std::move(tests));
  return run_status(options, settings, std::move(tests));
}

}  // namespace

void run_static_tests(std::vector<TestDescriptor> tests, int argc, char** argv) {
  // Standard descriptors open, and a closed output pipe reported as an
  // input/output error rather than ending the process silently.
  platform::prepare_standard_streams();
  name_main_thread();
  const Settings settings = process_settings();
  const auto premature_exit_file = create_premature_exit_file(settings);
  if (!premature_exit_file)
    end_process(internal_failure_status(premature_exit_file.error()), std::nullopt);
  apply_backtrace_setting(settings);
  apply_stack_setting(settings);
  apply_temp_dir_setting(settings);
  const std::vector<std::string> arguments = platform::process_arguments(argc, argv);
  end_process(process_status(std::move(tests), arguments, settings), premature_exit_file.value());
}

void run_registered_tests(int argc, char** argv) {
  run_static_tests(take_registry(), argc, argv);
}

}  // namespace runner
