// A text of the public API, borrowed as a string view.
#pragma once

#include <string_view>

#include "runner/runner.hpp"

namespace runner {

inline std::string_view view(Text text) {
  return {text.data, text.size};
}

}  // namespace runner
