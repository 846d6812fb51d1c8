// An executable whose every other `--list` fails, as a program under a
// loaded emulator sometimes does: test discovery must try again rather than
// drop its tests. The count of listings lives in a file beside the build, so
// each CTest start sees one failed listing and then a good one.
#include <cstdio>
#include <fstream>
#include <string_view>

#include "runner/entry.hpp"
#include "runner/registry.hpp"
#include "runner/runner.hpp"

RUNNER_TEST(listed_after_a_failed_listing) {
  runner::assert_eq(std::string_view("listed"), std::string_view("listed"));
}

namespace {

bool is_listing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--list")
      return true;
  }
  return false;
}

// Counts this listing and says whether it is one that fails.
bool fails_this_listing() {
  long count = 0;
  if (std::ifstream in(FLAKY_LISTING_COUNT_FILE); in)
    in >> count;
  std::ofstream(FLAKY_LISTING_COUNT_FILE, std::ios::trunc) << count + 1 << '\n';
  return count % 2 == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (is_listing(argc, argv) && fails_this_listing()) {
    std::fputs("flaky_listing: this listing fails on purpose\n", stderr);
    return 3;
  }
  runner::run_static_tests(runner::take_registry(), argc, argv);
}
