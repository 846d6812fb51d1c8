// Paths as UTF-8 text and back. Outside the platform layer paths travel as
// UTF-8; Windows keeps them as UTF-16, and a narrow string given to
// std::filesystem::path there is not read as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace platform
