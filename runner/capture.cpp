#include "runner/capture.hpp"

#include "platform/console_text.hpp"

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "runner/runner.hpp"
#include "runner/thread_state.hpp"

namespace runner {
namespace {

CaptureBuffer* current_buffer() {
  const ThreadState* state = find_thread_state();
  return state == nullptr ? nullptr : state->capture.get();
}

// An unbuffered stream buffer: every write the stream hands over reaches
// either the thread's capture buffer (appended whole under its lock) or the
// C stream that the C++ stream stands for (as text, where that is a Windows
// console), as the standard streams' own buffers would pass it on.
class RedirectingStreambuf final : public std::streambuf {
 public:
  explicit RedirectingStreambuf(std::FILE* stream) : stream_(stream) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= 0)
      return 0;
    const std::string_view bytes(s, static_cast<std::size_t>(n));
    if (write_to_capture_target(bytes))
      return n;
    return platform::write_text(stream_, bytes) ? n : 0;
  }

  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof()))
      return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    if (write_to_capture_target(std::string_view(&c, 1)))
      return ch;
    return platform::write_text(stream_, std::string_view(&c, 1)) ? ch : traits_type::eof();
  }

  int sync() override {
    if (current_buffer() != nullptr)
      return 0;
    return std::fflush(stream_) == 0 ? 0 : -1;
  }

 private:
  std::FILE* stream_;
};

void write_stdio(std::FILE* stream, std::string_view text) {
  (void)platform::write_text(stream, text);
  std::fflush(stream);
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  bytes_.append(bytes);
}

std::string CaptureBuffer::contents() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

bool CaptureBuffer::try_contents(std::string& out) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock())
    return false;
  out = bytes_;
  return true;
}

CaptureTarget capture_target() {
  const ThreadState* state = find_thread_state();
  return state == nullptr ? nullptr : state->capture;
}

void set_capture_target(CaptureTarget target) {
  if (target)
    install_stream_redirection();
  else if (find_thread_state() == nullptr)
    return;
  thread_state().capture = std::move(target);
}

CaptureTarget take_capture_target() {
  ThreadState* state = find_thread_state();
  return state == nullptr ? nullptr : std::move(state->capture);
}

void install_stream_redirection() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never freed: threads may write through the streams until the very end.
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::cout.rdbuf(new RedirectingStreambuf(stdout));
    std::cerr.rdbuf(new RedirectingStreambuf(stderr));
    std::clog.rdbuf(new RedirectingStreambuf(stderr));
  });
}

bool write_to_capture_target(std::string_view bytes) {
  CaptureBuffer* buffer = current_buffer();
  if (buffer == nullptr)
    return false;
  buffer->append(bytes);
  return true;
}

void print(Text text) {
  const std::string_view bytes(text.data, text.size);
  if (!write_to_capture_target(bytes))
    write_stdio(stdout, bytes);
}

void eprint(Text text) {
  const std::string_view bytes(text.data, text.size);
  if (!write_to_capture_target(bytes))
    write_stdio(stderr, bytes);
}

}  // namespace runner
