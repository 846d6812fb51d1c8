// List mode: the selected tests are announced and counted; nothing runs.
#include <string>

#include "runner/log_file.hpp"
#include "runner/report/report.hpp"
#include "runner/run_loop.hpp"
#include "runner/selection.hpp"

namespace runner {

// Opens the log before announcing anything, so a bad path fails with no output; the first error
// from log or sink ends the listing, and discovery_finished is then not called.
IoStatus list_tests_to(const RunnerOptions& options, const std::vector<TestDescriptor>& registry,
                       ListingSink& listing) {
  std::optional<std::ofstream> log_file;
  if (options.logfile) {
    if (IoStatus error = open_log_file(*options.logfile, log_file))
      return error;
  }
  if (IoStatus error = listing.discovery_started())
    return error;

  DiscoveryCounts counts;
  for (const TestDescriptor& desc : select_tests(options, registry)) {
    const bool is_benchmark = desc.is_benchmark();
    const std::string kind_word = is_benchmark ? "benchmark" : "test";
    // The conditional picks the counter itself, so the increment lands in counts. Ignored tests
    // are counted here too: one ignored benchmark gives benchmarks 1, ignored 1.
    ++(is_benchmark ? counts.benchmarks : counts.tests);
    if (desc.ignore)
      ++counts.ignored;
    if (IoStatus error = listing.test_discovered(desc, kind_word))
      return error;
    if (log_file) {
      // Written after the sink accepts the test, for example "test cache::erase_works".
      if (IoStatus error = append_log_line(*log_file, kind_word + " " + desc.name))
        return error;
    }
  }
  return listing.discovery_finished(counts);
}

IoStatus list_tests(const RunnerOptions& options, const std::vector<TestDescriptor>& registry) {
  // Owns the sink until list_tests_to, which only borrows it, returns.
  auto listing = make_listing_report(options);
  return list_tests_to(options, registry, *listing);
}

}  // namespace runner
