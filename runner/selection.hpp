// Which registered tests take part, how many run at once, and in what order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runner/options.hpp"
#include "runner/records.hpp"

namespace runner {

inline constexpr const char* kTestThreadsSetting = "RUNNER_TEST_THREADS";

std::size_t worker_count(const RunnerOptions& options);
std::vector<TestDescriptor> select_tests(const RunnerOptions& options,
                                         const std::vector<TestDescriptor>& registry);
void shuffle_tests(std::uint64_t seed, std::vector<TestDescriptor>& tests);

// SipHash with a zero key; round counts are parameters so that the
// published 2-4 vectors can check the 1-3 variant the shuffle uses.
std::uint64_t siphash(const unsigned char* data, std::size_t size, int c_rounds, int d_rounds,
                      std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace runner
