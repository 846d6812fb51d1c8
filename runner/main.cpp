// The process entry of every runner executable.
#include "runner/entry.hpp"
#include "runner/registry.hpp"

int main(int argc, char** argv) {
  runner::run_static_tests(runner::take_registry(), argc, argv);
}
