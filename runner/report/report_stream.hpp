// Where every report writes: standard output (or, for tests, any stdio
// stream), optionally through a terminal that can color single words.
// Reports never write through std::cout: a running test's std::cout may be
// redirected into its captured output.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

#include "runner/records.hpp"
#include "runner/report/terminal.hpp"
#include "runner/run_options.hpp"

namespace runner {

// Writes every byte to `out` (as text to a Windows console, see
// platform/console_text.hpp); the error when a write fails.
IoStatus write_all(std::FILE* out, std::string_view bytes);
IoStatus flush_stream(std::FILE* out);

class ReportStream {
 public:
  explicit ReportStream(std::FILE* out, std::unique_ptr<ReportTerminal> terminal = nullptr);

  // Bytes without a flush (the machine-readable reports use this).
  IoStatus write(std::string_view bytes);
  IoStatus flush();
  // Write, then flush.
  IoStatus plain(std::string_view text);
  // `word` in `color` when there is a terminal and `use_color` holds, the
  // color reset right after it; then a flush.
  IoStatus colored(std::string_view word, unsigned color, bool use_color);

  bool has_terminal() const { return terminal_ != nullptr; }

  // A stream over a new (or emptied) file at the UTF-8 path `path`, which
  // it closes when it goes.
  static platform::Result<ReportStream, IoStatus> to_new_file(const std::string& path);

  // The writes a report makes for one line in one call (a test's name and
  // its result, say) follow each other at once; they go out together, with
  // the one flush that the last of them owes, when the line is done.
  class Line {
   public:
    explicit Line(ReportStream& stream) : stream_(stream) { stream_.holding_ = true; }
    ~Line() { stream_.holding_ = false; }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    // Ends the line: `status` when the writes failed, else the flush's status.
    IoStatus end(IoStatus status);

   private:
    ReportStream& stream_;
  };

 private:
  IoStatus flush_unless_holding();
  // `status` with this stream's file named in it, when it writes a file.
  IoStatus naming_file(IoStatus status) const;

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::FILE* out_;
  std::unique_ptr<std::FILE, Closer> owned_;  // set when the stream owns `out_`
  std::unique_ptr<ReportTerminal> terminal_;
  std::string path_;  // of the file it writes; empty for standard output
  bool holding_ = false;
};

// Whether a run colors its result words: always, never, or (Auto) only
// when tests' output is captured, since uncaptured output would land between
// colored words, and standard output is an interactive terminal.
bool run_uses_color(ColorChoice choice, bool nocapture, bool stdout_is_terminal);

// Standard output; wrapped in its terminal only when `coloring` is asked
// for, because the terminal matters to colored writes alone.
ReportStream open_stdout_stream(bool coloring, const Settings& settings);

}  // namespace runner
