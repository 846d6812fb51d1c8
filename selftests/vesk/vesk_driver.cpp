/*
 * Spawns vesk as a child process in a temporary home and gathers its exit code and outputs. Home
 * builds the command, and start() spawns it and feeds its input; run() then drains both pipes
 * before waiting, while listen() hands the child to a Listener. The Listener's collecting threads
 * append to strings that out() and err() copy under the same mutex. Failures to spawn, read or
 * wait are thrown as std::runtime_error, which caught() turns into a RunResult. wait_until() is
 * the polling loop beneath wait_exit() and session_of().
 */
#include "selftests/vesk/vesk_driver.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/path_text.hpp"

namespace vesk_test {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the deadline, so `done` runs at least once even with a zero limit, and once
    // more after the last sleep.
    if (done())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Splits at '\n' only, so a '\r' stays in its line. "a\n\nb\n" gives "a", "" and "b": the final
// newline adds no empty line, and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

RunResult caught(const std::function<RunResult()>& run) {
  try {
    return run();
  } catch (const std::exception& failure) {
    return RunResult{-1, "", failure.what()};
  }
}

// A file that cannot be opened reads as an empty string, not an error; session_of() relies on this
// to try again.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings out a failed write while it can still be reported; the destructor would
  // swallow it. A failed open ends up here too.
  if (!out.flush())
    throw std::runtime_error("cannot write " + path.string());
}

// ---- Listener ---------------------------------------------------------------

Listener::Listener(platform::Child child) : child_(std::move(child)) {
  // A child without this pipe gets no thread, and its text stays empty.
  if (child_.stdout_pipe) {
    out_thread_ = std::thread(&Listener::collect, this, std::move(*child_.stdout_pipe), &out_);
    child_.stdout_pipe.reset();
  }
  if (child_.stderr_pipe) {
    err_thread_ = std::thread(&Listener::collect, this, std::move(*child_.stderr_pipe), &err_);
    child_.stderr_pipe.reset();
  }
}

Listener::~Listener() {
  // The kill must come before the joins: the collecting threads return only when their pipes end
  // or fail. A known exit code means the child was already waited for.
  if (!exit_code_) {
    (void)child_.kill();
    (void)child_.wait();
  }
  if (out_thread_.joinable())
    out_thread_.join();
  if (err_thread_.joinable())
    err_thread_.join();
}

void Listener::collect(platform::PipeReader reader, std::string* into) {
  char buffer[4096];
  for (;;) {
    // Read outside the lock, so a silent child does not block out() and err().
    auto got = reader.read(buffer, sizeof buffer);
    if (!got || got.value() == 0)
      return;
    std::lock_guard<std::mutex> hold(mutex_);
    into->append(buffer, got.value());
  }
}

std::string Listener::out() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return out_;
}

std::string Listener::err() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return err_;
}

std::optional<int> Listener::wait_exit(std::chrono::milliseconds limit) {
  if (exit_code_)
    return exit_code_;
  wait_until(
      [&] {
        auto status = child_.try_wait();
        // A status without a value means the child is still running, so polling goes on; a failed
        // query ends it at once, and the caller then gets nothing before the limit.
        if (status && status.value())
          exit_code_ = status.value()->code;
        return exit_code_.has_value() || !status;
      },
      limit);
  if (exit_code_) {
    // The outputs end with the child; collect them before anyone looks.
    if (out_thread_.joinable())
      out_thread_.join();
    if (err_thread_.joinable())
      err_thread_.join();
  }
  return exit_code_;
}

// ---- Home -------------------------------------------------------------------

namespace {

platform::TempDir make_dir() {
  auto dir = platform::TempDir::create("vesk_e2e_");
  if (!dir)
    throw std::runtime_error("cannot create a home: " + dir.error().description);
  return std::move(dir).value();
}

}  // namespace

Home::Home() : dir_(make_dir()) {}

Env Home::environment(const Env& extra) const {
  // VESK_SESSION_ID from the environment the tests run in must not leak in.
  Env env{{"HOME", platform::path_to_utf8(path())},
          {"ZAF_HOME", platform::path_to_utf8(zaf_home())},
          {"VESK_SESSION_ID", ""}};
  // Appended, not merged: a name that `extra` repeats appears twice, the caller's value last.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

platform::Command Home::command(const std::vector<std::string>& args, const Env& extra) const {
  platform::Command command;
  command.program = VESK_PROGRAM;
  command.args = args;
  command.env = environment(extra);
  command.stdin_mode = platform::Stdio::Null;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  return command;
}

RunResult Home::run(const std::vector<std::string>& args, std::optional<std::string> input,
                    const Env& extra) const {
  platform::Child child = start(args, std::move(input), extra);
  // Both pipes are drained together, since a child blocked on a full one would never end the
  // other.
  auto outputs = platform::read_both_to_end(&*child.stdout_pipe, &*child.stderr_pipe, kHangGuard);
  if (!outputs) {
    (void)child.kill();
    (void)child.wait();
    throw std::runtime_error("reading vesk's outputs: " + outputs.error().description);
  }
  auto status = child.wait();
  if (!status)
    throw std::runtime_error("waiting for vesk: " + status.error().description);
  return RunResult{status.value().code, std::move(outputs.value().out),
                   std::move(outputs.value().err)};
}

platform::Child Home::start(const std::vector<std::string>& args, std::optional<std::string> input,
                            const Env& extra) const {
  platform::Command command = this->command(args, extra);
  // An empty string still counts as input: it gets a pipe that is closed with nothing written.
  if (input)
    command.stdin_mode = platform::Stdio::Pipe;
  auto child = platform::spawn(command);
  if (!child)
    throw std::runtime_error("cannot start vesk: " + child.error().description);
  if (input) {
    auto written = child.value().stdin_pipe->write_all(*input);
    // A vesk that rejects its command line exits without reading its
    // input; the closed pipe is then no fault of the run.
    if (!written && written.error().code != std::errc::broken_pipe)
      throw std::runtime_error("cannot write to vesk: " + written.error().description);
    // Closing gives vesk its end of input; without it, a command that reads to the end would wait
    // forever.
    child.value().stdin_pipe->close();
  }
  return std::move(child).value();
}

std::unique_ptr<Listener> Home::listen(const std::vector<std::string>& args, const Env& extra,
                                       bool keep_stdout) const {
  auto child = platform::spawn(command(args, extra));
  if (!child)
    throw std::runtime_error("cannot start vesk: " + child.error().description);
  if (!keep_stdout)
    child.value().stdout_pipe.reset();
  return std::make_unique<Listener>(std::move(child).value());
}

std::string Home::session_of(const std::string& channel) const {
  std::filesystem::path info = info_file(channel);
  // On Windows a file being replaced cannot be opened for a moment, and a
  // listener with a quick pulse replaces its file often: a read that comes
  // back empty or unreadable is tried again.
  std::string session;
  const bool read = wait_until([&] {
    // With exceptions off, empty or half-written text parses to a discarded value, which is not an
    // object and so leads to another try.
    auto doc = nlohmann::json::parse(read_file(info), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || !doc.contains("session_id") || !doc["session_id"].is_string())
      return false;
    session = doc["session_id"].get<std::string>();
    return true;
  });
  if (!read)
    throw std::runtime_error("no readable " + info.string() + " with a session_id appeared");
  return session;
}

}  // namespace vesk_test
