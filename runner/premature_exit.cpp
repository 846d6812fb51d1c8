// Creating and removing the premature-exit file.
#include "runner/premature_exit.hpp"

#include <string>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace runner {

// Ties the life of a marker file to the run: creation hands back the path, and the caller keeps it
// until it calls the removal. An absent setting gives an empty optional, which is a success and
// makes the removal do nothing.
platform::Result<std::optional<std::filesystem::path>, InternalError> create_premature_exit_file(
    const Settings& settings) {
  const std::optional<std::string> text = text_setting(settings, kPrematureExitFileSetting);
  if (!text)
    return std::optional<std::filesystem::path>();
  std::filesystem::path path = platform::path_from_utf8(*text);
  if (auto touched = platform::touch_file(path); !touched) {
    return InternalError(std::string(kPrematureExitFileSetting) + " is `" + *text +
                         "`, which cannot be created: " + touched.error().description);
  }
  return std::optional<std::filesystem::path>(std::move(path));
}

void remove_premature_exit_file(const std::optional<std::filesystem::path>& path) {
  if (!path)
    return;
  // With an error_code argument, remove reports a failure there instead of throwing, so a file
  // that cannot be deleted does not raise an exception.
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

}  // namespace runner
