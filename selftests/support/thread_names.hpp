// What the system shows as the name of a thread the runner named.
#pragma once

#include <string>

namespace test_support {

// Linux keeps the first 15 bytes of a thread's name; Windows keeps it whole.
inline std::string os_thread_name(const std::string& name) {
#if defined(_WIN32)
  return name;
#else
  return name.substr(0, 15);
#endif
}

}  // namespace test_support
