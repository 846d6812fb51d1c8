// Two rows of one table with the same label: the runner refuses to start,
// naming both rows.
#include "runner/runner.hpp"

struct Port {
  const char* label;
  int number;
};
constexpr Port kPorts[] = {{"http", 80}, {"https", 443}, {"http", 8080}};

RUNNER_TEST_TABLE(kPorts, ports) {
  runner::assert_gt(row.number, 0);
}
