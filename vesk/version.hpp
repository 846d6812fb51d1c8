#pragma once

namespace vesk {

inline constexpr const char* kVersion = "0.1.0";

}  // namespace vesk
