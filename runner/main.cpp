// The process entry of every runner executable.
#include "runner/duplicate_names.hpp"
#include "runner/failure.hpp"
#include "runner/registry.hpp"
#include "runner/run_loop.hpp"

int main(int argc, char** argv) {
  std::vector<runner::TestDescriptor> tests = runner::take_registry();
  // Nothing runs, not even a listing, while two tests share a name.
  if (const std::optional<std::string> duplicate = runner::duplicate_test_name(tests)) {
    runner::name_main_thread();
    runner::internal_failure(*duplicate);
  }
  runner::run_static_tests(std::move(tests), argc, argv);
}
