// The child of the process tests: it does what its arguments say, in order,
// the same on every system, so the tests need no shell.
//
//   args A B ...    print each following argument and "|", then exit 0
//   env NAME        print the variable's value (nothing when unset) and "|"
//   out TEXT        print TEXT on standard output; err TEXT on standard error
//   cat             copy standard input to standard output until its end
//   zeros-out N     print N zero bytes; zeros-err N on standard error
//   sleep MS        sleep MS milliseconds
//   pid             print this process's id
//   exit N          exit with status N
//
// The arguments are the C runtime's reading of the command line (on
// Windows the wide one), which is what the quoting of a command line must
// satisfy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/process.hpp"

#if defined(_WIN32)
#include "platform/utf16_windows.hpp"
#endif

namespace {

void write(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

void zeros(std::FILE* stream, unsigned long count) {
  const std::string chunk(64 * 1024, '\0');
  while (count > 0) {
    const unsigned long n = count < chunk.size() ? count : chunk.size();
    write(stream, chunk.substr(0, n));
    count -= n;
  }
}

int run(const std::vector<std::string>& args) {
  platform::prepare_process_environment();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& action = args[i];
    const std::string parameter = i + 1 < args.size() ? args[i + 1] : "";
    if (action == "args") {
      for (std::size_t k = i + 1; k < args.size(); ++k)
        write(stdout, args[k] + "|");
      return 0;
    }
    if (action == "cat") {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        write(stdout, std::string(buffer, n));
      continue;
    }
    if (action == "pid") {
      write(stdout, std::to_string(platform::current_process_id()));
      continue;
    }
    ++i;  // every other action takes one parameter
    if (action == "env") {
      write(stdout, platform::environment_variable(parameter).value_or("") + "|");
    } else if (action == "out") {
      write(stdout, parameter);
    } else if (action == "err") {
      write(stderr, parameter);
    } else if (action == "zeros-out") {
      zeros(stdout, std::stoul(parameter));
    } else if (action == "zeros-err") {
      zeros(stderr, std::stoul(parameter));
    } else if (action == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(parameter)));
    } else if (action == "exit") {
      return std::stoi(parameter);
    } else {
      write(stderr, "test_child: unknown action " + action + "\n");
      return 125;
    }
  }
  return 0;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(platform::from_wide(argv[i]));
  return run(args);
}
#else
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv, argv + argc));
}
#endif
