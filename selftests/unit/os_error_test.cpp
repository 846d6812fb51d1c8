// Errors of the system and of the C runtime, each in its own wording and
// numbering: "DESCRIPTION (os error N)".
#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

TEST(OsError, CRuntimeErrorsReadAsTheCRuntimeWordsThem) {
  const platform::OsError error = platform::os_error_from_errno(ENOENT);
  EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);
  EXPECT_EQ(error.description,
            "No such file or directory (os error " + std::to_string(ENOENT) + ")");
  EXPECT_EQ(platform::describe_error_code(platform::errno_error_code(EPIPE)),
            "Broken pipe (os error " + std::to_string(EPIPE) + ")");
  EXPECT_EQ(platform::describe_error_code(std::make_error_code(std::errc::invalid_argument)),
            "Invalid argument (os error " + std::to_string(EINVAL) + ")");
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
#else
TEST(OsError, SystemErrorsAreErrnoValuesHere) {
  EXPECT_EQ(platform::errno_error_code(EPIPE), std::error_code(EPIPE, std::system_category()));
  errno = EACCES;
  EXPECT_EQ(platform::last_os_error().description,
            "Permission denied (os error " + std::to_string(EACCES) + ")");
}
#endif

}  // namespace
