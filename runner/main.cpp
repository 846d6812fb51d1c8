// The process entry of every runner executable.
#include "runner/registry.hpp"
#include "runner/run_loop.hpp"

int main(int argc, char** argv) {
  runner::run_static_tests(runner::take_registry(), argc, argv);
}
