// Errors of the system and of the C runtime, each in its own wording and
// numbering: "DESCRIPTION (os error N)" only for the system's own numbers.
#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

// How a C runtime errno value is named after its wording: on POSIX systems
// errno is the system's own number; on Windows the C runtime numbers its
// errors apart from the system, so they go by name.
std::string errno_suffix([[maybe_unused]] int value, [[maybe_unused]] const char* name) {
#if defined(_WIN32)
  return std::string(" (C runtime error ") + name + ")";
#else
  return " (os error " + std::to_string(value) + ")";
#endif
}

TEST(OsError, CRuntimeErrorsReadAsTheCRuntimeWordsThem) {
  const platform::OsError error = platform::os_error_from_errno(ENOENT);
  EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(error.description, "No such file or directory" + errno_suffix(ENOENT, "ENOENT"));
  EXPECT_EQ(platform::describe_error_code(platform::errno_error_code(EPIPE)),
            "Broken pipe" + errno_suffix(EPIPE, "EPIPE"));
  EXPECT_EQ(platform::describe_error_code(std::make_error_code(std::errc::invalid_argument)),
            "Invalid argument" + errno_suffix(EINVAL, "EINVAL"));
}

TEST(OsError, OtherErrorsReadAsTheirOwnMessage) {
  const std::error_code code = std::make_error_code(std::io_errc::stream);
  EXPECT_EQ(platform::describe_error_code(code), code.message());
}

#if defined(_WIN32)
// Windows error numbers mean other things than errno values of the same
// number: 32 is a sharing violation there, not a broken pipe.
TEST(OsError, WindowsErrorsCarryTheSystemsNumberAndWording) {
  const std::error_code sharing(32, std::system_category());
  const std::string text = platform::describe_error_code(sharing);
  EXPECT_TRUE(text.ends_with(" (os error 32)")) << text;
  EXPECT_NE(text, platform::describe_error_code(platform::errno_error_code(EPIPE)));
  EXPECT_EQ(text.find('\r'), std::string::npos) << "no line end inside";
  EXPECT_EQ(text.find('\n'), std::string::npos) << "no line end inside";
  EXPECT_NE(text[text.size() - std::string(" (os error 32)").size() - 1], '.');
}

// The C runtime's numbers overlap the system's (EPIPE and a sharing
// violation are both 32, ENOENT and "file not found" both 2): only the
// system's error may read "(os error N)".
TEST(OsError, CRuntimeAndSystemErrorsOfOneNumberNeverReadAlike) {
  const struct {
    int value;
    const char* name;
  } cases[] = {{ENOENT, "ENOENT"}, {EACCES, "EACCES"},       {EPIPE, "EPIPE"},
               {EEXIST, "EEXIST"}, {ETIMEDOUT, "ETIMEDOUT"}, {EBADF, "EBADF"}};
  for (const auto& c : cases) {
    const std::string system =
        platform::describe_error_code(std::error_code(c.value, std::system_category()));
    const std::string runtime = platform::describe_error_code(platform::errno_error_code(c.value));
    EXPECT_TRUE(system.ends_with(" (os error " + std::to_string(c.value) + ")")) << system;
    EXPECT_EQ(runtime.find("os error"), std::string::npos) << runtime;
    EXPECT_TRUE(runtime.ends_with(std::string(" (C runtime error ") + c.name + ")")) << runtime;
  }
  // A value the table does not name still says whose number it is.
  EXPECT_TRUE(platform::describe_error_code(platform::errno_error_code(4242))
                  .ends_with(" (C runtime error 4242)"));
}
#else
TEST(OsError, SystemErrorsAreErrnoValuesHere) {
  EXPECT_EQ(platform::errno_error_code(EPIPE), std::error_code(EPIPE, std::system_category()));
  errno = EACCES;
  EXPECT_EQ(platform::last_os_error().description,
            "Permission denied (os error " + std::to_string(EACCES) + ")");
}
#endif

}  // namespace
