#include "vesk/state.hpp"

#include "vesk/files.hpp"

namespace vesk {

Result<State> open_state(Store::OpenMode mode) {
  auto paths = state_paths();
  if (!paths)
    return paths.error();
  State state{std::move(paths).value(), std::nullopt};
  const std::filesystem::path database = state.paths.database();
  if (mode == Store::OpenMode::CreateIfMissing) {
    if (Status made = make_directories(state.paths.root); !made)
      return made.error();
  } else if (!path_exists(database)) {
    return state;
  }
  auto store = Store::open(database, mode);
  if (!store)
    return store.error();
  state.store.emplace(std::move(store).value());
  return state;
}

}  // namespace vesk
