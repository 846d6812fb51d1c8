// What the main() of a runner executable calls. Apart from entry.hpp, so
// that the file with main() includes nothing but this.
#pragma once

namespace runner {

// Runs (or lists) the registered tests as the command line says, and ends
// the process with the exit status.
[[noreturn]] void run_registered_tests(int argc, char** argv);

}  // namespace runner
