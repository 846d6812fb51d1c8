#include "vesk/state.hpp"

#include <filesystem>
#include <system_error>

#include "vesk/files.hpp"

namespace vesk {

Result<State> open_state(Store::OpenMode mode) {
  auto paths = state_paths();
  if (!paths)
    return paths.error();
  State state{std::move(paths).value(), std::nullopt};
  const std::filesystem::path database = state.paths.database();
  if (mode == Store::OpenMode::CreateIfMissing) {
    if (Status made = make_directory(state.paths.root); !made)
      return made.error();
  } else {
    auto present = path_exists(database);
    if (!present)
      return present.error();
    // No database, and no state either, unless something that is no
    // directory stands where the state directory should be (a system may
    // say "not found" for a path through a file).
    if (!present.value()) {
      std::error_code probe;
      const auto root = std::filesystem::status(state.paths.root, probe);
      if (probe || root.type() == std::filesystem::file_type::not_found ||
          root.type() == std::filesystem::file_type::directory)
        return state;
      return Error{"cannot look at " + shown(database) + ": " + shown(state.paths.root) +
                   " is not a directory"};
    }
  }
  // New files are private from the start (main); a store made before that
  // may still be open to others, and SQLite gives its log files the
  // database's access rights.
  for (const std::filesystem::path& path :
       {state.paths.root, database, state.paths.database_log(), state.paths.database_index()}) {
    if (Status tightened = make_private(path); !tightened)
      return tightened.error();
  }
  auto store = Store::open(database, mode);
  if (!store)
    return store.error();
  state.store.emplace(std::move(store).value());
  return state;
}

}  // namespace vesk
