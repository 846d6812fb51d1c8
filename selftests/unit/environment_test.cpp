// Environment variables and arguments as UTF-8.
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.hpp"

namespace {

TEST(Environment, SetReadAndRemoveAVariable) {
  const std::string name = "PLATFORM_ENVIRONMENT_TEST_\xC3\x9F";
  const std::string value = "caf\xC3\xA9 \xF0\x9F\x8E\x89 = x";
  platform::unset_environment_variable(name);
  EXPECT_EQ(platform::environment_variable(name), std::nullopt);
  platform::set_environment_variable(name, value);
  EXPECT_EQ(platform::environment_variable(name), value);
  platform::set_environment_variable(name, "");
  EXPECT_EQ(platform::environment_variable(name), std::string()) << "empty is not absent";
  platform::unset_environment_variable(name);
  EXPECT_EQ(platform::environment_variable(name), std::nullopt);
}

TEST(Environment, ALongValueIsReadWhole) {
  const std::string name = "PLATFORM_ENVIRONMENT_TEST_LONG";
  const std::string value(5000, 'v');
  platform::set_environment_variable(name, value);
  EXPECT_EQ(platform::environment_variable(name), value);
  platform::unset_environment_variable(name);
}

// The three-byte form of a lone surrogate is no UTF-8; it is also how a
// lone surrogate of a Windows environment reads. Either way the value is
// there, and it is not text.
TEST(Environment, AValueThatIsNotTextIsPresentAndNotValidUtf8) {
  const std::string name = "PLATFORM_ENVIRONMENT_TEST_NOT_TEXT";
  platform::set_environment_variable(name, "a\xED\xA0\x80z");
  const auto value = platform::environment_variable(name);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, "a\xED\xA0\x80z");
  EXPECT_FALSE(platform::is_valid_utf8(*value));
  platform::unset_environment_variable(name);
}

TEST(Environment, ArgumentsStartWithTheProgram) {
#if defined(_WIN32)
  // The system's command line, whatever main was given.
  const auto arguments = platform::process_arguments(0, nullptr);
  ASSERT_FALSE(arguments.empty());
  EXPECT_TRUE(arguments[0].ends_with("unit_tests.exe")) << arguments[0];
#else
  char program[] = "prog";
  char argument[] = "caf\xC3\xA9";
  char* argv[] = {program, argument, nullptr};
  EXPECT_EQ(platform::process_arguments(2, argv),
            (std::vector<std::string>{"prog", "caf\xC3\xA9"}));
#endif
}

}  // namespace
