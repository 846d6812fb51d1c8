// An executable whose `--list` always fails. Test discovery tries a listing
// once: the run must then show one failing test that carries the listing's
// errors, instead of dropping the executable's tests without a word.
#include <cstdio>
#include <string_view>

#include "runner/entry.hpp"
#include "runner/registry.hpp"
#include "runner/runner.hpp"

RUNNER_TEST(never_listed) {
  runner::fail("a test of an executable that cannot be listed never runs");
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--list") {
      std::fputs("failing_listing: this listing fails on purpose\n", stderr);
      return 3;
    }
  }
  runner::run_static_tests(runner::take_registry(), argc, argv);
}
