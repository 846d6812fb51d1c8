// Which shard a run takes, and the tests that belong to it.
#include "runner/run/sharding.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

#include "runner/decimal.hpp"

namespace runner {
namespace {

struct ShardNames {
  const char* total;
  const char* index;
};

InternalError bad_number(const char* name, const std::string& value, const char* should_be) {
  return InternalError(std::string(name) + " is `" + value + "`, should be " + should_be + ".");
}

platform::Result<std::optional<Shard>, InternalError> shard_from(const Settings& settings,
                                                                 const ShardNames& names) {
  const std::optional<std::string> total_text = text_setting(settings, names.total);
  const std::optional<std::string> index_text = text_setting(settings, names.index);
  if (!total_text && !index_text)
    return std::optional<Shard>();
  // Half a pair is a mistake in the CI setup: running every test on every
  // machine, or none, would hide it.
  if (!total_text || !index_text) {
    const char* present = total_text ? names.total : names.index;
    const char* missing = total_text ? names.index : names.total;
    return InternalError(std::string(present) + " is set but " + missing +
                         " is not; set both or neither.");
  }
  const auto total = parse_decimal(*total_text, SIZE_MAX);
  if (!total || total.value() == 0)
    return bad_number(names.total, *total_text, "a positive integer");
  const auto index = parse_decimal(*index_text, SIZE_MAX);
  if (!index)
    return bad_number(names.index, *index_text, "a non-negative integer");
  if (index.value() >= total.value()) {
    return InternalError(std::string(names.index) + " is `" + *index_text + "`, should be below " +
                         names.total + " (" + *total_text + ").");
  }
  return std::optional<Shard>(
      Shard{static_cast<std::size_t>(index.value()), static_cast<std::size_t>(total.value())});
}

bool present(const Settings& settings, const char* name) {
  return settings.raw(name).has_value();
}

}  // namespace

platform::Result<std::optional<Shard>, InternalError> shard_in_force(const Settings& settings) {
  if (present(settings, kTotalShardsSetting) || present(settings, kShardIndexSetting))
    return shard_from(settings, {kTotalShardsSetting, kShardIndexSetting});
  return shard_from(settings, {kBazelTotalShardsSetting, kBazelShardIndexSetting});
}

std::size_t keep_shard(const Shard& shard, std::vector<TestDescriptor>& tests) {
  // Positions in name order, whatever order the entries come in, so that
  // every shard of a run agrees on them.
  std::vector<std::size_t> by_name(tests.size());
  std::iota(by_name.begin(), by_name.end(), std::size_t{0});
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](std::size_t a, std::size_t b) { return tests[a].name < tests[b].name; });
  // Tested position by position rather than stepped through by the total:
  // a step of a total near SIZE_MAX wraps around to the first positions.
  std::vector<bool> keep(tests.size(), false);
  for (std::size_t position = 0; position < by_name.size(); ++position) {
    if (position % shard.total == shard.index)
      keep[by_name[position]] = true;
  }

  const std::size_t before = tests.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < before; ++i) {
    if (!keep[i])
      continue;
    if (kept != i)
      tests[kept] = std::move(tests[i]);
    ++kept;
  }
  tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(kept), tests.end());
  return before - kept;
}

}  // namespace runner
