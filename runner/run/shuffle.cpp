// The shuffle seed of a run, and the shuffle: a Fisher-Yates pass whose
// steps are drawn from SipHash-1-3 over the seed and the hash of the names.
#include "runner/run/shuffle.hpp"

#include <cstddef>
#include <utility>

#include "runner/run/siphash.hpp"

namespace runner {
namespace {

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
