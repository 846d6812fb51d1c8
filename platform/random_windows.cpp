/*
 * Draws one random byte per character from the system's preferred generator and maps each to a
 * letter or digit; a failed draw returns an error and no name.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <vector>

#include "platform/os_error_windows.hpp"
#include "platform/random_windows.hpp"

namespace platform {

OsResult<std::string> random_name_characters(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // An NTSTATUS is not a Win32 error code, so one general code stands for any failure.
  if (!BCRYPT_SUCCESS(status))
    return os_error_from_windows(ERROR_GEN_FAILURE);
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name;
  // The 36 must equal the number of characters in kAlphabet without its closing null; byte 37, for
  // example, gives 'b'.
  for (const unsigned char b : bytes)
    name += kAlphabet[b % 36];
  return name;
}

}  // namespace platform
