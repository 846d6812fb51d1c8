// The child of the process tests: it does what its arguments say, in order,
// the same on every system, so the tests need no shell.
//
//   args A B ...    print each following argument and "|", then exit 0
//   env NAME        print the variable's value (nothing when unset) and "|"
//   out TEXT        print TEXT on standard output; err TEXT on standard error
//   bytewise TEXT   print TEXT on standard output one byte per write
//   cat             copy standard input to standard output until its end
//   zeros-out N     print N zero bytes; zeros-err N on standard error
//   sleep MS        sleep MS milliseconds
//   pid             print this process's id
//   argv0           print the program as the C runtime read it (argv[0])
//   grandchild MS   start a child of this program that sleeps MS
//                   milliseconds, and print its process id and "|"
//   hold FILE MS    open FILE for reading, print "held|", keep it open MS
//                   milliseconds (the C runtime's open, which on Windows
//                   lets nobody delete the file meanwhile), then close it
//   exit N          exit with status N
//
// The arguments are the C runtime's reading of the command line (on
// Windows the wide one), which is what the quoting of a command line must
// satisfy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_text.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_identity.hpp"
#include "platform/stdio_setup.hpp"

#if defined(_WIN32)
#include "platform/utf16_windows.hpp"
#endif

namespace {

void write(std::FILE* stream, const std::string& bytes) {
  (void)platform::write_text(stream, bytes);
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
  platform::prepare_standard_streams();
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
    if (action == "argv0") {
      write(stdout, args[0]);
      continue;
    }
    ++i;  // every other action takes one parameter
    if (action == "env") {
      write(stdout, platform::environment_variable(parameter).value_or("") + "|");
    } else if (action == "out") {
      write(stdout, parameter);
    } else if (action == "err") {
      write(stderr, parameter);
    } else if (action == "bytewise") {
      for (const char byte : parameter)
        write(stdout, std::string(1, byte));
    } else if (action == "zeros-out") {
      zeros(stdout, std::stoul(parameter));
    } else if (action == "zeros-err") {
      zeros(stderr, std::stoul(parameter));
    } else if (action == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(parameter)));
    } else if (action == "grandchild") {
      platform::Command command;
      command.program = platform::path_from_utf8(args[0]);
      command.args = {"sleep", parameter};
      command.stdin_mode = platform::Stdio::Null;
      command.stdout_mode = platform::Stdio::Null;
      command.stderr_mode = platform::Stdio::Null;
      auto grandchild = platform::spawn(command);
      if (!grandchild) {
        write(stderr, "test_child: " + grandchild.error().description + "\n");
        return 125;
      }
      write(stdout, std::to_string(grandchild.value().id()) + "|");
    } else if (action == "hold") {
      std::ifstream held(platform::path_from_utf8(parameter), std::ios::binary);
      if (!held) {
        write(stderr, "test_child: cannot open " + parameter + "\n");
        return 125;
      }
      write(stdout, "held|");
      const std::string duration = i + 1 < args.size() ? args[++i] : "0";
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(duration)));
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
