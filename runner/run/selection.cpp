// Selection of the tests of a run or a listing, and the prepared run.
#include "runner/run/selection.hpp"

#include <string>
#include <utility>
#include <variant>

namespace runner {
namespace {

bool matches(const std::string& name, const std::string& pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string::npos;
}

bool any_matches(const std::string& name, const std::vector<std::string>& patterns, bool exact) {
  for (const auto& pattern : patterns) {
    if (matches(name, pattern, exact))
      return true;
  }
  return false;
}

bool is_selected(const RunnerOptions& options, const TestDescriptor& desc) {
  if (!options.filters.empty() && !any_matches(desc.name, options.filters, options.filter_exact))
    return false;
  if (!options.skip.empty() && any_matches(desc.name, options.skip, options.filter_exact))
    return false;
  if (options.exclude_expected_failures && desc.expected_failure.kind != ExpectedFailure::Kind::No)
    return false;
  if (options.run_ignored == IgnoredMode::Only && !desc.ignore)
    return false;
  return true;
}

// A selected descriptor as the run sees it: the ignored modes other than
// Respect run ignored tests too.
void adopt(const RunnerOptions& options, TestDescriptor& desc) {
  if (options.run_ignored != IgnoredMode::Respect)
    desc.ignore = false;
}

}  // namespace

std::size_t select_in_place(const RunnerOptions& options, std::vector<TestDescriptor>& tests) {
  // The selected descriptors stay where they are, closed up over the ones
  // left out: a run of many tests never holds a second copy of them.
  const std::size_t registered = tests.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < registered; ++i) {
    TestDescriptor& desc = tests[i];
    if (!is_selected(options, desc))
      continue;
    adopt(options, desc);
    if (kept != i)
      tests[kept] = std::move(desc);
    ++kept;
  }
  tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(kept), tests.end());
  return registered - kept;
}

std::vector<TestDescriptor> select_tests(const RunnerOptions& options,
                                         std::vector<TestDescriptor> registry) {
  select_in_place(options, registry);
  return registry;
}

PreparedRun prepare_run(const RunnerOptions& options, std::vector<TestDescriptor> registry,
                        const std::optional<Shard>& shard) {
  PreparedRun run;
  run.selected = std::move(registry);
  run.filtered_out = select_in_place(options, run.selected);
  // After filtering, so that the shards of one selection run it whole.
  if (shard)
    run.filtered_out += keep_shard(*shard, run.selected);
  // Without --bench a benchmark runs once, as a test.
  if (!options.bench_benchmarks) {
    for (TestDescriptor& desc : run.selected) {
      if (auto* bench = std::get_if<Benchmark>(&desc.body))
        desc.body = BenchmarkOnce{std::move(bench->run)};
    }
  }
  const std::size_t kept = run.selected.size();
  run.tests.reserve(kept);
  for (std::size_t number = 0; number < kept; ++number) {
    const TestDescriptor& desc = run.selected[number];
    (desc.is_benchmark() ? run.benchmarks : run.tests).push_back(NumberedTest{number, &desc});
  }
  return run;
}

}  // namespace runner
