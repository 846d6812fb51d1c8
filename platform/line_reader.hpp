// Buffered line reading from any byte source with
// `OsResult<std::size_t> read(char*, std::size_t)` (0 meaning the end),
// such as a PipeReader.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.hpp"

namespace platform {

template <class Source>
class LineReader {
 public:
  explicit LineReader(Source source, std::size_t capacity = 8192)
      : source_(std::move(source)), buffer_(capacity) {}

  // Replaces `line` with the next line, "\n" included when the line had
  // one; text after the last "\n" comes as a last line without it. Returns
  // false at the end of the input (then `line` is empty).
  OsResult<bool> read_line(std::string& line) {
    line.clear();
    for (;;) {
      if (begin_ == end_) {
        auto n = source_.read(buffer_.data(), buffer_.size());
        if (!n)
          return n.error();
        if (n.value() == 0)
          return !line.empty();
        begin_ = 0;
        end_ = n.value();
      }
      const char* start = buffer_.data() + begin_;
      const std::size_t available = end_ - begin_;
      const void* newline = std::memchr(start, '\n', available);
      const std::size_t take =
          newline == nullptr ? available : static_cast<const char*>(newline) - start + 1;
      line.append(start, take);
      begin_ += take;
      if (newline != nullptr)
        return true;
    }
  }

 private:
  Source source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace platform
