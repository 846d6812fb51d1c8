/*
 * Turns two separate sets of numbers into error values: Win32 codes go into the system category
 * and errno values into the generic one. describe_error_code later picks the wording and the
 * suffix by that category alone, so a number filed under the wrong category would be described as
 * a different error.
 */
#include <windows.h>

#include <cerrno>

#include "platform/os_error_windows.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

std::string with_number(std::string text, long long number) {
  text += " (os error ";
  text += std::to_string(number);
  text += ')';
  return text;
}

// The C runtime's errno values are numbers of its own, and many equal Win32
// error numbers that mean something else (32 is EPIPE here, a sharing
// violation to the system), so they are shown by name, never as "os error".
struct ErrnoName {
  int value;
  const char* name;
};
constexpr ErrnoName kErrnoNames[] = {
    {EPERM, "EPERM"},
    {ENOENT, "ENOENT"},
    {ESRCH, "ESRCH"},
    {EINTR, "EINTR"},
    {EIO, "EIO"},
    {ENXIO, "ENXIO"},
    {E2BIG, "E2BIG"},
    {ENOEXEC, "ENOEXEC"},
    {EBADF, "EBADF"},
    {ECHILD, "ECHILD"},
    {EAGAIN, "EAGAIN"},
    {ENOMEM, "ENOMEM"},
    {EACCES, "EACCES"},
    {EFAULT, "EFAULT"},
    {EBUSY, "EBUSY"},
    {EEXIST, "EEXIST"},
    {EXDEV, "EXDEV"},
    {ENODEV, "ENODEV"},
    {ENOTDIR, "ENOTDIR"},
    {EISDIR, "EISDIR"},
    {EINVAL, "EINVAL"},
    {ENFILE, "ENFILE"},
    {EMFILE, "EMFILE"},
    {ENOTTY, "ENOTTY"},
    {EFBIG, "EFBIG"},
    {ENOSPC, "ENOSPC"},
    {ESPIPE, "ESPIPE"},
    {EROFS, "EROFS"},
    {EMLINK, "EMLINK"},
    {EPIPE, "EPIPE"},
    {EDOM, "EDOM"},
    {ERANGE, "ERANGE"},
    {EDEADLK, "EDEADLK"},
    {ENAMETOOLONG, "ENAMETOOLONG"},
    {ENOLCK, "ENOLCK"},
    {ENOSYS, "ENOSYS"},
    {ENOTEMPTY, "ENOTEMPTY"},
    {EILSEQ, "EILSEQ"},
    {ETIMEDOUT, "ETIMEDOUT"},
    {ECANCELED, "ECANCELED"},
    {EOVERFLOW, "EOVERFLOW"},
    {ENOTSUP, "ENOTSUP"},
    {EWOULDBLOCK, "EWOULDBLOCK"},
    {ELOOP, "ELOOP"},
    {ETXTBSY, "ETXTBSY"},
};

// Takes the first entry with this value; a value missing from the table is shown as its number
// instead.
std::string with_errno_name(std::string text, int value) {
  text += " (C runtime error ";
  const char* name = nullptr;
  for (const ErrnoName& known : kErrnoNames) {
    if (known.value == value) {
      name = known.name;
      break;
    }
  }
  text += name != nullptr ? std::string(name) : std::to_string(value);
  text += ')';
  return text;
}

}  // namespace

std::string windows_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `buffer`, hence the cast of a pointer to a pointer, and LocalFree must release it.
  // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments
  // are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr)
    return "Unknown error";
  std::string text = from_wide(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  // The line end has to go first, as it hides the period: "Access is denied.\r\n" becomes "Access
  // is denied." and then "Access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (!text.empty() && text.back() == '.')
    text.pop_back();
  return text;
}

std::error_code errno_error_code(int error_number) {
  // The system category speaks Win32 error numbers here.
  return std::error_code(error_number, std::generic_category());
}

std::string describe_error_code(const std::error_code& code) {
  // The cast undoes the one in os_error_from_windows, giving FormatMessageW the same 32 bits that
  // GetLastError returned.
  if (code.category() == std::system_category())
    return with_number(windows_error_text(static_cast<unsigned long>(code.value())), code.value());
  if (code.category() == std::generic_category())
    return with_errno_name(code.message(), code.value());
  return code.message();
}

// Call this straight after the failed call, since another API call in between may overwrite the
// thread's last-error value.
OsError last_os_error() {
  return os_error_from_windows(::GetLastError());
}

OsError os_error_from_errno(int error_number) {
  return os_error(errno_error_code(error_number));
}

OsError os_error_from_windows(unsigned long code) {
  return os_error(std::error_code(static_cast<int>(code), std::system_category()));
}

}  // namespace platform
