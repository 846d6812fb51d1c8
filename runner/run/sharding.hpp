// Splitting the selected tests of a run across machines: each of N runs
// (shards) takes every N-th test of the name-sorted selection.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/records.hpp"
#include "runner/settings.hpp"

namespace runner {

struct Shard {
  std::size_t index = 0;  // below total
  std::size_t total = 1;  // never 0
};

// The shard this run takes, from the runner's own pair of settings when
// either of them is present, else from Bazel's pair; none when neither pair
// is present. A value that is no number, an index not below the total, a
// total of 0, or only one setting of the pair is the error.
platform::Result<std::optional<Shard>, InternalError> shard_in_force(const Settings& settings);

// Keeps, in their order, the entries of `tests` that belong to `shard`: the
// entry at position p of the name-sorted list belongs to shard p mod total.
// Returns how many entries were left out.
std::size_t keep_shard(const Shard& shard, std::vector<TestDescriptor>& tests);

}  // namespace runner
