// Selection of the tests of a run or a listing, the worker count, and the
// reproducible shuffle.
#include "runner/run/selection.hpp"

#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "runner/decimal.hpp"
#include "runner/settings.hpp"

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

// The shuffle hashes a byte stream: counts and other numbers go in as eight
// bytes, least significant first.
void append_u64(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t hash13(const std::string& bytes) {
  return siphash(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 1, 3);
}

template <class T, class NameOf>
void shuffle_by_name(std::uint64_t seed, std::vector<T>& items, NameOf name_of) {
  const std::size_t n = items.size();
  std::string names;
  append_u64(names, n);
  for (const auto& item : items) {
    append_u64(names, 2);
    names += name_of(item);
    names.push_back(static_cast<char>(0xff));
    append_u64(names, 0);
  }
  const std::uint64_t names_hash = hash13(names);

  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    std::string step;
    append_u64(step, state);
    append_u64(step, names_hash);
    state = hash13(step);
    const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
    std::swap(items[i], items[j]);
  }
}

}  // namespace

std::optional<std::size_t> parse_thread_count(std::string_view text) {
  const auto parsed = parse_decimal(text, SIZE_MAX);
  if (!parsed || parsed.value() == 0)
    return std::nullopt;
  return static_cast<std::size_t>(parsed.value());
}

platform::Result<std::size_t, InternalError> worker_count(const RunnerOptions& options,
                                                          const Settings& settings) {
  if (options.test_threads)
    return *options.test_threads;
  if (const auto value = text_setting(settings, kTestThreadsSetting)) {
    if (const auto count = parse_thread_count(*value))
      return *count;
    return InternalError(std::string(kTestThreadsSetting) + " is `" + *value +
                         "`, should be a positive integer.");
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

namespace {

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

platform::Result<std::uint64_t, std::string> clock_seed(std::chrono::system_clock::time_point now) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  if (since_epoch.count() < 0) {
    return platform::Err{"the system clock reads " + std::to_string(-since_epoch.count()) +
                         " ns before 1970-01-01 00:00:00 UTC"};
  }
  // Whole nanoseconds since the epoch, reduced to 64 bits.
  return static_cast<std::uint64_t>(since_epoch.count());
}

platform::Result<std::optional<std::uint64_t>, InternalError> seed_in_force(
    const RunnerOptions& options, std::chrono::system_clock::time_point now) {
  if (options.shuffle_seed)
    return options.shuffle_seed;
  if (!options.shuffle)
    return std::optional<std::uint64_t>();
  auto seed = clock_seed(now);
  if (!seed)
    return InternalError("Failed to get system time: " + seed.error());
  return std::optional<std::uint64_t>(seed.value());
}

void shuffle_tests(std::uint64_t seed, std::vector<TestDescriptor>& tests) {
  shuffle_by_name(seed, tests,
                  [](const TestDescriptor& d) -> const std::string& { return d.name; });
}

void shuffle_numbered(std::uint64_t seed, std::vector<NumberedTest>& tests) {
  shuffle_by_name(seed, tests,
                  [](const NumberedTest& t) -> const std::string& { return t.desc->name; });
}

}  // namespace runner
