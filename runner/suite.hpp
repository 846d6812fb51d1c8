// Suites: RUNNER_SUITE(path) { tests } gives every test inside the braces a
// name that starts with the path and "::". Part of the public header.
//
//   RUNNER_SUITE(cache) {
//   RUNNER_TEST(erase_works) {}      // cache::erase_works
//   RUNNER_SUITE(eviction) {
//   RUNNER_TEST(oldest_goes) {}      // cache::eviction::oldest_goes
//   }
//   }
//
// The braces are a namespace of its own, one per RUNNER_SUITE, so a suite
// may be opened again further down or in another file. Inside, the tests
// find the suite by unqualified lookup of `runner_detail_suite`; the nested
// one finds its parent the same way before it hides it.
#pragma once

#include "runner/runner.hpp"

#define RUNNER_DETAIL_SUITE(space, path_text)                                             \
  namespace space {                                                                       \
  [[maybe_unused]] static constexpr const ::runner::detail::Suite* runner_detail_parent = \
      &runner_detail_suite;                                                               \
  [[maybe_unused]] static constexpr ::runner::detail::Suite runner_detail_suite{          \
      path_text, runner_detail_parent};                                                   \
  }                                                                                       \
  namespace space

// RUNNER_SUITE(path) { tests }: the path is a name or names joined by "::".
#define RUNNER_SUITE(...) \
  RUNNER_DETAIL_SUITE(RUNNER_DETAIL_CAT(runner_detail_suite_, __COUNTER__), #__VA_ARGS__)
