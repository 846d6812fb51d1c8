/*
 * Carries report text to a stdio stream, directly or through a ReportTerminal, and turns failures
 * into IoStatus values that name the file if there is one. Plain and colored writes end in a flush
 * unless a Line is holding the stream, in which case Line::end makes the single flush.
 */
#include "runner/report/report_stream.hpp"

#include <cerrno>
#include <utility>

#include "platform/console_text.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"

namespace runner {
namespace {

IoStatus error_from_errno() {
  // The callers set errno to 0 before their stdio call, so 0 here means the call failed without
  // giving a reason. It becomes io_error, because an error code of 0 would read as success.
  const int code = errno;
  if (code == 0)
    return std::make_error_code(std::errc::io_error);
  return platform::errno_error_code(code);
}

}  // namespace

IoStatus write_all(std::FILE* out, std::string_view bytes) {
  auto written = platform::write_text(out, bytes);
  if (!written)
    return written.error().code;
  return {};
}

IoStatus flush_stream(std::FILE* out) {
  errno = 0;
  if (std::fflush(out) != 0)
    return error_from_errno();
  return {};
}

ReportStream::ReportStream(std::FILE* out, std::unique_ptr<ReportTerminal> terminal)
    : out_(out), terminal_(std::move(terminal)) {}

platform::Result<ReportStream, IoStatus> ReportStream::to_new_file(const std::string& path) {
  errno = 0;
  // Binary mode keeps Windows from turning "\n" into "\r\n".
  std::FILE* file = platform::open_c_stream(platform::path_from_utf8(path), "wb");
  if (file == nullptr)
    return IoStatus(error_from_errno().code(), path);
  ReportStream stream(file);
  // `out_` and `owned_` hold the same file: writes use the first, and the second closes it. Moving
  // the stream hands the closing on with it.
  stream.owned_.reset(file);
  stream.path_ = path;
  return stream;
}

IoStatus ReportStream::naming_file(IoStatus status) const {
  if (!status || path_.empty())
    return status;
  return IoStatus(status.code(), path_);
}

IoStatus ReportStream::write(std::string_view bytes) {
  return naming_file(terminal_ ? terminal_->write(bytes) : write_all(out_, bytes));
}

IoStatus ReportStream::flush() {
  return naming_file(terminal_ ? terminal_->flush() : flush_stream(out_));
}

IoStatus ReportStream::flush_unless_holding() {
  return holding_ ? IoStatus() : flush();
}

IoStatus ReportStream::plain(std::string_view text) {
  if (IoStatus error = write(text))
    return error;
  return flush_unless_holding();
}

IoStatus ReportStream::Line::end(IoStatus status) {
  // The hold ends before the status is examined, so later writes flush normally even after a
  // failed line.
  stream_.holding_ = false;
  if (status)
    return status;
  return stream_.flush();
}

IoStatus ReportStream::colored(std::string_view word, unsigned color, bool use_color) {
  // These calls bypass naming_file, which loses nothing: a stream from to_new_file has no terminal
  // and takes the plain path.
  if (terminal_ && use_color) {
    if (IoStatus error = terminal_->set_foreground(color))
      return error;
    if (IoStatus error = terminal_->write(word))
      return error;
    if (IoStatus error = terminal_->reset_color())
      return error;
    return flush_unless_holding();
  }
  return plain(word);
}

bool run_uses_color(ColorChoice choice, bool nocapture, bool stdout_is_terminal) {
  switch (choice) {
    case ColorChoice::Always:
      return true;
    case ColorChoice::Never:
      return false;
    case ColorChoice::Auto:
      return !nocapture && stdout_is_terminal;
  }
  return false;
}

ReportStream open_stdout_stream(bool coloring, const Settings& settings) {
  // The terminal may be null even when coloring is wanted; colored() then writes plain words.
  return ReportStream(stdout, coloring ? open_stdout_terminal(settings) : nullptr);
}

}  // namespace runner
