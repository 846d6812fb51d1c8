// UTF-8 and the UTF-16 of the Windows API (Windows builds only).
#if defined(_WIN32)
#include "platform/utf16_windows.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.hpp"

namespace {

TEST(Utf16, TextRoundTrips) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x89";  // a, e acute, euro, U+1F389
  const std::wstring wide = platform::to_wide(text);
  EXPECT_EQ(wide, (std::wstring{L'a', 0x00E9, 0x20AC, 0xD83C, 0xDF89}));
  EXPECT_EQ(platform::from_wide(wide), text);
  EXPECT_EQ(platform::to_wide(""), L"");
}

TEST(Utf16, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(platform::to_wide("a\xFF"
                              "b"),
            (std::wstring{L'a', 0xFFFD, L'b'}));
  EXPECT_EQ(platform::to_wide("\xC3"), (std::wstring{0xFFFD}));
  // Never the lead of a valid sequence: each byte on its own.
  EXPECT_EQ(platform::to_wide("\xC0\xAF"), (std::wstring{0xFFFD, 0xFFFD})) << "overlong";
  // One replacement per maximal subpart, as in every other decoding.
  EXPECT_EQ(platform::to_wide("\xE0\x80\x80"), (std::wstring{0xFFFD, 0xFFFD, 0xFFFD}))
      << "overlong three-byte";
  EXPECT_EQ(platform::to_wide("\xF0\x9F\x98z"), (std::wstring{0xFFFD, L'z'})) << "truncated";
}

TEST(Utf16, LoneSurrogatesSurviveTheRoundTripButAreNoText) {
  const std::wstring lone = {L'x', 0xD800, L'y', 0xDC00};
  const std::string bytes = platform::from_wide(lone);
  EXPECT_EQ(bytes, "x\xED\xA0\x80y\xED\xB0\x80");
  EXPECT_FALSE(platform::is_valid_utf8(bytes));
  EXPECT_EQ(platform::to_wide(bytes), lone);
}

}  // namespace
#endif
