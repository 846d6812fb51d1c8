/*
 * Feeds a line reader from a scripted source instead of a file and checks how it joins chunks into
 * lines. The source decides where reads break and how the input ends; the table covers inputs that
 * end normally, and a separate test covers a failing read.
 */
#include "platform/line_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// Hands out the given chunks one per read (cut further to the reader's
// buffer size), then either the end or an error.
struct ChunkSource {
  // No chunk may be empty: read would return 0 for it, which is also how it reports the end.
  std::vector<std::string> chunks;
  bool fail_at_end = false;
  std::size_t next = 0;
  std::size_t offset = 0;

  platform::OsResult<std::size_t> read(char* buffer, std::size_t size) {
    if (next == chunks.size()) {
      if (fail_at_end)
        return platform::os_error_from_errno(EIO);
      return std::size_t{0};
    }
    const std::string& chunk = chunks[next];
    // `offset` stays below the chunk's size between calls, so n is above 0 for any non-empty
    // buffer. With size 4, the 14 bytes of "0123456789\nxy\n" go out as 4, 4, 4 and 2.
    const std::size_t n = std::min(size, chunk.size() - offset);
    std::copy_n(chunk.data() + offset, n, buffer);
    offset += n;
    if (offset == chunk.size()) {
      ++next;
      offset = 0;
    }
    return n;
  }
};

std::vector<std::string> all_lines(platform::LineReader<ChunkSource>& reader) {
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    auto more = reader.read_line(line);
    EXPECT_TRUE(more.ok());
    // Also stops on an error, since a failed EXPECT does not leave the loop.
    if (!more || !more.value())
      return lines;
    lines.push_back(line);
  }
}

struct LineCase {
  // Becomes the test's name, so it must be unique and hold only letters, digits and underscores.
  const char* what;
  std::vector<std::string> chunks;
  std::size_t capacity;
  std::vector<std::string> lines;
};

class LineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReading, SplitsAtLineFeeds) {
  const LineCase& c = GetParam();
  platform::LineReader<ChunkSource> reader(ChunkSource{c.chunks}, c.capacity);
  EXPECT_EQ(all_lines(reader), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReading,
    ::testing::Values(
        LineCase{"empty", {}, 8192, {}},
        LineCase{"one_chunk", {"a\r\nb\n"}, 8192, {"a\r\n", "b\n"}},
        LineCase{"last_line_without_end", {"a\nb"}, 8192, {"a\n", "b"}},
        LineCase{"line_across_chunks", {"ab", "c\nd", "e\n"}, 8192, {"abc\n", "de\n"}},
        LineCase{"line_longer_than_buffer", {"0123456789\nxy\n"}, 4, {"0123456789\n", "xy\n"}},
        LineCase{"empty_lines", {"\n\n", "\n"}, 8192, {"\n", "\n", "\n"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.what); });

TEST(LineReaderErrors, ReadErrorIsReportedAfterTheCompleteLines) {
  // "partial" has no line feed and is followed by an error, so it must not come back as a line;
  // before a normal end it would, as in last_line_without_end.
  platform::LineReader<ChunkSource> reader(ChunkSource{{"a\npartial"}, true});
  std::string line;
  auto first = reader.read_line(line);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(line, "a\n");
  auto second = reader.read_line(line);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, platform::errno_error_code(EIO));
}

}  // namespace
