/*
 * Builds the temporary name used for replacing a file, keeping it in the target's directory so
 * that a rename need not cross file systems.
 */
#include <random>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/process_identity.hpp"

namespace platform {

std::filesystem::path sibling_temporary_path(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::uint32_t bits = random();
  std::string suffix = ".tmp." + std::to_string(current_process_id()) + ".";
  // Takes the low four bits first: 0x12345678 gives "876543".
  for (int i = 0; i < 6; ++i, bits >>= 4)
    suffix += kHex[bits & 0xf];
  std::filesystem::path name = path.filename();
  name += suffix;
  return path.parent_path() / (std::filesystem::path(".") += name);
}

}  // namespace platform
