// Names as the source spells them, from the compiler's mangled form: the
// C++ runtime's own demangler where it has one (g++ and clang, mingw-w64's
// too); elsewhere (MSVC) type names come readable already.
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define PLATFORM_HAS_CXXABI 1
#endif

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/backtrace.hpp"

namespace platform {

std::string demangle(const char* symbol) {
#if defined(PLATFORM_HAS_CXXABI)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), std::free);
  if (status == 0 && text)
    return text.get();
#endif
  return symbol;
}

std::string current_exception_type_name() {
#if defined(PLATFORM_HAS_CXXABI)
  if (const std::type_info* type = abi::__cxa_current_exception_type())
    return demangle(type->name());
#endif
  return "an unknown type";
}

}  // namespace platform
