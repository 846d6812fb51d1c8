// The process entry of every runner executable.
#include "runner/run_main.hpp"

int main(int argc, char** argv) {
  runner::run_registered_tests(argc, argv);
}
