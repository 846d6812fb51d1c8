/*
 * Checks the UTF-8 functions for whole strings, for single characters and for text that arrives in
 * pieces. One table drives both validation and lossy decoding, so the two must agree on what is
 * bad. Reading one character has its own table, with byte offsets and the choice to accept
 * surrogates, and encoding is checked by reading its result back. Throughout, a bad sequence is
 * replaced by maximal subparts: the bytes that could still have begun a character share one
 * U+FFFD, and a byte that could not gets its own.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace {

// A std::string and not a literal, so that `"a" + kR` in the table concatenates. It must stay
// above kCases, since globals in one file are initialized in order of definition.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// For valid input `decoded` repeats `bytes`: lossy decoding must leave good text unchanged.
struct Utf8Case {
  const char* what;
  std::string bytes;
  bool valid;
  std::string decoded;
};

// E2 82 is a proper start, so cut short it gives one replacement. In E0 80 80 the second byte is
// already impossible after E0, which needs A0 to BF there, so all three bytes are replaced singly.
const Utf8Case kCases[] = {
    {"empty", "", true, ""},
    {"ascii", "plain text\n", true, "plain text\n"},
    {"two-byte", "caf\xC3\xA9", true, "caf\xC3\xA9"},
    {"three-byte", "\xE2\x82\xAC", true, "\xE2\x82\xAC"},
    {"four-byte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
    {"highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
    {"lone continuation", "a\x80z", false, "a" + kR + "z"},
    {"ff byte", "\xFF", false, kR},
    {"overlong two-byte", "\xC0\x80", false, kR + kR},
    {"overlong three-byte", "\xE0\x80\x80", false, kR + kR + kR},
    {"surrogate", "\xED\xA0\x80", false, kR + kR + kR},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, kR + kR + kR + kR},
    {"lead byte F5", "\xF5\x80", false, kR + kR},
    {"truncated three-byte at end", "x\xE2\x82", false, "x" + kR},
    {"truncated four-byte before ascii", "\xF0\x9F\x98z", false, kR + "z"},
    {"lead byte then ascii", "\xC2\x41", false, kR + "A"},
    // The worked example of replacement by maximal subparts.
    {"mixed sequence", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
     "a" + kR + kR + kR + "b" + kR + "c" + kR + kR + "d"},
    {"embedded nul", std::string("a\0b", 3), true, std::string("a\0b", 3)},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndDecodes) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(platform::is_valid_utf8(c.bytes), c.valid);
  EXPECT_EQ(platform::decode_utf8_lossy(c.bytes), c.decoded);
}

// GoogleTest allows only letters, digits and underscores in these names, so "above U+10FFFF"
// becomes above_U_10FFFF. Names must also be unique: two descriptions that differ only in
// punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Utf8Case>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.what)) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// `at` and `length` count bytes, not characters. For a bad sequence `code_point` is 0xFFFD and
// `length` is the size of the part it replaces.
struct CharCase {
  const char* what;
  std::string bytes;
  std::size_t at;
  platform::Surrogates surrogates;
  char32_t code_point;
  std::size_t length;
  bool valid;
};

TEST(Utf8Char, ReadsOneCharacterOrItsMaximalSubpart) {
  using platform::Surrogates;
  // The surrogate ED A0 80 carries the bits D, 20 and 00, which make 0xD800. It is read whole when
  // accepted; when refused, only its first byte is taken. Accepting surrogates doesn't lift the
  // upper bound, as the last row shows.
  const CharCase cases[] = {
      {"ascii", "az", 1, Surrogates::Refuse, U'z', 1, true},
      {"two-byte", "caf\xC3\xA9", 3, Surrogates::Refuse, 0xE9, 2, true},
      {"three-byte", "\xE2\x82\xAC", 0, Surrogates::Refuse, 0x20AC, 3, true},
      {"four-byte", "x\xF0\x9F\x98\x80", 1, Surrogates::Refuse, 0x1F600, 4, true},
      {"highest", "\xF4\x8F\xBF\xBF", 0, Surrogates::Refuse, 0x10FFFF, 4, true},
      {"lone continuation", "\x80", 0, Surrogates::Refuse, 0xFFFD, 1, false},
      {"truncated", "\xF0\x9F\x98", 0, Surrogates::Refuse, 0xFFFD, 3, false},
      {"overlong", "\xE0\x80\x80", 0, Surrogates::Refuse, 0xFFFD, 1, false},
      {"surrogate refused", "\xED\xA0\x80", 0, Surrogates::Refuse, 0xFFFD, 1, false},
      {"surrogate accepted", "\xED\xA0\x80", 0, Surrogates::Accept, 0xD800, 3, true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, Surrogates::Accept, 0xFFFD, 1, false},
  };
  for (const CharCase& c : cases) {
    const platform::Utf8Char read = platform::read_utf8_char(c.bytes, c.at, c.surrogates);
    EXPECT_EQ(read.code_point, c.code_point) << c.what;
    EXPECT_EQ(read.length, c.length) << c.what;
    EXPECT_EQ(read.valid, c.valid) << c.what;
  }
}

TEST(Utf8Char, EncodingIsTheInverseOfReading) {
  // Mostly the edges of each encoded length: up to 0x7F takes one byte, up to 0x7FF two, up to
  // 0xFFFF three, and the rest four.
  for (const char32_t cp : {U'\0', U'~', char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                            char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string encoded;
    platform::append_utf8(encoded, cp);
    const platform::Utf8Char read = platform::read_utf8_char(encoded, 0);
    EXPECT_TRUE(read.valid) << static_cast<unsigned>(cp);
    EXPECT_EQ(read.code_point, cp);
    EXPECT_EQ(read.length, encoded.size());
  }
  // The encoder doesn't refuse a surrogate but writes its three-byte form, which is_valid_utf8
  // rejects.
  std::string surrogate;
  platform::append_utf8(surrogate, 0xDC00);
  EXPECT_EQ(surrogate, "\xED\xB0\x80");
}

TEST(Utf8Lossy, DecodedTextIsAlwaysValid) {
  std::string every_byte;
  // An int counter, since an unsigned char would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b)
    every_byte += static_cast<char>(b);
  EXPECT_FALSE(platform::is_valid_utf8(every_byte));
  EXPECT_TRUE(platform::is_valid_utf8(platform::decode_utf8_lossy(every_byte)));
}

// Text that arrives in pieces may end in the first bytes of a character;
// only those wait for the rest, never a character that is whole or bad.
TEST(Utf8Incomplete, OnlyTheStartOfACharacterStillToComeIsHeldBack) {
  // `held` is the number of bytes at the end to keep until more text arrives; 0 means that
  // everything can be decoded now.
  const struct {
    std::string_view bytes;
    std::size_t held;
  } cases[] = {
      {"", 0},
      {"plain", 0},
      {"gr\xC3", 1},            // ü without its second byte
      {"gr\xC3\xBC", 0},        // ü whole
      {"\xE2\x9C", 2},          // ✓ with one byte missing
      {"\xE2", 1},              // and with two
      {"x\xF0\x9D\x84", 3},     // 𝄞 with its last byte missing
      {"\xF0\x9D\x84\x9E", 0},  // 𝄞 whole
      {"\xC3\xBC\xE2", 1},      // a whole character, then a start
      {"\xE2\x28", 0},          // a bad second byte: invalid, not incomplete
      {"\xE0\x80", 0},          // an overlong start: invalid already
      {"\xF5\x80", 0},          // no character starts with F5
      {"\xBC", 0},              // a lone continuation byte
      {"\xED\xA0", 0},          // a surrogate's start is no text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::incomplete_utf8_suffix(c.bytes), c.held)
        << ::testing::PrintToString(c.bytes);
  }
  // The conversion to UTF-16 takes surrogates' three-byte forms.
  EXPECT_EQ(platform::incomplete_utf8_suffix("\xED\xA0", platform::Surrogates::Accept), 2u);
}

}  // namespace
