// Names as the source spells them, from the compiler's mangled form: the
// C++ runtime's own demangler, on every system.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/backtrace.hpp"

namespace platform {

std::string demangle(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), std::free);
  if (status == 0 && text)
    return text.get();
  return symbol;
}

}  // namespace platform
